// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// random [[N%] FILE...]: one tagline drawn from all the FILEs' taglines,
// or as many as -n asks for, chosen by --match, --max-width, --no-repeat,
// --fortune, --daily and fortune's own choices (shares, -e, -f, -c, -s,
// -l, the offensive sets, --signature). As grep takes its FILEs, each that
// cannot be read is named and the others are still drawn from.
int RunRandom(const Invocation& invocation, ConsoleDialogs& dialogs);

// Takes fortune's percentages out of random's operands: an "N%" holds for
// the FILE after it (invocation.percents, one per FILE left). False, with
// why in `error`, for one that stands before no FILE or percentages that
// do not add up as fortune takes them.
bool TakePercentages(std::vector<std::string>& operands, Invocation& invocation,
                     std::string& error);

}  // namespace nimbrel::cli
