#pragma once

#include "engine/command_context.h"
#include "engine/dialogs.h"
#include "engine/launcher.h"
#include "engine/line_files.h"
#include "engine/option_flags.h"
#include "engine/random.h"
#include "engine/status_window.h"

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

}  // namespace nimbrel
