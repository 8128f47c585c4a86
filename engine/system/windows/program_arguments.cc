// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the wide command line, split as the C run-time splits it.
#include "engine/system/program_arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "engine/system/windows/wide_path.h"

namespace nimbrel {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(words[i]));
  ::LocalFree(words);
  return args;
}

}  // namespace nimbrel
