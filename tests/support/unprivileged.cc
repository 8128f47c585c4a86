// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/unprivileged.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"

namespace nimbrel::testing {

// Lets tests that run as root meet file permissions as an ordinary user does, and mounts small
// file systems for them. Changes of user are final for a process, so RunUnprivileged has
// RunInChild fork, drop to nobody in the child and run the work there. Problems come back through
// a pipe as lines of text, and ExpectUnprivileged turns failed gtest checks into such lines and
// back into failures. MountTmpfs instead changes the calling process when it is not root.
std::filesystem::path FolderEveryoneReaches() {
  std::error_code failed;
  const std::filesystem::path temp = std::filesystem::canonical(
      std::filesystem::temp_directory_path(), failed);
  if (failed) return "/tmp";
  // Every folder on the way must let others through.
  for (std::filesystem::path at = temp;; at = at.parent_path()) {
    struct stat info;
    // S_IXOTH is the right of others to pass through a folder. With /root/tmp, a /root of mode 700
    // fails here and /tmp is used.
    if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
      return "/tmp";
    }
    // The parent of "/" is "/" itself, so the walk has to stop here.
    if (at == at.root_path()) return temp;
  }
}

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel takes an id map in a single write, so a short write counts as failure and is not
  // continued.
  const bool whole = ::write(fd, text.data(), text.size()) ==
                     static_cast<ssize_t>(text.size());
  ::close(fd);
  return whole;
}

// Reads errno, so it has to be called before another call can change it.
std::string Failed(const std::string& what) {
  return what + ": " + ::strerror(errno);
}

// The namespaces of MountTmpfs, entered once; empty, or why not.
std::string EnterOwnMounts() {
  // Read before unshare: inside the new namespace, until the maps are written, both ids show as
  // the overflow id.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return Failed(
        "not root, and no user namespace of its own to mount a tmpfs in "
        "(unshare)");
  }
  // Without "deny" first, the kernel refuses gid_map from an unprivileged process. A map such as
  // "1000 1000 1" covers one id, 1000 inside being 1000 outside.
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map",
                     std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/gid_map",
                     std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    return Failed("cannot map the user into its own user namespace");
  }
  // Mounts made here stay here.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Failed("cannot make its own mounts private");
  }
  // The namespace gives every capability over what it owns, the user's
  // files among them; only mounting is kept, so that a folder of mode 555
  // still stops this process as it stops its user.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Starts all zero, and capset drops what is not set. CAP_SYS_ADMIN is number 21, so it is bit 21
  // of word 0.
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective = CAP_TO_MASK(CAP_SYS_ADMIN);
  data[CAP_TO_INDEX(CAP_SYS_ADMIN)].permitted = CAP_TO_MASK(CAP_SYS_ADMIN);
  if (::syscall(SYS_capset, &header, data) != 0) {
    return Failed("cannot drop the namespace's other capabilities");
  }
  return "";
}

}  // namespace

std::string MountTmpfs(const std::string& folder, const char* options) {
  if (::geteuid() != 0) {
    // The static runs this once; later calls reuse its result, a failure text included. The user
    // is mapped to itself, so geteuid stays nonzero and later calls come through here too.
    static const std::string entered = EnterOwnMounts();
    if (!entered.empty()) return entered;
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) {
    return Failed("cannot mount a tmpfs");
  }
  return "";
}

bool BecomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return false;
  // Groups first, then group id, then user id: once the user id is given up, the process may no
  // longer change the others. Setting the real, effective and saved ids leaves none to return to.
  return ::setgroups(0, nullptr) == 0 &&
         ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
         ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0;
}

std::string BecomeUser(uid_t uid, gid_t gid) {
  const gid_t groups[] = {gid};
  // Same order as in BecomeNobody. After a failure, the steps already done stay done.
  if (::setgroups(1, groups) != 0 || ::setresgid(gid, gid, gid) != 0 ||
      ::setresuid(uid, uid, uid) != 0) {
    return std::string("could not become user ") + std::to_string(uid) + ": " +
           ::strerror(errno);
  }
  return "";
}

