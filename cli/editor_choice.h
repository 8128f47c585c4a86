// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "cli/console.h"
#include "engine/commands/dialogs.h"
#include "engine/commands/launcher.h"
#include "engine/commands/option_flags.h"
#include "engine/lines/line_files.h"
#include "options/system_launcher.h"

namespace nimbrel::cli {

// The editor --edit starts: the one "nimbrel.ini" in the working directory
// names, read as the window reads it at start-up but never changed or
// deleted; else $VISUAL or $EDITOR, looked up along PATH as a shell would;
// else the default. On a terminal it runs in the foreground, and the tool
// waits for it. Without a terminal only an editor that needs none is
// started, detached: the settings file's, $VISUAL's, or the desktop's
// opener in a desktop session; none (nullopt) otherwise.
std::optional<SystemLauncher> ChooseEditor(OptionFlags& options,
                                           ConsoleDialogs& dialogs,
                                           FileTable& files);

// The launcher where no editor can be started without a terminal: it says
// so, and the run fails once its output is written.
class NoTerminalLauncher : public Launcher {
 public:
  explicit NoTerminalLauncher(Dialogs& dialogs) : dialogs_(dialogs) {}
  void Launch(const std::string&, const std::string&) override {
    dialogs_.MessageBox({MessageId::kNoTerminalForEditor});
    refused_ = true;
  }
  bool refused() const { return refused_; }

 private:
  Dialogs& dialogs_;
  bool refused_ = false;
};

}  // namespace nimbrel::cli
