// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace nimbrel {

// Waits for the child `child` to end (waitpid), through any signal that
// interrupts the wait; its status goes to `*status`. The child, or -1
// (ECHILD for a process that is no child of this one's, or was waited for).
pid_t WaitForChild(pid_t child, int* status);

// The code a child that exited gave, from WaitForChild's status; -1 for
// one that a signal ended.
int ExitCodeOf(int status);

// Whether StartProgram's caller will wait for the child.
enum class ChildWait { kWaited, kDetached };

// Starts `program` (a name without a folder looked up along PATH; on
// Windows beside this program, in the system's folders and along PATH,
// never in the working directory, ".exe" added to a name without an
// extension) with `arguments`, each arriving as exactly one argument whatever
// it holds, with this process's environment. The child, or -1 with errno set.
// A kWaited child must be waited for with WaitForChild.
pid_t StartProgram(const std::string& program,
                   const std::vector<std::string>& arguments, ChildWait wait);

}  // namespace nimbrel
