// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/add.h"

#include <string>

#include "engine/collection/add_command.h"

namespace nimbrel::cli {

// `files` must not be empty: the parser leaves it so for `add TEXT` alone, setting
// `default_collection` instead, and front() needs an element.
int RunAdd(const Invocation& invocation, ConsoleDialogs& dialogs) {
  const std::string& file = invocation.files.front();
  if (!TextsFit(invocation.texts, dialogs)) return kExitFailure;
  if (file == kStandardInput) {
    dialogs.MessageBox({MessageId::kAddToStandardInput});
    return kExitFailure;
  }
  // Input and output are the same path, since the taglines are added to the file itself.
  dialogs.SetInput(file, file);
  dialogs.SetOutput(file, file);
  AddTaglines(file, invocation.texts, dialogs);
  // The exit status comes from what `dialogs` recorded, not from a result of AddTaglines.
  return dialogs.failed() ? kExitFailure : kExitSuccess;
}

}  // namespace nimbrel::cli
