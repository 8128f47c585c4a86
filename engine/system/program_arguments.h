// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

// The program's arguments after its name, as bytes: on POSIX argv as it
// stands; on Windows the command line's words as UTF-8, whatever the
// code page (argv holds them in the code page, where a character it has
// not is lost).
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace nimbrel
