// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/in_process.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/cli.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {

namespace {

// Puts descriptor `fd` back as it was when the object goes.
class Saved {
 public:
  // dup gives -1 for a descriptor that is closed, and that -1 in `saved_` is the record that going
  // back means closing `fd_` again.
  explicit Saved(int fd) : fd_(fd), saved_(::dup(fd)) {}
  ~Saved() {
    if (saved_ >= 0) {
      ::dup2(saved_, fd_);
      ::close(saved_);
    } else {
      ::close(fd_);
    }
  }
  Saved(const Saved&) = delete;
  Saved& operator=(const Saved&) = delete;

 private:
  int fd_;
  int saved_;
};

// Takes over `to` and closes it once copied. The copy that dup2 makes carries no O_CLOEXEC, so the
// stream outlives an exec although its source was opened with the flag. A failed open arrives as
// -1, is reported, and leaves `fd` as it was.
void Redirect(int fd, int to) {
  if (to < 0) {
    ADD_FAILURE() << "cannot open what descriptor " << fd << " goes to";
    return;
  }
  ::dup2(to, fd);
  ::close(to);
}

std::string Capture(const TempDir& dir, const char* name) {
  return ReadBytes(dir.File(name));
}

}  // namespace

InProcessResult RunInProcess(const std::vector<std::string>& args,
                             const InProcessOptions& options) {
  TempDir streams;
  const std::string out_path = streams.File("out");
  const std::string err_path = streams.File("err");
  // Text still buffered in stdio would otherwise be flushed after the switch and land in the
  // captured output.
  std::fflush(nullptr);
  InProcessResult result;
  {
    // Set before the opens below, so a relative `stdin_path` or `stdout_append` is looked up from
    // `working_dir`.
    std::optional<ScopedWorkingDir> here;
    if (!options.working_dir.empty()) here.emplace(options.working_dir);
    Saved in(STDIN_FILENO);
    Saved out(STDOUT_FILENO);
    Saved err(STDERR_FILENO);
    if (options.stdin_pipe) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
      // Small enough for the pipe's buffer.
      if (::write(fds[1], options.stdin_bytes.data(),
                  options.stdin_bytes.size()) !=
          static_cast<ssize_t>(options.stdin_bytes.size())) {
        ADD_FAILURE() << "cannot fill the pipe";
      }
      ::close(fds[1]);
      // The write end is closed by now, so the reader gets end of file after the bytes instead of
      // waiting for more.
      Redirect(STDIN_FILENO, fds[0]);
    } else if (!options.stdin_path.empty()) {
      Redirect(STDIN_FILENO,
               ::open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC));
    } else {
      Redirect(STDIN_FILENO, ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    if (options.stdout_closed) {
      ::close(STDOUT_FILENO);
    } else if (options.stdout_full) {
      Redirect(STDOUT_FILENO, ::open("/dev/full", O_WRONLY | O_CLOEXEC));
    } else if (!options.stdout_append.empty()) {
      Redirect(STDOUT_FILENO,
               ::open(options.stdout_append.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    } else {
      Redirect(STDOUT_FILENO,
               ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    Redirect(STDERR_FILENO,
             ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    result.exit_status = cli::RunCli(args);
  }
  // Only the last branch for standard output creates this file; with the stream closed, full or
  // appended elsewhere, `result.out` stays empty.
  if (std::filesystem::exists(out_path)) result.out = Capture(streams, "out");
  result.err = Capture(streams, "err");
  return result;
}

}  // namespace nimbrel::testing
