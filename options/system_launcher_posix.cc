// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher, over POSIX.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/option_flags.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_io.h"
#include "engine/system/process.h"
#include "options/system_launcher.h"

extern char** environ;

namespace nimbrel {

namespace {

// The desktop's own way to open a file in the user's chosen editor, used
// when the default editor is not installed under its name.
#if defined(__APPLE__)
constexpr std::string_view kDesktopOpener[] = {"open", "-t"};
#else
constexpr std::string_view kDesktopOpener[] = {"xdg-open"};
#endif

// Where PATH lookups go when PATH is unset or empty.
constexpr std::string_view kFallbackSearchPath = "/usr/local/bin:/usr/bin:/bin";

[[noreturn]] void FailWith(int errnum) {
  throw LaunchError(::strerror(errnum));
}

// Finds `name` along PATH as execvp does (an empty entry is the working
// directory), but never falls back on a shell. Returns 0 and sets `found`,
// or the errno a start would fail with.
int FindOnPath(const std::string& name, std::string& found) {
  const char* variable = ::getenv("PATH");
  std::string_view search = (variable != nullptr && *variable != '\0')
                                ? std::string_view(variable)
                                : kFallbackSearchPath;
  int error = ENOENT;
  while (true) {
    std::size_t colon = search.find(':');
    std::string_view folder = search.substr(0, colon);
    std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
    struct stat info;
    if (!name.empty() && ::stat(candidate.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) {
        found = std::move(candidate);
        return 0;
      }
      error = EACCES;
    }
    if (colon == std::string_view::npos) return error;
    search.remove_prefix(colon + 1);
  }
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> folder(4096);
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) FailWith(errno);
    folder.resize(folder.size() * 2);
  }
  std::string absolute(folder.data());
  if (absolute.back() != '/') absolute += '/';
  return absolute + path;
}

// The argument vector execve takes, pointing into `args`.
std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// In a child whose start failed: sends errno's value through `report` and
// ends.
[[noreturn]] void ReportAndExit(int report, int error) {
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Reads what a child sent through the close-on-exec pipe `report` (and
// closes it): nothing when the exec succeeded, else LaunchError.
void CheckStartReport(int report) {
  int error = 0;
  const ssize_t got = ReadSome(report, &error, sizeof error);
  ::close(report);
  if (got == static_cast<ssize_t>(sizeof error)) FailWith(error);
}

// The child's side of a start; only async-signal-safe calls, since the
// parent may have other threads. Reports a failure as its errno through
// `report`, which the exec closes on success.
[[noreturn]] void ExecDetached(const char* executable, char* const argv[],
                               int report) {
  int error = 0;
  if (::setsid() < 0) {
    error = errno;
  } else {
    // This intermediate child has a single thread, so forking again is as
    // safe as in any single-threaded program.
    pid_t grandchild = ::fork();
    if (grandchild > 0) ::_exit(0);  // the parent reaps this at once
    if (grandchild < 0) {
      error = errno;
    } else {
      // The editor should not inherit signal handling meant for us.
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction plain = {};
      plain.sa_handler = SIG_DFL;
      for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &plain, nullptr);
      // Nor our standard streams: a pipe it held would keep the reader at
      // its other end (`nimbrel-cli ... | cat`) waiting for the editor.
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
        if (null > 2) ::close(null);
      }
#ifdef CLOSE_RANGE_CLOEXEC
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
      ::execve(executable, argv, environ);
      error = errno;
    }
  }
  ReportAndExit(report, error);
}

// Starts `executable` with `args` through a short-lived intermediate child,
// so the program is adopted by the system rather than becoming our child.
// Returns once it has been exec'd; throws LaunchError when it could not be.
void StartDetached(const std::string& executable,
                   const std::vector<std::string>& args) {
  std::vector<char*> argv = ArgvOf(args);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) FailWith(errno);

  pid_t child = ::fork();
  if (child < 0) {
    int saved = errno;
    ::close(report[0]);
    ::close(report[1]);
    FailWith(saved);
  }
  if (child == 0) {
    ::close(report[0]);
    ExecDetached(executable.c_str(), argv.data(), report[1]);
  }
  ::close(report[1]);
  int status = 0;
  WaitForChild(child, &status);
  CheckStartReport(report[0]);
}

// Starts `executable` with `args` as a child in this process's group and
// waits for it, as system(3) does: the terminal's interrupt and quit keys
// reach the program, not this process, meanwhile. Throws LaunchError when
// it could not be started or did not end normally with status 0.
void RunAndWait(const std::string& executable,
                const std::vector<std::string>& args) {
  std::vector<char*> argv = ArgvOf(args);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) FailWith(errno);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int, old_quit;
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    // The signals this program blocks for its own handling are the
    // editor's to take.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(executable.c_str(), argv.data(), environ);
    ReportAndExit(report[1], errno);
  }
  int fork_error = errno;
  ::close(report[1]);
  int status = 0;
  if (child > 0) {
    WaitForChild(child, &status);
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (child < 0) {
    ::close(report[0]);
    FailWith(fork_error);
  }
  CheckStartReport(report[0]);
  if (WIFSIGNALED(status)) {
    throw LaunchError(
        PhraseText(PhraseId::kEndedBySignal, {::strsignal(WTERMSIG(status))}));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    throw LaunchError(PhraseText(PhraseId::kEndedWithStatus,
                                 {std::to_string(WEXITSTATUS(status))}));
  }
}

}  // namespace

void SystemLauncher::Launch(const std::string& program,
                            const std::string& argument) {
  std::vector<std::string> args{program};
  args.insert(args.end(), style_.arguments.begin(), style_.arguments.end());
  args.push_back(AbsolutePath(argument));
  auto start = [this, &args](const std::string& executable) {
    if (style_.wait) {
      RunAndWait(executable, args);
    } else {
      StartDetached(executable, args);
    }
  };

  const bool has_folder = program.find('/') != std::string::npos;
  const bool default_editor = IsDefaultEditor(program);
  if (has_folder || (!default_editor && !style_.search_path)) {
    // A name without a folder is taken in the working directory, where the
    // settings file's test found it; execve never searches PATH.
    start(program);
    return;
  }
  std::string executable;
  int error = FindOnPath(program, executable);
  if (error == 0) {
    start(executable);
    return;
  }
  if (!default_editor) FailWith(error);
  const std::string opener(kDesktopOpener[0]);
  if (FindOnPath(opener, executable) != 0) {
    throw LaunchError(
        PhraseText(PhraseId::kNoEditorNorOpener, {kDefaultEditor, opener}));
  }
  args.assign(std::begin(kDesktopOpener), std::end(kDesktopOpener));
  args.push_back(AbsolutePath(argument));
  start(executable);
}

}  // namespace nimbrel
