// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// grab [--all] FILE: the tagline under the mail message on standard input
// added to FILE as add adds a TEXT; one FILE holds already is no failure.
// Prints the taglines taken. A message without one fails and changes
// nothing.
int RunGrab(const Invocation& invocation, ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
