// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

// Starts child programs with posix_spawnp and waits for them with waitpid; the status WaitForChild
// stores is what ExitCodeOf decodes.
extern char** environ;

namespace nimbrel {

pid_t WaitForChild(pid_t child, int* status) {
  for (;;) {
    const pid_t ended = ::waitpid(child, status, 0);
    if (ended >= 0 || errno != EINTR) return ended;
  }
}

int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t StartProgram(const std::string& program,
                   const std::vector<std::string>& arguments, ChildWait) {
  std::vector<char*> argv;
  // argv borrows the strings' own characters, so they must stay unchanged until the spawn returns.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t child = -1;
  const int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr,
                                   argv.data(), environ);
  if (error != 0) {
    // posix_spawnp returns its error instead of setting errno, so it is stored here.
    errno = error;
    return -1;
  }
  return child;
}

}  // namespace nimbrel