Problems RunUnprivileged(const std::function<Problems()>& work,
                         std::string* skip) {
  if (::geteuid() != 0) return work();
  if (::getpwnam("nobody") == nullptr) {
    *skip = "running as root and there is no user \"nobody\" to drop to";
    // The empty result looks like success, so callers have to check skip first. It is written only
    // here, so it must be empty on entry.
    return {};
  }
  return RunInChild(
      [] { return BecomeNobody() ? std::string() : "could not become nobody"; },
      work);
}

Problems RunInChild(const std::function<std::string()>& enter,
                    const std::function<Problems()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"pipe failed"};
  const pid_t child = ::fork();
  if (child < 0) return {"fork failed"};
  if (child == 0) {
    ::close(pipe_fds[0]);
    // When enter fails, its text is the whole report and the work does not run.
    std::string report = enter();
    if (!report.empty()) {
      report += "\n";
    } else {
      // The newline separates problems, so one that contains a newline comes back as two.
      for (const std::string& problem : work()) report += problem + "\n";
    }
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      // A pipe may take only part of the data, and blocks when full until the parent reads; hence
      // the parent reads before it waits for the child.
      ssize_t put = ::write(pipe_fds[1], data, left);
      if (put <= 0) break;
      data += put;
      left -= static_cast<std::size_t>(put);
    }
    // No exit handlers, no leak check of the copied test state.
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool timed_out = false;
  for (;;) {
    // Recomputed each round, so the 60 seconds cover the whole run and not each read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd waiting{pipe_fds[0], POLLIN, 0};
    // A timeout or an interrupted wait goes back to the clock check above.
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char block[4096];
    ssize_t got = ::read(pipe_fds[0], block, sizeof block);
    // Zero is the end of the report, seen once no write end is open; the parent closed its own
    // copy for this.
    if (got <= 0) break;
    report.append(block, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  // Without the kill, waitpid would wait on a hung child.
  if (timed_out) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  Problems problems;
  if (timed_out) problems.push_back("the command hung in its own process");
  // The child leaves with 0 after reporting, so anything else means the work ended the process.
  // The number is the raw wait status: exit code 3 shows as 768, SIGKILL as 9. A hang therefore
  // gives two problems.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problems.push_back("the command's process died (status " +
                       std::to_string(status) + ")");
  }
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    problems.push_back(line);
  }
  return problems;
}

bool GiveToUnprivileged(const std::filesystem::path& path) {
  // Without root, the work runs as the current user, so no change of owner is needed.
  if (::geteuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr &&
         ::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

bool ExpectUnprivileged(const std::function<void()>& checks,
                        std::string* skip) {
  const Problems problems = RunUnprivileged(
      [&checks] {
        // The child's failures are caught here instead of recorded, and sent
        // back as text.
        ::testing::TestPartResultArray failures;
        {
          ::testing::ScopedFakeTestPartResultReporter catching(
              ::testing::ScopedFakeTestPartResultReporter::
                  INTERCEPT_ONLY_CURRENT_THREAD,
              &failures);
          // An ASSERT that fails returns from checks only, so the failures so far are still
          // collected below.
          checks();
        }
        Problems found;
        for (int i = 0; i < failures.size(); ++i) {
          const ::testing::TestPartResult& failure =
              failures.GetTestPartResult(i);
          // Successes and skips are recorded as parts too.
          if (!failure.failed()) continue;
          std::string text = failure.file_name() ? failure.file_name() : "?";
          text += ":" + std::to_string(failure.line_number()) + ": " +
                  failure.message();
          // One problem a line.
          for (char& c : text) {
            if (c == '\n') c = ' ';
          }
          found.push_back(text);
        }
        return found;
      },
      skip);
  if (!skip->empty()) return false;
  // ADD_FAILURE records this place, so the original file and line are carried in the text.
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  return true;
}

}  // namespace nimbrel::testing
