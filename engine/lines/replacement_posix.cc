// SPDX-License-Identifier: GPL-3.0-or-later
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/lines/file_error.h"
#include "engine/lines/folder_name.h"
#include "engine/lines/replacement.h"
#include "engine/lines/replacement_steps.h"
#include "engine/system/file_io.h"
#include "engine/system/interrupt.h"

namespace nimbrel {

namespace {

constexpr std::string_view kTemporaryPrefix = ".nimbrel-";
constexpr std::size_t kCopyBlock = 1 << 20;

constexpr int kMostLinkHops = 40;  // as the kernel's own limit

// Held by a commit over every step that an interrupt must not cut in two
// (the exchange of names, the check and the swap back, the copy into a
// file), and by the thread that takes the interrupts before it removes the
// temporaries: a signal that arrives meanwhile waits until the step is
// done. Recursive, since a failing step discards its temporary while
// holding it.
std::recursive_mutex& HeldSteps() {
  static std::recursive_mutex steps;
  return steps;
}
using SignalsHeld = std::lock_guard<std::recursive_mutex>;

// The temporaries that an interrupt removes, each as its folder, name and
// identity; changed and read only while HeldSteps is held.
struct ActiveTemporary {
  int folder = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
};
std::vector<ActiveTemporary>& Active() {
  static std::vector<ActiveTemporary> active;
  return active;
}

int ClaimSlot(int folder_fd, const std::string& name, dev_t device,
              ino_t inode) {
  SignalsHeld held(HeldSteps());
  std::vector<ActiveTemporary>& active = Active();
  for (std::size_t i = 0; i < active.size(); ++i) {
    if (active[i].folder < 0) {
      active[i] = {folder_fd, device, inode, name};
      return static_cast<int>(i);
    }
  }
  active.push_back({folder_fd, device, inode, name});
  return static_cast<int>(active.size() - 1);
}

void ReleaseSlot(int& slot) {
  if (slot < 0) return;
  SignalsHeld held(HeldSteps());
  Active()[static_cast<std::size_t>(slot)].folder = -1;
  slot = -1;
}

bool SameFile(const struct stat& info, dev_t device, ino_t inode) {
  return info.st_dev == device && info.st_ino == inode;
}

// True when `name` in `folder` is the file `device` and `inode` name.
bool NameHolds(int folder, const char* name, dev_t device, ino_t inode) {
  struct stat info;
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(info, device, inode);
}

std::atomic<void (*)()> g_last_words{nullptr};

// The messages of replacements that kept their new content beside the file
// (FailKeeping), for the thread below to give out should a signal end the
// program before the message reaches the user; changed and read only while
// HeldSteps is held.
struct KeptNote {
  std::string path;
  std::string reason;
};
std::vector<KeptNote>& KeptNotes() {
  static std::vector<KeptNote> notes;
  return notes;
}

// Unless the program says otherwise: "program: file: reason" on stderr.
void ReportKeptOnStandardError(const std::string& path,
                               const std::string& reason) {
  WriteAll(STDERR_FILENO, std::string(program_invocation_short_name) + ": " +
                              path + ": " + reason + "\n");
}

std::atomic<KeptCopyReport> g_kept_report{ReportKeptOnStandardError};

// Run on the thread that takes the end of the program (EndOnInterrupt): it
// waits for a step under way and removes the temporaries that still hold
// our own files.
void RemoveTemporariesAtTheEnd() {
  HeldSteps().lock();  // never released: the program ends here
  for (const ActiveTemporary& active : Active()) {
    if (active.folder >= 0 && NameHolds(active.folder, active.name.c_str(),
                                        active.device, active.inode)) {
      ::unlinkat(active.folder, active.name.c_str(), 0);
    }
  }
  if (void (*last_words)() = g_last_words.load()) last_words();
  // The only whole copy of the new content is never left unnamed.
  if (KeptCopyReport report = g_kept_report.load()) {
    for (const KeptNote& note : KeptNotes()) report(note.path, note.reason);
  }
}

// The files this process holds the writers' lock on through a WriterLock,
// each with the descriptor that holds the lock and, where granted, the
// lease.
struct HeldLock {
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
  bool leased = false;
};
std::mutex g_locks_mutex;
std::vector<HeldLock> g_locks;

std::vector<HeldLock>::iterator FindLock(dev_t device, ino_t inode) {
  return std::find_if(g_locks.begin(), g_locks.end(),
                      [&](const HeldLock& held) {
                        return held.device == device && held.inode == inode;
                      });
}

bool LockedHere(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> guard(g_locks_mutex);
  return FindLock(device, inode) != g_locks.end();
}

// A lease's break is announced by a signal: a real-time one, caught by a
// handler that does nothing, since the commit asks the kernel whether the
// lease still stands (F_GETLEASE) at the moments that matter. SIGIO, the
// default, would end the program. A handler, unlike SIG_IGN, is not passed
// on to the editor the program starts.
int LeaseSignal() { return SIGRTMIN + 4; }

void IgnoreLeaseBreak(int) {}

bool LeaseSignalReady() {
  static const bool ready = [] {
    struct sigaction current;
    if (::sigaction(LeaseSignal(), nullptr, &current) != 0) return false;
    if (current.sa_handler == IgnoreLeaseBreak) return true;
    if (current.sa_handler != SIG_DFL) return false;  // someone else's
    struct sigaction action {};
    action.sa_handler = IgnoreLeaseBreak;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(LeaseSignal(), &action, nullptr) == 0;
  }();
  return ready;
}

std::atomic<std::int64_t> g_open_writer_wait_ms{10000};
std::atomic<bool> g_leases_taken{true};

// Takes a read lease on `fd` (open for reading only). While another
// program has the file open for writing the kernel refuses it: that one is
// waited for within a bound, and then the file is refused. False when the
// system grants no leases here (another user's file, NFS, FUSE, leases
// turned off).
bool TakeReadLease(int fd, const std::string& path) {
  if (!g_leases_taken.load() || !LeaseSignalReady() ||
      !AnnounceLeaseBreakBy(fd, LeaseSignal())) {
    return false;
  }
  const auto wait = std::chrono::milliseconds(g_open_writer_wait_ms.load());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    if (TryReadLease(fd) == 0) return true;
    if (errno != EAGAIN) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      throw FileError(kPathFileAccess, path,
                      PhraseText(PhraseId::kOpenForWriting));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

// True when a WriterLock of this process leased the file and another
// program has since opened it for writing or truncated it (and waits for
// this one), or the kernel took the lease back after its time.
bool WriterWaits(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> guard(g_locks_mutex);
  auto held = FindLock(device, inode);
  if (held == g_locks.end() || !held->leased) return false;
  return !ReadLeaseStands(held->fd);
}

// Gives the lease up, before this process opens the file for writing
// itself (which would break its own lease).
void DropLease(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> guard(g_locks_mutex);
  auto held = FindLock(device, inode);
  if (held == g_locks.end() || !held->leased) return;
  GiveUpLease(held->fd);
  held->leased = false;
}

// Opens `name` under `folder` with the kernel resolving every link on the
// way, never a "magic" one of /proc (openat2 where the kernel has it).
int OpenResolved(int folder, const char* name, int flags) {
  static std::atomic<bool> no_openat2{false};
  if (!no_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM) return -1;
    no_openat2.store(true, std::memory_order_relaxed);
  }
  return ::openat(folder, name, flags);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(::getpid()) << 16);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005UL + 1442695040888963407UL;
      mix ^= mix >> 29;
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) {
    suffix.push_back(kLetters[byte % (sizeof kLetters - 1)]);
  }
  return suffix;
}

