// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/dups.h"

#include "cli/collection_front.h"
#include "engine/collection/dups_command.h"

namespace nimbrel::cli {

// The engine does the search; the same dialogs reach it directly and through the front, and its
// result becomes the exit status.
int RunDups(const Invocation& invocation, ConsoleDialogs& dialogs) {
  ConsoleCollection front(dialogs);
  CollectionEnv env{dialogs, front};
  return ExitStatusOf(FindDuplicates(invocation.files, invocation.fold, env));
}

}  // namespace nimbrel::cli
