// SPDX-License-Identifier: GPL-3.0-or-later
// The console's terminal on Windows: a console window. Its output is
// written as text (the system room's writes pass UTF-8 to a console as
// characters), so no relay stands between; Ctrl+C reaches the engine's
// control handler, which wipes the bar last.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <string_view>

#include "cli/console.h"
#include "cli/terminal.h"
#include "engine/commands/command_env.h"
#include "engine/system/file_io.h"

namespace nimbrel::cli {

std::atomic<int> g_bar_on_screen{-1};

namespace {

HANDLE ConsoleOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

void WipeBarNow() {
  const int fd = g_bar_on_screen.exchange(-1);
  if (fd >= 0) WriteAll(fd, kWipeLine);
}

}  // namespace

int TerminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE console = ConsoleOf(fd);
  if (console != INVALID_HANDLE_VALUE &&
      ::GetConsoleScreenBufferInfo(console, &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

void ClearBarOnSignals() { SetLastWordsOnSignal(WipeBarNow); }

// A console is one window: standard error and standard output on consoles
// are the same one, where the bar would stand between the lines printed.
bool BarBelongsOn(int bar_fd, int output_fd) {
  const HANDLE bar = ConsoleOf(bar_fd);
  if (bar == INVALID_HANDLE_VALUE ||
      ConsoleOf(output_fd) != INVALID_HANDLE_VALUE) {
    return false;
  }
  // The bar's line is wiped and redrawn with the terminal sequences.
  DWORD mode = 0;
  return ::GetConsoleMode(bar, &mode) &&
         ::SetConsoleMode(bar, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool IsTerminal(int fd) { return ConsoleOf(fd) != INVALID_HANDLE_VALUE; }

// A question goes to standard error and is answered on standard input.
FileHandle OpenTerminal() { return FileHandle(); }

TerminalRelay::TerminalRelay(int terminal_fd) : terminal_fd_(terminal_fd) {}

TerminalRelay::~TerminalRelay() = default;

void TerminalRelay::Drain() {}

}  // namespace nimbrel::cli
