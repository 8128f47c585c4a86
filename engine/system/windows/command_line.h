// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

// The command line that gives a program `words` as its arguments, each
// whole, as the C run-time and CommandLineToArgvW split a command line:
// quoted where it holds a blank or a quote or is empty, a quote escaped
// by a backslash, and the backslashes before a quote (or the closing
// quote) doubled. The first word (the program) is only quoted: a program
// name holds no quotes.
std::wstring CommandLineFor(const std::vector<std::wstring>& words);

}  // namespace nimbrel
