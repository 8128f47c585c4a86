// SPDX-License-Identifier: GPL-3.0-or-later
// nimbrel-cli: the tagline commands from a shell or a script.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"
#include "engine/lines/replacement.h"

int main(int argc, char** argv) {
  // An interrupted sort or find leaves no temporary file behind and no
  // file half written. Before any thread starts (see the function).
  nimbrel::RemoveTemporariesOnInterrupt();
  // A bar on the terminal is wiped whatever ends the program.
  nimbrel::cli::ClearBarOnSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  return nimbrel::cli::RunCli(args);
}
