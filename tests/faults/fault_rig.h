// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/command_env.h"
#include "options/options.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace nimbrel::faults {

// Everything one command run works through, on a real folder.
struct Rig {
  explicit Rig(const testing::TempDir& folder);

  std::string Path(std::string_view name) const;

  std::string dir;
  // The recording fakes; their hooks let a case change the files at the
  // moments a real user or another program could: while a question is
  // open, when the status window appears, between Sort's passes (Sort sets
  // the progress range there), while Sort sorts, after both readings (the
  // sorter advances the bar there), and between Random's passes (it reads
  // the clock there).
  testing::FakeEnv fake;
  testing::FakeContext& context = fake.context;
  testing::FakeStatus& status = fake.status;
  testing::ScriptedDialogs& dialogs = fake.dialogs;
  testing::RecordingLauncher& launcher = fake.launcher;
  OptionFlags& options = fake.options;
  FileTable& files = fake.files;
  testing::ScriptedRandom& random = fake.random;
  CommandEnv& env = fake.env;
  testing::FakeCheckMarks marks;
  OptionsEnv options_env{options, marks, dialogs, files};
};

// A message box a case expects: either exactly this prompt, flags and
// title, or (when `warning` is set) a warning box whose text names the file
// and holds the OS's reason and the error number.
struct Expected {
  std::string prompt;
  int flags = 0;
  std::string title;
  bool warning = false;
  std::string file;  // warning: the name the text must hold
  int number = 0;    // warning: the error number

  static Expected Box(std::string prompt, int flags, std::string title);
  static Expected Warning(std::string file, std::string reason, int number);
};

// The child-process and unprivileged runs of tests/support/unprivileged.h.
using testing::BecomeNobody;
using testing::BecomeUser;
using testing::FolderEveryoneReaches;
using testing::Problems;
using testing::RunInChild;
using testing::RunUnprivileged;

// What every run must leave behind, whatever went wrong: no file open, the
// status window hidden, Mainbox enabled, the messages as expected, and no
// temporary file in the folder.
void CheckCleanEnd(const Rig& rig, const std::vector<Expected>& messages,
                   Problems& problems);

// A small tmpfs mounted on a folder for the object's lifetime, when this
// process may mount; `reason` says why not otherwise.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Fills the remaining space with a filler file, so that the next write of
  // file data fails with ENOSPC.
  void Fill() const;

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string reason_;
};

// Users and a group that need not exist: a file's owner, its group, and a
// member of that group who is not the owner.
inline constexpr uid_t kOwner = 4242;
inline constexpr gid_t kGroup = 4343;
inline constexpr uid_t kGroupMember = 4244;

// What a user sees as a file besides its bytes.
struct Identity {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  ino_t inode;
  nlink_t links;
  std::vector<std::pair<std::string, std::string>> attributes;  // sorted
};
Identity IdentityOf(const std::string& path);

// An access ACL as the kernel stores it: owner rw, user kGroupMember r,
// group r, mask r, others nothing.
std::string AccessAcl();

// Gives `path` (as root) the owner kOwner, the group kGroup, `mode`, a user
// attribute and AccessAcl(), as far as the file system takes them; returns
// the identity that results.
Identity GiveIdentity(const std::string& path, mode_t mode);

// Limits this process's address space to what it uses now and `headroom`
// bytes more; empty on success, else what failed.
std::string LimitMemory(std::size_t headroom);

// True in a build with AddressSanitizer, whose shadow memory no address
// space limit leaves room for.
bool AddressSanitized();

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder);

}  // namespace nimbrel::faults