// The names of the extended attributes of `fd`; false when they cannot be
// listed (ENOTSUP: the file system has none, which is an empty list).
bool AttributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string list(static_cast<std::size_t>(size), '\0');
    size = ::flistxattr(fd, list.data(), list.size());
    if (size < 0) {
      if (errno == ERANGE) continue;  // grew meanwhile
      return false;
    }
    list.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find('\0', at);
      if (end == std::string::npos) end = list.size();
      if (end > at) names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return true;
  }
}

bool AttributeValue(int fd, const std::string& name, std::string& value) {
  for (;;) {
    ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    size = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Gives `to` exactly the extended attributes of `from` (ACLs are stored as
// such attributes); false when one cannot be read, set or removed.
bool CopyAttributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) {
    return false;
  }
  // The temporary may have inherited a default ACL of the folder that the
  // target does not carry.
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  std::string value;
  std::string already;
  for (const std::string& name : wanted) {
    if (!AttributeValue(from, name, value)) return false;
    // One the temporary already carries alike (a security label, say) is
    // left alone: setting it may need a privilege that keeping it does not.
    if (std::find(present.begin(), present.end(), name) != present.end() &&
        AttributeValue(to, name, already) && already == value) {
      continue;
    }
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
         (a.st_mode & 07777) == (b.st_mode & 07777);
}

// True when the file system of `fd` copies a block on every write to it
// (btrfs, bcachefs, ZFS), so that space reserved ahead does not cover
// overwriting the bytes already there; a file marked "no copy on write"
// is written in place.
bool CopiesOnWrite(int fd) {
  constexpr unsigned long kBcachefs = 0xca451a4e;
  constexpr unsigned long kZfs = 0x2fc12fc1;
  struct statfs system;
  if (::fstatfs(fd, &system) != 0) return false;
  const auto type = static_cast<unsigned long>(system.f_type);
  if (type != BTRFS_SUPER_MAGIC && type != kBcachefs && type != kZfs) {
    return false;
  }
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_NOCOW_FL);
}

bool InGroup(gid_t group) {
  if (::getegid() == group) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(NGROUPS_MAX));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count,
                                group) != groups.begin() + count;
}

