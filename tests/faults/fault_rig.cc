#include "tests/faults/fault_rig.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <utility>

namespace nimbrel::faults {

void HookedStatus::Show() {
  FakeStatus::Show();
  if (on_show) on_show();
}

void HookedStatus::SetMax(float max) {
  FakeStatus::SetMax(max);
  if (on_set_max) on_set_max();
}

int HookedDialogs::MessageBox(const std::string& prompt, int flags,
                              const std::string& title) {
  if (on_message) on_message(prompt);
  return ScriptedDialogs::MessageBox(prompt, flags, title);
}

float HookedRandom::SecondsSinceMidnight() {
  if (on_clock) on_clock();
  return ScriptedRandom::SecondsSinceMidnight();
}

Rig::Rig(const testing::TempDir& folder) : dir(folder.str()) {
  context.dir_path = dir;
  context.file_name = "in.txt";
  context.list_count = 1;
  context.destination = "out.txt";
  // Completion messages instead of an editor start, so that a run that
  // reports success is seen as such.
  options.ActivateNP = false;
}

std::string Rig::Path(std::string_view name) const {
  return FullPath(dir, std::string(name));
}

Expected Expected::Box(std::string prompt, int flags, std::string title) {
  Expected e;
  e.prompt = std::move(prompt);
  e.flags = flags;
  e.title = std::move(title);
  return e;
}

Expected Expected::Warning(std::string file, std::string reason, int number) {
  Expected e;
  e.warning = true;
  e.flags = kMbWarning;
  e.file = std::move(file);
  e.prompt = std::move(reason);
  e.number = number;
  return e;
}

namespace {

std::string Show(const testing::Message& m) {
  std::ostringstream out;
  out << "[\"" << m.prompt << "\", " << m.flags << ", \"" << m.title << "\"]";
  return out.str();
}

std::string Show(const Expected& e) {
  if (!e.warning) return Show(testing::Message{e.prompt, e.flags, e.title});
  return "[a warning naming \"" + e.file + "\" with \"" + e.prompt +
         "\" and error " + std::to_string(e.number) + "]";
}

bool Matches(const Expected& e, const testing::Message& m) {
  if (!e.warning) {
    return m.prompt == e.prompt && m.flags == e.flags && m.title == e.title;
  }
  const std::string number = std::to_string(e.number);
  // The number must stand on its own ("61", not inside "612").
  bool has_number = false;
  for (std::size_t at = m.prompt.find(number); at != std::string::npos;
       at = m.prompt.find(number, at + 1)) {
    auto digit = [&](std::size_t i) {
      return i < m.prompt.size() && m.prompt[i] >= '0' && m.prompt[i] <= '9';
    };
    if ((at == 0 || !digit(at - 1)) && !digit(at + number.size())) {
      has_number = true;
    }
  }
  return m.flags == kMbWarning && has_number &&
         m.prompt.find(e.prompt) != std::string::npos &&
         m.prompt.find(e.file) != std::string::npos &&
         // The user's file, not a temporary one made on its behalf.
         m.prompt.find("/.nimbrel-") == std::string::npos;
}

}  // namespace

void CheckCleanEnd(const Rig& rig, const std::vector<Expected>& messages,
                   Problems& problems) {
  if (rig.files.OpenCount() != 0) {
    problems.push_back(std::to_string(rig.files.OpenCount()) +
                       " file(s) left open");
  }
  if (rig.status.shown) problems.push_back("the status window is still shown");
  if (!rig.context.enabled ||
      (!rig.context.enable_calls.empty() && !rig.context.enable_calls.back())) {
    problems.push_back("Mainbox left disabled");
  }
  const auto& shown = rig.dialogs.messages;
  bool same = shown.size() == messages.size();
  for (std::size_t i = 0; same && i < shown.size(); ++i) {
    same = Matches(messages[i], shown[i]);
  }
  if (!same) {
    std::string text = "messages were";
    // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // " " + std::string.
    for (const auto& m : shown) text.append(" ").append(Show(m));
    if (shown.empty()) text += " none";
    text += "; expected";
    for (const auto& e : messages) text.append(" ").append(Show(e));
    if (messages.empty()) text += " none";
    problems.push_back(text);
  }
  for (const std::string& name : Listing(rig.dir)) {
    if (name.rfind(".nimbrel", 0) == 0) {
      problems.push_back("temporary file left behind: " + name);
    }
  }
}

bool BecomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return false;
  return ::setgroups(0, nullptr) == 0 &&
         ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
         ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0;
}

Problems RunUnprivileged(const std::function<Problems()>& work,
                         std::string* skip) {
  if (::geteuid() != 0) return work();
  if (::getpwnam("nobody") == nullptr) {
    *skip = "running as root and there is no user \"nobody\" to drop to";
    return {};
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"pipe failed"};
  const pid_t child = ::fork();
  if (child < 0) return {"fork failed"};
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string report;
    if (!BecomeNobody()) {
      report = "could not become nobody\n";
    } else {
      for (const std::string& problem : work()) report += problem + "\n";
    }
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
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
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd waiting{pipe_fds[0], POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char block[4096];
    ssize_t got = ::read(pipe_fds[0], block, sizeof block);
    if (got <= 0) break;
    report.append(block, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (timed_out) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  Problems problems;
  if (timed_out) problems.push_back("the command hung as nobody");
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

SmallDisk::SmallDisk(const std::string& folder) : folder_(folder) {
  if (::geteuid() != 0) {
    reason_ = "mounting a small tmpfs needs root";
    return;
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
    reason_ = std::string("cannot mount a tmpfs: ") + ::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::Fill() const {
  const std::string filler = folder_ + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Whatever is left is less than a page; take it too.
  while (::write(fd, "f", 1) > 0) {
  }
  ::close(fd);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace nimbrel::faults
