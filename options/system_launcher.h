#pragma once

#include <string>

#include "engine/launcher.h"

namespace nimbrel {

// Starts the program as a process of its own, detached from this one: in a
// session of its own, with this process's environment, never waited for and
// never left behind as a zombie. No shell is involved and nothing is split:
// `program` is taken whole and `argument` arrives as one argument, made
// absolute first so it can never be taken for an option.
//
// A `program` without a folder is looked up along PATH as execvp does, so
// the working directory counts only where PATH names it. The default editor
// (kDefaultEditor), when no program of that name is installed, hands the file
// to the desktop's own opener instead (xdg-open; `open -t` on macOS). On
// Windows the program is started by CreateProcess with both parts quoted, and
// batch files are refused.
class SystemLauncher : public Launcher {
 public:
  void Launch(const std::string& program, const std::string& argument) override;
};

}  // namespace nimbrel
