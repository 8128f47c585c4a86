#pragma once

#include <string>

#include "engine/command_env.h"

namespace nimbrel {

// Ends the program at once, whatever windows are open; nothing is saved.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  virtual void EndProgram() = 0;
};

// Starts the text editor on one file and returns at once.
void OpenInEditor(CommandEnv& env, const std::string& path);
// Options, Define Text Editor.
void mnuDefEditor_Click(CommandEnv& env, ProgramEnd& end);
// File, Open File.
void mnuOpen_Click(CommandEnv& env);

}  // namespace nimbrel
