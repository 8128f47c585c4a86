// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// dups [--fold] FILE...: the taglines met more than once, with their places.
int RunDups(const Invocation& invocation, ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
