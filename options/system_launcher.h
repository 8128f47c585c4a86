// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/commands/launcher.h"

namespace nimbrel {

// How SystemLauncher finds and runs a program.
struct LaunchStyle {
  // A program name without a folder is looked up along PATH, as a shell
  // would (an editor named by $VISUAL or $EDITOR). Otherwise such a name is
  // the file of that name in the working directory: the text editor of the
  // settings file, which was tested there as a file name.
  bool search_path = false;
  // Runs the program in this process's process group, so on its terminal
  // when that is the foreground, and returns only when it has ended (a
  // terminal editor started by nimbrel-cli). Otherwise the program is
  // detached and never waited for.
  bool wait = false;
  // Words passed before the file (the rest of $VISUAL or $EDITOR).
  std::vector<std::string> arguments;
};

// Starts the program as a process of its own. Detached (the default), it
// runs in a session of its own, with this process's environment, never
// waited for and never left behind as a zombie. No shell is involved and
// nothing is split: `program` is taken whole and `argument` arrives as one
// argument, made absolute first so it can never be taken for an option.
//
// A `program` without a folder is the file of that name in the working
// directory (see LaunchStyle for the PATH lookup), with one exception: the
// default editor (kDefaultEditor) is looked up along PATH as execvp does,
// and when no program of that name is installed, the file goes to the
// desktop's own opener instead (xdg-open; `open -t` on macOS).
class SystemLauncher : public Launcher {
 public:
  SystemLauncher() = default;
  explicit SystemLauncher(LaunchStyle style) : style_(std::move(style)) {}

  void Launch(const std::string& program, const std::string& argument) override;

 private:
  LaunchStyle style_;
};

}  // namespace nimbrel
