// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "engine/commands/command_context.h"
#include "engine/commands/dialogs.h"
#include "engine/commands/launcher.h"
#include "engine/commands/option_flags.h"
#include "engine/commands/random_source.h"
#include "engine/commands/status_window.h"
#include "engine/lines/line_files.h"

namespace nimbrel {

// Everything a command works through. The front end (the window, the
// command-line tool or a test) owns each part and hands them in together.
struct CommandEnv {
  CommandContext& context;
  StatusWindow& status;
  Dialogs& dialogs;
  Launcher& launcher;
  OptionFlags& options;
  FileTable& files;
  RandomSource& random;
};

// Full path: folder, the platform's separator, name, joined as they are.
std::string FullPath(const std::string& folder, const std::string& name);

// The platform's path separator as a text ("/" here, "\\" on Windows).
const char* PathSeparator();

// Starts the text editor on `path` with Launch and returns at once. A start
// that fails is reported in a warning box naming the command line and the
// reason; nothing else changes.
void StartEditor(CommandEnv& env, const std::string& path);

// Shows a FileError as a warning box naming the file, the OS's reason and
// the error number.
void ReportFileError(Dialogs& dialogs, const class FileError& error);

// Runs a handler's work and reports whatever escapes it in a warning box
// instead of letting it end the program: a file service's error with its
// file, reason and number; a file that changed while it was read; running
// out of memory (a line too long to hold) as error 7 on `path`; anything
// else as what it says. Every file of `files` is closed first, and the
// guards inside the work have hidden the status window and enabled the
// main window by then. Returns false after a failure, when the handler
// must stop. The commands, the window and the console all run their
// handlers through it.
bool RunGuarded(Dialogs& dialogs, FileTable& files, const std::string& path,
                const std::function<void()>& work);

}  // namespace nimbrel
