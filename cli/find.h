// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// find TEXT FILE... [-o PATH]: the lines holding TEXT, as the window's Find
// finds them; exit 0, 1 or 2 as grep's.
int RunFind(const Invocation& invocation, ConsoleStatus& status,
            ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
