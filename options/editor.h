// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "engine/commands/command_env.h"

namespace nimbrel {

// Ends the program at once, whatever windows are open; nothing is saved.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  virtual void EndProgram() = 0;
};

// An editor name that failed its test (opening it as a file): a name that
// is no file name and a file that does not exist each get their message,
// and the result is true; any other error gets none here (false).
bool ReportBadEditor(Dialogs& dialogs, const class FileError& error);

// Starts the text editor on one file and returns at once.
void OpenInEditor(CommandEnv& env, const std::string& path);
// Options, Define Text Editor.
void mnuDefEditor_Click(CommandEnv& env, ProgramEnd& end);
// File, Open File.
void mnuOpen_Click(CommandEnv& env);

}  // namespace nimbrel
