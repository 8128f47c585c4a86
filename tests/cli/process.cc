// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "gtest/gtest.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn, so the child sees the
// environment as it is at that moment.
extern char** environ;

namespace nimbrel::testing {

// A variable that is set but empty counts as unset, and the path built in is used.
std::string CliPath() {
  const char* other = ::getenv("NIMBREL_CLI_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : NIMBREL_CLI_PATH;
}

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would close the
// same number twice, and by then it could belong to another file.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Takes over the number and closes the one held before.
  void operator=(int fd) {
    Reset();
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; only the dup2 copies, which
    // lose the flag, survive there.
    if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2 failed";
    read = fds[0];
    write = fds[1];
  }
};

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  // Held at 0 because poll takes a negative time as "wait without end".
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reads what is there; false once the stream has ended.
bool Drain(int fd, std::string& into) {
  char buffer[4096];
  ssize_t got = read(fd, buffer, sizeof buffer);
  // Nothing was read but the stream is still open, so the caller polls again.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0)
    return false;  // end, or EIO from a terminal whose last
                   // user has gone
  into.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

// Tries the same steps as RunProcess does for a terminal, so a test can ask first.
bool TerminalsAvailable() {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY));
  return master.get() >= 0 && grantpt(master.get()) == 0 &&
         unlockpt(master.get()) == 0;
}

// Reads both streams in one loop, so a child that fills one pipe is not stuck while the other is
// read, then reaps it. On a timeout the result keeps what had arrived.
ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  // Writing to a child that has already gone then fails with an error instead of ending the test
  // process. The setting stays after the return.
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  Pipe out;
  Pipe err;
  Pipe in;
  Fd master;
  Fd slave;
  std::string terminal_name;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child gets SIGPIPE as a shell gives it, not this process's SIG_IGN:
  // a reader that closes its end early ends the writer.
  short flags = POSIX_SPAWN_SETSIGDEF;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  switch (options.input) {
    case Input::kDevNull:
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
    case Input::kPipe:
      // Small enough for the pipe's buffer, so nothing waits on the child.
      if (write(in.write.get(), options.stdin_bytes.data(),
                options.stdin_bytes.size()) !=
          static_cast<ssize_t>(options.stdin_bytes.size())) {
        ADD_FAILURE() << "cannot fill the stdin pipe";
      }
      // Without this the child would wait for more input and see no end; the bytes already written
      // stay in the pipe.
      in.write.Reset();
      posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
      break;
    case Input::kTerminal: {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master.get() < 0 || grantpt(master.get()) != 0 ||
          unlockpt(master.get()) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
      }
      fcntl(master.get(), F_SETFD, FD_CLOEXEC);
      terminal_name = ptsname(master.get());
      // Held open here so that the master does not report EIO as soon as the child closes its last
      // descriptor.
      slave = open(terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      // A new session, so that opening the terminal makes it the child's
      // controlling terminal and /dev/tty names it.
      flags |= POSIX_SPAWN_SETSID;
      posix_spawn_file_actions_addopen(&actions, 0, terminal_name.c_str(),
                                       O_RDWR, 0);
      break;
    }
  }
  if (options.input == Input::kTerminal && options.output_on_terminal) {
    // File actions run in the order they were added, so 0 is already the terminal. The `out` pipe
    // then has no writer and ends at once.
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  }
  if (options.input == Input::kTerminal) {
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  } else {
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  }
  if (!options.working_dir.empty()) {
    // The program is started after this, so a relative `program` is looked up from the new folder.
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  }

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change until the child is started.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  posix_spawnattr_setflags(&attr, flags);
  int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  // While a write end stayed open here, the reads would see no end and the loop would run to its
  // deadline.
  out.write.Reset();
  err.write.Reset();
  in.read.Reset();

  Clock::time_point deadline = Clock::now() + options.timeout;
  int err_fd =
      options.input == Input::kTerminal ? master.get() : err.read.get();
  bool out_open = true;
  bool err_open = true;
  bool answered = options.answer.empty();
  bool exited = false;
  int status = 0;
  while ((out_open || err_open) && !result.timed_out) {
    // The test holds the terminal open too, so its end is not seen on the
    // terminal: the child's exit is.
    if (options.input == Input::kTerminal && !out_open &&
        waitpid(pid, &status, WNOHANG) == pid) {
      // The child is reaped already; the wait loop below has to be skipped, as a second waitpid
      // would find no child.
      exited = true;
      pollfd last{err_fd, POLLIN, 0};
      while (poll(&last, 1, 0) > 0 && Drain(err_fd, result.err)) {
      }
      break;
    }
    // poll skips an entry whose descriptor is -1, so a stream that has ended is left out.
    pollfd fds[2] = {{out_open ? out.read.get() : -1, POLLIN, 0},
                     {err_open ? err_fd : -1, POLLIN, 0}};
    int wait_ms = RemainingMs(deadline);
    // Wakes often enough to notice the child's exit, the only end a terminal shows.
    if (options.input == Input::kTerminal) wait_ms = std::min(wait_ms, 20);
    int ready = poll(fds, 2, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // A wait that brought nothing may be just one of those 20 ms rounds; only the deadline makes
      // it a timeout.
      if (RemainingMs(deadline) == 0) result.timed_out = true;
      continue;
    }
    if (fds[0].revents != 0) out_open = Drain(out.read.get(), result.out);
    if (fds[1].revents != 0) err_open = Drain(err_fd, result.err);
    // Searches all the text so far, so a prompt split over two reads is still found.
    if (!answered &&
        result.err.find(options.answer_after) != std::string::npos) {
      answered = true;
      if (write(master.get(), options.answer.data(), options.answer.size()) <
          0) {
        ADD_FAILURE() << "cannot type on the terminal";
      }
    }
  }

  // Streams can end before the process does, so the exit is awaited separately, under the same
  // deadline.
  while (!exited) {
    if (result.timed_out) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return result;
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (RemainingMs(deadline) == 0) {
      result.timed_out = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A child ended by a signal has no exit code, so exit_status keeps its initial value.
  if (!result.timed_out && WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace nimbrel::testing
