// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/file_inputs.h"
#include "engine/commands/command_env.h"

namespace nimbrel::cli {

// A sort or find under way: its FILEs opened (each that could not be is
// named), standard output checked against them, the console's seams built.
struct FileRun {
  const Invocation& invocation;  // -o naming standard output dropped
  const Inputs& inputs;
  CommandEnv& env;
  ConsoleDialogs& dialogs;
  bool open_failed;  // a FILE is left out: named, and exit 2
};

// What sort and find each bring to the run they share.
struct FileCommand {
  // Sort reads its input twice: a pipe it sorts into a file is spooled
  // first, and a FILE that cannot be opened stops it.
  bool reads_twice = false;
  // Find's output grows with what it reads: standard output that is one
  // of its inputs is refused even without -o.
  bool output_grows = false;
  // One file into one file: the window's own handler.
  std::function<void(CommandEnv&)> handler;
  // Everything else: to standard output, or from standard input or
  // several files into -o. Returns the lines found.
  std::function<std::int64_t(FileRun&)> run;
  // The exit status once the result is written.
  std::function<int(bool open_failed, std::int64_t found)> exit_status;
};

// sort or find: over the engine's handler when a file goes to a file, as
// the window runs it; to standard output, or from standard input or
// several files, through the commands' operations with their checks.
int RunFileCommand(const Invocation& given, ConsoleStatus& status,
                   ConsoleDialogs& dialogs, const FileCommand& command);

}  // namespace nimbrel::cli
