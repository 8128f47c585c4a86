// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/file_inputs.h"

#include "engine/commands/command_support.h"

namespace nimbrel::cli {

// True when the input is there to be read (standard input always is);
// otherwise names it as the commands do.
bool InputThere(const Inputs& inputs, std::size_t i, ConsoleDialogs& dialogs) {
  if (inputs.pipes[i] || FileExists(inputs.paths[i])) return true;
  dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
  dialogs.MessageBox({MessageId::kInputMissing});
  return false;
}

// Checks that every FILE is there, naming each that is not; false when one
// is missing.
bool CheckInputs(const Inputs& inputs, ConsoleDialogs& dialogs) {
  bool all_there = true;
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    all_there &= InputThere(inputs, i, dialogs);
  }
  return all_there;
}

}  // namespace nimbrel::cli
