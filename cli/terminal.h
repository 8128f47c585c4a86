// SPDX-License-Identifier: GPL-3.0-or-later
// What the console asks of the terminal, which each system answers in its
// own way (console_posix.cc, windows/console_windows.cc).
#pragma once

#include <atomic>
#include <string_view>

#include "engine/system/file_handle.h"

namespace nimbrel::cli {

// What wipes the bar's line, and where the bar is on the screen (-1 when
// none is); a lock-free atomic, which a signal handler may read.
inline constexpr std::string_view kWipeLine = "\r\033[K";
extern std::atomic<int> g_bar_on_screen;

// The terminal's width in columns, 80 when it cannot be told.
int TerminalColumns(int fd);

// The terminal a question is asked on, read and written; not open when
// the program has none (the question then goes to standard error and
// its answer comes from standard input).
FileHandle OpenTerminal();

}  // namespace nimbrel::cli
