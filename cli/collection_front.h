// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/console.h"
#include "engine/collection/collection_env.h"

namespace nimbrel::cli {

// The console's side of the collection commands: messages name the input
// as the user spelt it, and the result goes to standard output, its
// control characters shown as escapes on a terminal.
class ConsoleCollection : public CollectionFront {
 public:
  explicit ConsoleCollection(ConsoleDialogs& dialogs) : dialogs_(dialogs) {}
  void NameInput(const std::string& path, const std::string& shown) override {
    dialogs_.SetInput(path, shown);
  }
  bool WriteOut(std::string_view bytes) override {
    return WriteShown(STDOUT_FILENO, bytes);
  }

 private:
  ConsoleDialogs& dialogs_;
};

// grep's exit status for how a collection command ended.
constexpr int ExitStatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kDone:
      return kExitSuccess;
    case Outcome::kNone:
    case Outcome::kFailed:
      return kExitFailure;
    case Outcome::kTrouble:
      break;
  }
  return kExitTrouble;
}

}  // namespace nimbrel::cli
