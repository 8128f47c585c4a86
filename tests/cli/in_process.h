// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace nimbrel::testing {

// Where RunCli's standard streams go while it runs in this process.
struct InProcessOptions {
  std::string working_dir;  // empty: the test's own
  // Standard input: a pipe carrying these bytes, or (when `stdin_path` is
  // set) that file; else /dev/null.
  std::string stdin_bytes;
  bool stdin_pipe = false;
  std::string stdin_path;
  // Standard output appended to this file (a shell's `>>`); else captured.
  std::string stdout_append;
  // Standard output closed (a shell's `>&-`), or the full device.
  bool stdout_closed = false;
  bool stdout_full = false;
};

struct InProcessResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs nimbrel::cli::RunCli on `args` with fds 0, 1 and 2 redirected as
// `options` says, and puts them back after.
InProcessResult RunInProcess(const std::vector<std::string>& args,
                             const InProcessOptions& options = {});

}  // namespace nimbrel::testing
