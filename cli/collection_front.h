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
// control characters shown as escapes on a terminal, and the names of
// FILEs in it with their line ends escaped too.
class ConsoleCollection : public CollectionFront {
 public:
  explicit ConsoleCollection(ConsoleDialogs& dialogs)
      : dialogs_(dialogs), terminal_(IsTerminal(STDOUT_FILENO)) {}
  void NameInput(const std::string& path, const std::string& shown) override {
    dialogs_.SetInput(path, shown);
  }
  bool WriteOut(std::string_view bytes) override {
    return WriteShown(STDOUT_FILENO, bytes);
  }
  // On a terminal as ls -b shows names; a pipe or a file gets the bytes.
  std::string ShownName(const std::string& name) override {
    return terminal_ ? ShownOnTerminal(name, LineEnds::kEscaped) : name;
  }

 private:
  ConsoleDialogs& dialogs_;
  bool terminal_;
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
