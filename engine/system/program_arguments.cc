// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/program_arguments.h"

namespace nimbrel {

// Copies argv[1] to argv[argc - 1]; argc must be at least 1.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace nimbrel
