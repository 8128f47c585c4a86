// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/lines/replacement.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace nimbrel::testing {

// Prints a recorded message box in failure output.
inline void PrintTo(const Message& m, std::ostream* os) {
  *os << "{\"" << m.prompt << "\", " << m.flags << ", \"" << m.title << "\"}";
}

// The lines, each followed by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The names in a folder.
inline std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The fakes with a real temporary folder, a listed input "in.txt" and the
// destination "tag_outp.txt".
// For a test whose other program writes from a seam on the command's own
// thread, which the command's lease would keep waiting on itself.
class LeasesOff {
 public:
  LeasesOff() { SetLeasesTaken(false); }
  ~LeasesOff() { SetLeasesTaken(true); }
  LeasesOff(const LeasesOff&) = delete;
  LeasesOff& operator=(const LeasesOff&) = delete;
};

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    fx_.context.dir_path = dir_.str();
    fx_.context.file_name = "in.txt";
    fx_.context.list_count = 1;
    fx_.context.destination = "tag_outp.txt";
  }

  CommandEnv& env() { return fx_.env; }
  std::string In() const { return dir_.File("in.txt"); }
  std::string Out() const { return dir_.File("tag_outp.txt"); }
  const std::vector<Message>& messages() const { return fx_.dialogs.messages; }

  // Nothing left behind: no file open, the status window hidden, Mainbox
  // enabled.
  void ExpectUndone() {
    EXPECT_EQ(fx_.files.OpenCount(), 0);
    EXPECT_FALSE(status_.shown);
    EXPECT_TRUE(fx_.context.enabled);
  }

  // Nothing happened at all: no file opened, no state touched, no launch.
  void ExpectUntouched() {
    ExpectUndone();
    EXPECT_TRUE(fx_.context.enable_calls.empty());
    EXPECT_TRUE(status_.calls.empty());
    EXPECT_TRUE(fx_.launcher.launches.empty());
    EXPECT_EQ(fx_.context.refresh_calls, 0);
  }

  TempDir dir_;
  FakeEnv fx_;
  FakeStatus& status_ = fx_.status;
};

// A folder with a small tmpfs mounted on it, for a full disk; `mounted()`
// says whether it worked, `reason()` why not.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
    std::filesystem::create_directory(at_);
    reason_ = MountTmpfs(at_.string(), "size=64k");
    mounted_ = reason_.empty();
  }
  const std::string& reason() const { return reason_; }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                   "size=64k") == 0;
  }

 private:
  std::filesystem::path at_;
  std::string reason_;
  bool mounted_ = false;
};

}  // namespace nimbrel::testing
