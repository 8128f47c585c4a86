// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// sort FILE [-o PATH] [-u]: FILE's taglines in byte order, as the window's
// Sort writes them, with no tagline limit.
int RunSort(const Invocation& invocation, ConsoleStatus& status,
            ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