// The set-id bits of the file `info` that the kernel clears when this
// process writes into it: set-user-ID always, set-group-ID where group
// execute is set or the writer is not in the file's group (without group
// execute the bit is otherwise a mark that stays); none for root.
mode_t SetIdClearedByWrite(const struct stat& info) {
  if (::geteuid() == 0) return 0;
  mode_t cleared = info.st_mode & S_ISUID;
  if ((info.st_mode & S_ISGID) != 0 &&
      ((info.st_mode & S_IXGRP) != 0 || !InGroup(info.st_gid))) {
    cleared |= S_ISGID;
  }
  return cleared;
}

// True when the file `info` keeps its set-id bits through a write into it,
// or this process may set again those the write clears (only its owner
// may, and the set-group-ID bit only in the file's group).
bool MayRestoreSetId(const struct stat& info) {
  const mode_t cleared = SetIdClearedByWrite(info);
  if (cleared == 0) return true;
  if (::geteuid() != info.st_uid) return false;
  return (cleared & S_ISGID) == 0 || InGroup(info.st_gid);
}

// The size and times a write leaves behind; any other program's write,
// truncation or change of mode in between shows in them.
bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& info) {
  FileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  stamp.changed = info.st_ctim;
  return stamp;
}

WriterLock::WriterLock(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    FileHandle file(OpenResolved(AT_FDCWD, path.c_str(),
                                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info;
    if (!file.is_open()) return;  // missing or unreadable: the commit decides
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    WaitForLock(file.get(), path);
    const bool leased = TakeReadLease(file.get(), path);
    // The writer this one waited for may have put a new file at the name.
    struct stat now;
    if (::stat(path.c_str(), &now) == 0 &&
        SameFile(now, info.st_dev, info.st_ino)) {
      leased_ = leased;
      std::lock_guard<std::mutex> guard(g_locks_mutex);
      g_locks.push_back({info.st_dev, info.st_ino, file.get(), leased});
      file_ = std::move(file);
      return;
    }
  }
}

WriterLock::~WriterLock() {
  if (!file_.is_open()) return;
  {
    std::lock_guard<std::mutex> guard(g_locks_mutex);
    auto at = std::find_if(
        g_locks.begin(), g_locks.end(),
        [&](const HeldLock& held) { return held.fd == file_.get(); });
    if (at != g_locks.end()) g_locks.erase(at);
  }
  file_.Reset();  // which lets a waiting writer on
}

Replacement::Replacement(const std::string& path, LinkAtPath link)
    : path_(path), link_(link) {
  if (path.empty()) ThrowFileError(ENOENT, path);
  try {
    Resolve();
    OpenTarget();
    LockTarget();
    CreateTemporary();
  } catch (...) {
    Discard();  // the files held close as the members go
    throw;
  }
}

// The temporary goes first; then the members close the files held in turn:
// the one written into, the target (which releases the lock), the folder.
Replacement::~Replacement() { Discard(); }

// Finds the folder and name of the file `path_` names, following a link
// that stands there now, hop by hop: the kernel opens each link before it
// is read, so its rules (no link of another user followed in a shared
// sticky folder, no magic link of /proc) decide whether it may be
// followed; the folders on the way are opened by the kernel too.
void Replacement::Resolve() {
  const auto [folder, name] = SplitFolderName(path_);
  folder_path_ = folder;
  name_ = name;
  OpenFolder(AT_FDCWD, folder);
  for (int hops = 0;; ++hops) {
    if (name_.empty() || name_ == "." || name_ == "..") {
      ThrowFileError(EISDIR, path_);
    }
    struct stat info;
    if (::fstatat(folder_file_.get(), name_.c_str(), &info,
                  AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return;  // a new file
      ThrowFileError(errno, path_);
    }
    if (link_ == LinkAtPath::kReplace && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode)) {
      replace_name_ = true;  // the name is taken over, nothing followed
      return;
    }
    if (!S_ISLNK(info.st_mode)) return;
    if (hops == kMostLinkHops) ThrowFileError(ELOOP, path_);
    // Opened, so that the kernel's rules decide, and let go at once.
    if (!FileHandle(OpenResolved(folder_file_.get(), name_.c_str(),
                                 O_PATH | O_CLOEXEC))
             .is_open()) {
      ThrowFileError(errno, path_);
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t size = ::readlinkat(folder_file_.get(), name_.c_str(),
                                      link.data(), link.size());
    if (size < 0) ThrowFileError(errno, path_);
    link.resize(static_cast<std::size_t>(size));
    const auto [link_folder, link_name] = SplitFolderName(link);
    if (link_folder.starts_with("/")) {
      folder_path_ = link_folder;
    } else if (link_folder != ".") {
      folder_path_ += "/" + link_folder;
    }
    name_ = link_name;
    // A relative link is read from the folder that holds it.
    OpenFolder(folder_file_.get(), link_folder);
  }
}

void Replacement::OpenFolder(int at, const std::string& folder) {
  int opened =
      OpenResolved(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool syncable = true;
  if (opened < 0 && errno == EACCES) {
    // A folder one may write but not list still takes the file; it only
    // cannot be synced.
    opened = OpenResolved(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    syncable = false;
  }
  if (opened < 0) ThrowFileError(errno, path_);
  folder_file_.Reset(opened);
  folder_syncable_ = syncable;
}

// An existing target must be a regular file that this user may write: a
// rename would otherwise replace a file its owner made read-only. It is
// held open for reading only: an open for writing would break the read
// lease a WriterLock of this process holds on it (and keep any other
// from being granted); the copy into it opens it for writing when due.
void Replacement::OpenTarget() {
  if (replace_name_) return;
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  target_file_.Reset(
      ::openat(folder_file_.get(), name_.c_str(), O_RDONLY | kFlags));
  if (!target_file_.is_open() && errno == EACCES) {
    // A file one may write but not read is still replaced.
    target_file_.Reset(
        ::openat(folder_file_.get(), name_.c_str(), O_WRONLY | kFlags));
  } else if (target_file_.is_open() &&
             ::faccessat(folder_file_.get(), name_.c_str(), W_OK,
                         AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    target_file_.Reset();  // errno stays faccessat's
  }
  if (!target_file_.is_open()) {
    if (errno == ENOENT) return;  // a new file
    const int error = errno;
    // A FIFO without a reader (ENXIO), a device: told as what they are.
    struct stat info;
    if (::fstatat(folder_file_.get(), name_.c_str(), &info,
                  AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      throw FileError(kPathFileAccess, path_,
                      PhraseText(PhraseId::kNotRegular));
    }
    ThrowFileError(error, path_);
  }
  if (::fstat(target_file_.get(), &target_) != 0) ThrowFileError(errno, path_);
  if (S_ISDIR(target_.st_mode)) ThrowFileError(EISDIR, path_);
  if (!S_ISREG(target_.st_mode)) {
    throw FileError(kPathFileAccess, path_, PhraseText(PhraseId::kNotRegular));
  }
}

// Takes the writers' lock on the target, unless a WriterLock of this
// process holds it already; a file that another writer put at the name
// while this one waited is opened and locked in its turn.
void Replacement::LockTarget() {
  while (target_file_.is_open()) {
    if (LockedHere(target_.st_dev, target_.st_ino)) return;
    WaitForLock(target_file_.get(), path_);
    locked_ = true;
    if (NameHolds(folder_file_.get(), name_.c_str(), target_.st_dev,
                  target_.st_ino)) {
      if (::fstat(target_file_.get(), &target_) != 0)
        ThrowFileError(errno, path_);
      return;
    }
    target_file_.Reset();
    locked_ = false;
    OpenTarget();
  }
}

void Replacement::CreateTemporary() {
  // A new file gets the mode any new file would; one that replaces an
  // existing file stays private until it takes that file's identity.
  const mode_t mode = target_file_.is_open() ? 0600 : 0666;
  // Made and registered in one step that no interrupt can cut in two.
  SignalsHeld held(HeldSteps());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(kTemporaryPrefix) + RandomSuffix();
    temp_file_.Reset(
        ::openat(folder_file_.get(), name.c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!temp_file_.is_open()) {
      if (errno != EEXIST) ThrowFileError(errno, path_);
      continue;
    }
    temp_name_ = name;
    struct stat info;
    if (::fstat(temp_file_.get(), &info) != 0) Fail(errno);
    temp_device_ = info.st_dev;
    temp_inode_ = info.st_ino;
    active_slot_ =
        ClaimSlot(folder_file_.get(), temp_name_, temp_device_, temp_inode_);
    return;
  }
  ThrowFileError(EEXIST, path_);
}

void Replacement::Commit() {
  // A file was expected not to exist, and another writer made it since.
  if (has_stamp_ && stamp_.absent() && target_file_.is_open()) {
    Discard();
    throw FileChangedError(path_);
  }
  if (!target_file_.is_open()) {
    if (SyncFile(temp_file_.get()) != 0) Fail(errno);
    if (replace_name_) {
      Rename();  // over the link or whatever else held the name
    } else {
      CreateNew();
    }
    return;
  }
  const bool rename_keeps_identity = KeepIdentity();
  if (SyncFile(temp_file_.get()) != 0) Fail(errno);
  if (rename_keeps_identity) {
    Rename();
  } else {
    WriteIntoTarget();
  }
}

// Gives the temporary the target's owner and group, then its mode, then
// its extended attributes. False when the rename would not keep them all,
// or would split the target's hard links.
bool Replacement::KeepIdentity() {
  struct stat now;
  struct stat temp;
  if (::fstat(target_file_.get(), &now) != 0 ||
      ::fstat(temp_file_.get(), &temp) != 0) {
    return false;
  }
  // A state file's other name is not kept: nothing is written through it.
  if (now.st_nlink > 1 && link_ == LinkAtPath::kFollow) return false;
  if ((temp.st_uid != now.st_uid || temp.st_gid != now.st_gid) &&
      ::fchown(temp_file_.get(), now.st_uid, now.st_gid) != 0) {
    return false;
  }
  if (::fchmod(temp_file_.get(), now.st_mode & 07777) != 0) return false;
  if (!CopyAttributes(target_file_.get(), temp_file_.get())) return false;
  // The system may have dropped a set-id bit it would not grant.
  return ::fstat(temp_file_.get(), &temp) == 0 && SameIdentity(temp, now);
}

// Another program that opened the file for writing since it was read waits
// for this one's lease: the commit stops before it changes anything, and
// the command reads the file again once that program is done.
void Replacement::CheckNoWriterWaits() {
  if (target_file_.is_open() && WriterWaits(target_.st_dev, target_.st_ino)) {
    Discard();
    throw WriterWaitingError(path_);
  }
}

void Replacement::CheckUnchanged(const struct stat* target_now) {
  if (!has_stamp_) return;
  struct stat at_name;
  const bool named = ::fstatat(folder_file_.get(), name_.c_str(), &at_name,
                               AT_SYMLINK_NOFOLLOW) == 0;
  bool unchanged = stamp_.absent() ? !named && errno == ENOENT
                                   : named && FileStamp::Of(at_name) == stamp_;
  if (unchanged && target_now != nullptr) {
    unchanged = FileStamp::Of(*target_now) == stamp_;
  }
  if (!unchanged) {
    Discard();
    throw FileChangedError(path_);
  }
}

bool Replacement::HoldsTemporary(const char* name) const {
  return temp_file_.is_open() &&
         NameHolds(folder_file_.get(), name, temp_device_, temp_inode_);
}

// A target that did not exist is created only where the name is still
// free: a file another writer made there meanwhile is never replaced, and
// the command finds it changed (add then adds to that file).
void Replacement::CreateNew() {
  SignalsHeld held(HeldSteps());
  CheckUnchanged(nullptr);
  Reach(ReplacementStep::kChecked, folder_path_ + "/" + temp_name_);
  if (!HoldsTemporary(temp_name_.c_str())) Fail(ENOENT);
  bool linked = false;
  if (::renameat2(folder_file_.get(), temp_name_.c_str(), folder_file_.get(),
                  name_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      if (errno == EEXIST) {
        Discard();
        throw FileChangedError(path_);
      }
      Fail(errno);
    }
    // No such rename here: a second name, which cannot take an existing one.
    if (::linkat(folder_file_.get(), temp_name_.c_str(), folder_file_.get(),
                 name_.c_str(), 0) != 0) {
      if (errno == EEXIST) {
        Discard();
        throw FileChangedError(path_);
      }
      Fail(errno);
    }
    linked = true;
  }
  if (linked) Discard();  // the temporary's own name goes, the file stays
  ReleaseSlot(active_slot_);
  temp_name_.clear();
  temp_file_.Reset();
  SyncFolder();
}

void Replacement::Rename() {
  SignalsHeld held(HeldSteps());
  CheckUnchanged(nullptr);
  Reach(ReplacementStep::kChecked, folder_path_ + "/" + temp_name_);
  CheckNoWriterWaits();
  if (!has_stamp_ || !ExchangeWithTarget()) {
    if (!HoldsTemporary(temp_name_.c_str())) Fail(ENOENT);
    if (::renameat(folder_file_.get(), temp_name_.c_str(), folder_file_.get(),
                   name_.c_str()) != 0) {
      Fail(errno);
    }
  }
  ReleaseSlot(active_slot_);
  temp_name_.clear();
  temp_file_.Reset();
  SyncFolder();
}

// Another program may save or append in the moment between the check of
// the target and the rename, and a plain rename would throw that change
// away. Exchanging the two names instead leaves the old file under the
// temporary's name, where it is checked once more: if it is not the file
// that was read, the names are exchanged back and the change is reported.
// False when the file system cannot exchange names (the caller renames).
bool Replacement::ExchangeWithTarget() {
  if (::renameat2(folder_file_.get(), temp_name_.c_str(), folder_file_.get(),
                  name_.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
    Fail(errno);
  }
  Reach(ReplacementStep::kExchanged, folder_path_ + "/" + temp_name_);
  // The exchange itself gave the old file a new change time.
  struct stat old_file;
  FileStamp old_stamp;
  if (::fstatat(folder_file_.get(), temp_name_.c_str(), &old_file,
                AT_SYMLINK_NOFOLLOW) == 0) {
    old_stamp = FileStamp::Of(old_file);
    old_stamp.changed = stamp_.changed;
  }
  // A writer that opened the old file up to now waits for the lease, and
  // would write into a file that no longer has the name.
  const bool unchanged =
      old_stamp == stamp_ && !WriterWaits(target_.st_dev, target_.st_ino);
  if (unchanged) {
    // The old file, the one first read, now under the temporary's name,
    // goes.
    ::unlinkat(folder_file_.get(), temp_name_.c_str(), 0);
    return true;
  }
  // Give the name back to the other program's file, unless yet another
  // change has taken it meanwhile; the new content under the temporary's
  // name is then removed as any discarded replacement is, and only if the
  // name still holds it.
  if (HoldsTemporary(name_.c_str())) {
    ::renameat2(folder_file_.get(), temp_name_.c_str(), folder_file_.get(),
                name_.c_str(), RENAME_EXCHANGE);
  }
  Discard();
  if (old_stamp == stamp_) throw WriterWaitingError(path_);
  throw FileChangedError(path_);
}

// The content stays whole in the temporary, which keeps it beside the
// file: the message says where, and why the file was not written.
void Replacement::FailKeeping(int number, const std::string& why) {
  SignalsHeld held(HeldSteps());
  const std::string kept = folder_path_ + "/" + temp_name_;
  temp_name_.clear();         // kept on purpose
  ReleaseSlot(active_slot_);  // and no interrupt removes it either
  temp_file_.Reset();
  const std::string reason = PhraseText(PhraseId::kContentKeptIn, {why, kept});
  // Told by the signal thread instead, should a signal end the program
  // before this message is shown.
  KeptNotes().push_back({path_, reason});
  throw FileError(number, path_, reason);
}

// Where the target stops holding the temporary's bytes in [from, to), or
// -1 where it holds them all (or cannot be read to tell).
off_t Replacement::FirstDifference(off_t from, off_t to) const {
  auto ours = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  auto theirs = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  while (from < to) {
    const auto want = static_cast<std::size_t>(
        std::min<off_t>(to - from, static_cast<off_t>(kCopyBlock)));
    const ssize_t mine = ReadFullAt(temp_file_.get(), ours.get(), want, from);
    const ssize_t there =
        ReadFullAt(write_file_.get(), theirs.get(), want, from);
    if (mine < 0 || there < 0) return -1;
    const auto common = static_cast<std::size_t>(std::min(mine, there));
    const auto [at, _] =
        std::mismatch(ours.get(), ours.get() + common, theirs.get());
    if (at != ours.get() + common || there < mine) {
      return from + static_cast<off_t>(at - ours.get());
    }
    if (mine == 0) break;
    from += mine;
  }
  return -1;
}

// After another program truncated the target while a block was being
// written, the write may have carried the file past that new end, with a
// hole of NUL bytes between: the end the truncation left is found (the
// first place in [start, from), the part this copy wrote, that no longer
// holds what was written: the hole, or the zeros a truncation leaves in
// its last block) and put back. Where the truncation fell inside the block
// itself, the block goes.
void Replacement::UndoExtension(off_t start, off_t from) {
  constexpr off_t kLook = 1 << 16;
  off_t hole = ::lseek(write_file_.get(), start, SEEK_HOLE);
  if (hole < 0 || hole > from) hole = from;
  off_t end = FirstDifference(std::max(start, hole - kLook), hole);
  if (end < 0) end = hole;
  if (::ftruncate(write_file_.get(), end) != 0) {
  }  // best effort: the change is reported either way
}

// Copies bytes [from, to) of the temporary to the same places of the
// target. Before each block the target must still be as the last write
// left it (`expected`: its size and times), or another program has
// written, truncated or appended meanwhile and the copy stops there,
// before it writes over that change or past a new end. After each block
// the size must be the one the write leaves; a truncation that came
// between the check and the write shows there, or, where the write
// reached the old end, as a hole or zeros before the block, and the file
// is cut back to the end the truncation left: no hole of NUL bytes is
// left. Returns errno on failure, -1 for such a change, 0 when done.
int Replacement::CopyIntoTarget(off_t from, off_t to, struct stat& expected) {
  auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  const off_t start = from;
  while (from < to) {
    const auto want = static_cast<std::size_t>(
        std::min<off_t>(to - from, static_cast<off_t>(kCopyBlock)));
    const ssize_t got = ReadFullAt(temp_file_.get(), block.get(), want, from);
    if (got < 0) return errno;
    if (got == 0) return EIO;  // the temporary is shorter than it was
    // Checked as late as can be, right before the write.
    struct stat now;
    if (::fstat(write_file_.get(), &now) != 0) return errno;
    if (!SameState(now, expected)) return -1;
    if (!WriteAllAt(write_file_.get(), block.get(),
                    static_cast<std::size_t>(got), from)) {
      return errno;
    }
    const off_t end = from + got;
    const off_t size_after = std::max<off_t>(expected.st_size, end);
    if (::fstat(write_file_.get(), &expected) != 0) return errno;
    if (expected.st_size == end &&
        (size_after != end ||
         FirstDifference(std::max<off_t>(start, from - (1 << 16)), from) >= 0 ||
         ::lseek(write_file_.get(), start, SEEK_HOLE) < from)) {
      // This write ended the file: it may have carried it past a new end.
      UndoExtension(start, from);
      return -1;
    }
    if (expected.st_size != size_after) return -1;
    if (from == start) {
      Reach(ReplacementStep::kCopying, folder_path_ + "/" + temp_name_);
    }
    from = end;
  }
  return 0;
}

// Opens the target for writing, once the lease (which this open would
// break) is given up; it must still be the file that was checked.
void Replacement::OpenForWriting(const struct stat& checked) {
  DropLease(target_.st_dev, target_.st_ino);
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Read and write, so that what was written can be read back and
  // compared; write only for a file one may not read.
  write_file_.Reset(
      ::openat(folder_file_.get(), name_.c_str(), O_RDWR | kFlags));
  if (!write_file_.is_open() && errno == EACCES) {
    write_file_.Reset(
        ::openat(folder_file_.get(), name_.c_str(), O_WRONLY | kFlags));
  }
  if (!write_file_.is_open()) Fail(errno);
  struct stat opened;
  if (::fstat(write_file_.get(), &opened) != 0) Fail(errno);
  if (!SameFile(opened, checked.st_dev, checked.st_ino) ||
      !SameState(opened, checked)) {
    Discard();
    throw FileChangedError(path_);
  }
}

// The target keeps its inode, and so its owner, mode, attributes and every
// name it has; only its bytes change. Nothing of it is touched before the
// new content is complete and synced in the temporary and the space it
// needs is reserved; from the first byte written on, the temporary is kept
// until the target holds all of it, so that a crash or another program's
// change in the middle leaves the whole new content beside the file.
void Replacement::WriteIntoTarget() {
  // From here on no interrupt may take the temporary or cut the writing
  // short.
  SignalsHeld held(HeldSteps());
  struct stat now;
  struct stat temp;
  if (::fstat(target_file_.get(), &now) != 0 ||
      ::fstat(temp_file_.get(), &temp) != 0) {
    Fail(errno);
  }
  CheckUnchanged(&now);
  Reach(ReplacementStep::kChecked, folder_path_ + "/" + temp_name_);
  CheckNoWriterWaits();
  const off_t size = temp.st_size;
  // The temporary's name must survive a crash.
  SyncFolder();
  if (!MayRestoreSetId(now)) {
    // Refused while nothing has been written: the file stays as it is.
    Discard();
    throw FileError(kPermissionDenied, path_,
                    PhraseText(PhraseId::kWouldClearSetId));
  }
  if (CopiesOnWrite(target_file_.get())) {
    FailKeeping(kPathFileAccess, PhraseText(PhraseId::kCopiesOnWrite));
  }
  OpenForWriting(now);
  struct stat expected = now;
  if (::fallocate(write_file_.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS) Fail(error);
    // No reservation on this file system: the part beyond the old end is
    // written first, which takes the space without touching the old bytes.
    if (size > now.st_size) {
      if (int tail = CopyIntoTarget(now.st_size, size, expected)) {
        if (tail < 0) {
          FailKeeping(kPathFileAccess, PhraseText(PhraseId::kChangedMeanwhile));
        }
        // Best effort: the copy's error is the one to report.
        if (::ftruncate(write_file_.get(), now.st_size) != 0) {
        }
        Fail(tail);
      }
    }
  } else if (::fstat(write_file_.get(), &expected) != 0) {
    Fail(errno);
  }
  int error = CopyIntoTarget(0, std::min(size, now.st_size), expected);
  if (error == 0 && size > now.st_size) {
    // Again where the reservation was made by fallocate; the same bytes
    // where the tail was written first.
    error = CopyIntoTarget(now.st_size, size, expected);
  }
  struct stat after;
  if (error == 0) {
    if (::fstat(write_file_.get(), &after) != 0) {
      error = errno;
    } else if (!SameState(after, expected)) {
      error = -1;
    }
  }
  // A write of another program into what was copied already, which
  // neither the size nor the times can tell from this copy's own.
  if (error == 0 && FirstDifference(0, size) >= 0) error = -1;
  if (error == 0 && ::ftruncate(write_file_.get(), size) != 0) error = errno;
  // Set-id bits the write cleared are set again; one that the kernel kept
  // is left alone (a user who is not the owner may not set any mode).
  struct stat written;
  if (error == 0 && ::fstat(write_file_.get(), &written) != 0) error = errno;
  if (error == 0 && (written.st_mode & 07777) != (now.st_mode & 07777) &&
      ::fchmod(write_file_.get(), now.st_mode & 07777) != 0) {
    error = errno;
  }
  struct stat settled;
  if (error == 0 && ::fstat(write_file_.get(), &settled) != 0) error = errno;
  if (error == 0 && settled.st_size != size) error = -1;
  if (error == 0 && SyncFile(write_file_.get()) != 0) error = errno;
  if (error == 0 &&
      (::fstat(write_file_.get(), &after) != 0 || !SameState(after, settled))) {
    error = -1;
  }
  if (error == 0 &&
      !NameHolds(folder_file_.get(), name_.c_str(), now.st_dev, now.st_ino)) {
    error = -1;  // another program saved a new file at the name meanwhile
  }
  if (error < 0) {
    FailKeeping(kPathFileAccess, PhraseText(PhraseId::kChangedMeanwhile));
  }
  if (error != 0) {
    FailKeeping(ErrorNumberForErrno(error, path_), ::strerror(error));
  }
  Discard();
  SyncFolder();
}

void Replacement::SyncFolder() {
  if (!folder_syncable_) return;
  if (SyncFile(folder_file_.get()) != 0 && errno != EINVAL) {
    ThrowFileError(errno, path_);
  }
}

void Replacement::Discard() noexcept {
  SignalsHeld held(HeldSteps());
  if (!temp_name_.empty()) {
    if (HoldsTemporary(temp_name_.c_str())) {
      ::unlinkat(folder_file_.get(), temp_name_.c_str(), 0);
    }
    temp_name_.clear();
  }
  ReleaseSlot(active_slot_);
  temp_file_.Reset();
}

void RemoveTemporariesOnInterrupt() {
  EndOnInterrupt(RemoveTemporariesAtTheEnd);
}

void SetLastWordsOnSignal(void (*last_words)()) { g_last_words = last_words; }

void SetKeptCopyReport(KeptCopyReport report) { g_kept_report = report; }

namespace {

// Where KeepKeptCopyNotesIn keeps them; set once before any signal can
// come, read by the signal thread only.
std::string& NotesPath() {
  static std::string path;
  return path;
}

// One note a line: the file and the reason, each with its backslashes,
// tabs and line ends escaped, a tab between.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

int OpenNotes() {
  return ::open(
      NotesPath().c_str(),
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
      0600);
}

void WriteKeptNote(const std::string& path, const std::string& reason) {
  FileHandle notes(OpenNotes());
  if (!notes.is_open() && errno == ENOENT) {
    // The folder is made only when there is something to keep in it.
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::path(NotesPath()).parent_path();
    if (std::filesystem::create_directories(folder, ignored)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                   ignored);
    }
    notes.Reset(OpenNotes());
  }
  if (!notes.is_open()) return;
  struct stat info;
  if (::fstat(notes.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    // One write, appended whole; nothing more can be done should it fail,
    // as the program ends.
    const std::string line = Escaped(path) + "\t" + Escaped(reason) + "\n";
    WriteSome(notes.get(), line.data(), line.size());
  }
}

}  // namespace

void KeepKeptCopyNotesIn(const std::string& notes) {
  NotesPath() = notes;
  SetKeptCopyReport(WriteKeptNote);
}

std::vector<KeptCopyNote> TakeKeptCopyNotes(const std::string& notes) {
  std::vector<KeptCopyNote> taken;
  FileHandle file(
      ::open(notes.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return taken;
  struct stat info;
  std::string bytes;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size < (1 << 20)) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    const ssize_t got = ReadFullAt(file.get(), bytes.data(), bytes.size(), 0);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    ::unlink(notes.c_str());
  }
  file.Reset();
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    taken.push_back(
        {Unescaped(line.substr(0, tab)), Unescaped(line.substr(tab + 1))});
  }
  return taken;
}

void SetOpenWriterWait(std::chrono::milliseconds wait) {
  g_open_writer_wait_ms = wait.count();
}

void SetLeasesTaken(bool taken) { g_leases_taken = taken; }

}  // namespace nimbrel
