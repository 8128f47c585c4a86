// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// convert FILE -o PATH: a tagline file as a fortune database with its
// strfile index, or (--fortune) a database as a tagline file.
int RunConvert(const Invocation& invocation, ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
