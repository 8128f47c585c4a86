// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher on Windows: the system room's StartProgram (CreateProcessW,
// each argument passed whole, the program found beside this one, in the
// system's folders and along PATH, never in the working folder), so the
// default editor, notepad.exe, is found where Windows keeps it.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/messages/message_table.h"
#include "engine/system/file_kind.h"
#include "engine/system/process.h"
#include "options/system_launcher.h"

namespace nimbrel {

void SystemLauncher::Launch(const std::string& program,
                            const std::string& argument) {
  std::vector<std::string> arguments = style_.arguments;
  // The editor starts in this program's working folder; the whole name
  // keeps the title it shows the user's own.
  arguments.push_back(RealPathOr(argument));
  const ChildWait wait =
      style_.wait ? ChildWait::kWaited : ChildWait::kDetached;
  const pid_t child = StartProgram(program, arguments, wait);
  if (child < 0) throw LaunchError(::strerror(errno));
  if (wait == ChildWait::kDetached) return;
  int status = 0;
  if (WaitForChild(child, &status) < 0) throw LaunchError(::strerror(errno));
  const int code = ExitCodeOf(status);
  if (code != 0) {
    throw LaunchError(
        PhraseText(PhraseId::kEndedWithStatus, {std::to_string(code)}));
  }
}

}  // namespace nimbrel
