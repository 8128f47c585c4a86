// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace nimbrel::testing {

// How the child's standard input is connected.
enum class Input {
  kDevNull,   // /dev/null
  kPipe,      // a pipe that carries `stdin_bytes` and is then closed
  kTerminal,  // a new pseudo-terminal that becomes the child's controlling
              // terminal (stdin and stderr); `answer` is typed on it once
              // `answer_after` has appeared on the terminal
};

struct ProcessOptions {
  Input input = Input::kDevNull;
  std::string stdin_bytes;
  std::string answer;
  std::string answer_after = "[y/N] ";
  // With kTerminal: standard output is that terminal too, so `out` stays
  // empty and everything shows in `err`, as on the screen.
  bool output_on_terminal = false;
  std::string working_dir;  // empty: the test's own
  std::chrono::milliseconds timeout{20000};
};

struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error (or the terminal, for kTerminal)
};

// The nimbrel-cli the tests run: the one built beside them, or the one
// $NIMBREL_CLI_UNDER_TEST names (to show a test failing on an older build).
std::string CliPath();

// True when this machine can make pseudo-terminals (containers may not).
bool TerminalsAvailable();

// Runs `program` with `args`, collecting its output; kills it when the
// timeout passes. Fails the test when the process cannot be started.
ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

}  // namespace nimbrel::testing
