// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

namespace nimbrel {

// Waits for the child `child` to end (waitpid), through any signal that
// interrupts the wait; its status goes to `*status`. The child, or -1.
pid_t WaitForChild(pid_t child, int* status);

}  // namespace nimbrel
