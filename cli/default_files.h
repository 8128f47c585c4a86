// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cli.h"

namespace nimbrel::cli {

// Puts the default collection's files into an invocation given no FILE:
// the taglines files of $XDG_DATA_HOME/nimbrel for random, find and dups
// (for random, failing them, the system's fortune databases), its
// taglines.txt for add and grab. False, said on standard error, when
// there is nothing to work on.
bool UseDefaultCollection(Invocation& invocation);

}  // namespace nimbrel::cli
