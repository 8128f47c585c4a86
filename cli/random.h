// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// random [FILE...]: one tagline drawn from all the FILEs' taglines, or as
// many as -n asks for, chosen by --match, --max-width, --no-repeat,
// --fortune or --daily. As grep takes its FILEs, each that cannot be read
// is named and the others are still drawn from.
int RunRandom(const Invocation& invocation, ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
