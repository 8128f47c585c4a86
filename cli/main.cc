// SPDX-License-Identifier: GPL-3.0-or-later
// nimbrel-cli: the tagline commands from a shell or a script.
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"
#include "engine/lines/replacement.h"
#include "engine/system/program_arguments.h"

namespace {

// True for `--version` or `--help` alone: text on standard output, no file
// written and no bar drawn, so nothing for a signal to clean up.
bool OnlyPrintsText(const std::vector<std::string>& args) {
  return args.size() == 1 && (args[0] == "--version" || args[0] == "-V" ||
                              args[0] == "--help" || args[0] == "-h");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = nimbrel::ProgramArguments(argc, argv);
  if (!OnlyPrintsText(args)) {
    // An interrupted sort or find leaves no temporary file behind and no
    // file half written. Before any thread starts (see the function).
    nimbrel::RemoveTemporariesOnInterrupt();
    // A bar on the terminal is wiped whatever ends the program.
    nimbrel::cli::ClearBarOnSignals();
  }
  return nimbrel::cli::RunCli(std::move(args));
}
