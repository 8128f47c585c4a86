// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/process.h"

#include <errno.h>
#include <sys/wait.h>

namespace nimbrel {

pid_t WaitForChild(pid_t child, int* status) {
  for (;;) {
    const pid_t ended = ::waitpid(child, status, 0);
    if (ended >= 0 || errno != EINTR) return ended;
  }
}

}  // namespace nimbrel
