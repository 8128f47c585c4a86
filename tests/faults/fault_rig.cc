// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/fault_rig.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

#include "tests/support/sanitizer.h"

namespace nimbrel::faults {

// Sets up faults for command runs and judges what each run leaves behind. The constructor fills
// the fake context and options for one folder; SmallDisk, GiveIdentity and LimitMemory then
// arrange a full disk, a foreign owner with an ACL, or scarce address space. After the command has
// run, CheckCleanEnd compares the dialogs recorded by the rig with the Expected values and looks
// through rig.dir, adding text to the problem list instead of asserting. IdentityOf gives
// snapshots to compare before and after.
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

// A plain box must be equal in all three fields. A warning is matched by fragments of its text,
// and its title is not compared.
bool Matches(const Expected& e, const testing::Message& m) {
  if (!e.warning) {
    return m.prompt == e.prompt && m.flags == e.flags && m.title == e.title;
  }
  const std::string number = std::to_string(e.number);
  // The number must stand on its own ("61", not inside "612").
  bool has_number = false;
  // Every occurrence is tried, since an earlier one may sit inside a longer number: for 61 in "612
  // (61)" the first hit is followed by a digit and rejected, the second counts.
  for (std::size_t at = m.prompt.find(number); at != std::string::npos;
       at = m.prompt.find(number, at + 1)) {
    // An index past the end is no digit, so a number that closes the text still stands alone.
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
  // The counts are compared first, which keeps messages[i] in range below; order matters too.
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

SmallDisk::SmallDisk(const std::string& folder) : folder_(folder) {
  // An empty reason means the mount succeeded, and only then does the destructor unmount.
  reason_ = testing::MountTmpfs(folder, "size=64k");
  mounted_ = reason_.empty();
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount out of the tree even while something still uses it.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

// The filler is closed but not removed, as deleting it would give the space back.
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

Identity IdentityOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
  Identity id{info.st_uid, info.st_gid,   info.st_mode & 07777,
              info.st_ino, info.st_nlink, {}};
  char names[4096];
  ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
  // The names come as one run, each ended by a NUL: "user.a" and "user.b" give size 14, and `at`
  // goes 0, 7, 14. A failed listing returns -1, so the loop never starts.
  for (ssize_t at = 0; at < size;) {
    std::string name(names + at);
    char value[4096];
    ssize_t length =
        ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
    // A failed read returns -1; clamped to 0 it records an empty value instead of becoming a huge
    // length.
    id.attributes.emplace_back(
        name, std::string(value, static_cast<std::size_t>(
                                     std::max<ssize_t>(length, 0))));
    at += static_cast<ssize_t>(name.size()) + 1;
  }
  // The listing order is not guaranteed, so sorting makes two snapshots comparable with ==.
  std::sort(id.attributes.begin(), id.attributes.end());
  return id;
}

std::string AccessAcl() {
  std::string acl;
  auto put32 = [&acl](std::uint32_t v) {
    // Low byte first, whatever the host's byte order, as the kernel expects.
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    // The tag takes the low half and the permissions the high half: tag 0x02 with 4 gives
    // 0x00040002, stored as 02 00 04 00.
    put32(tag | (static_cast<std::uint32_t>(perm) << 16));
    put32(id);
  };
  put32(2);                      // version
  entry(0x01, 6, 0xFFFFFFFF);    // owner
  entry(0x02, 4, kGroupMember);  // a named user
  entry(0x04, 4, 0xFFFFFFFF);    // owning group
  entry(0x10, 4, 0xFFFFFFFF);    // mask
  entry(0x20, 0, 0xFFFFFFFF);    // others
  return acl;
}

// The owner is set before the mode because chown can clear setuid and setgid bits. The ACL comes
// last and rewrites the permission bits from its own entries, giving 0640, so callers should
// compare with the returned identity, not with `mode`.
Identity GiveIdentity(const std::string& path, mode_t mode) {
  ::chown(path.c_str(), kOwner, kGroup);
  ::chmod(path.c_str(), mode);
  const std::string note = "kept with the file";
  ::setxattr(path.c_str(), "user.nimbrel.note", note.data(), note.size(), 0);
  const std::string acl = AccessAcl();
  ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(),
             0);
  return IdentityOf(path);
}

std::string LimitMemory(std::size_t headroom) {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return "cannot read /proc/self/statm";
  // The first field of statm is the total virtual size in pages, the same quantity RLIMIT_AS
  // bounds.
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  if (!read) return "cannot read /proc/self/statm";
  const rlim_t limit = static_cast<rlim_t>(pages) *
                           static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                       headroom;
  // The hard limit drops as well, so an unprivileged process cannot raise it again; use this in a
  // child process.
  const rlimit bound{limit, limit};
  if (::setrlimit(RLIMIT_AS, &bound) != 0) return "setrlimit failed";
  return "";
}

bool AddressSanitized() {
#if defined(NIMBREL_TEST_ASAN)
  return true;
#else
  return false;
#endif
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  // With the error code, a folder that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace nimbrel::faults
