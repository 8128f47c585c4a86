// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "cli/cli.h"
#include "cli/console.h"

namespace nimbrel::cli {

// Why `tagline` is no text, as a notice of the message table (a control
// character, or bytes that are not UTF-8, and where); none when it is.
std::optional<Notice> WhyNotText(std::string_view tagline);

// add FILE TEXT...: each TEXT not yet there appended as a tagline.
int RunAdd(const Invocation& invocation, ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
