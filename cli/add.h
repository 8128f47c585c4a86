// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// add FILE TEXT...: each TEXT not yet there appended as a tagline.
int RunAdd(const Invocation& invocation, ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
