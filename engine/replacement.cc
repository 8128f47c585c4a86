// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/replacement.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/file_error.h"

namespace nimbrel {

namespace {

constexpr std::string_view kTemporaryPrefix = ".nimbrel-";
constexpr std::size_t kCopyBlock = 1 << 20;

// The temporaries that an interrupt removes: each slot holds the folder's
// descriptor (or -1) and the name inside it. A slot is claimed whole before
// its descriptor is published, so the signal handler reads only names that
// are complete. Lock-free atomics are safe to read in a signal handler.
struct ActiveTemporary {
  std::atomic<bool> claimed{false};
  std::atomic<int> folder{-1};
  char name[32] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr int kActiveSlots = 8;
ActiveTemporary g_active[kActiveSlots];

int ClaimSlot(int folder_fd, const std::string& name) {
  if (name.size() >= sizeof g_active[0].name) return -1;
  for (int i = 0; i < kActiveSlots; ++i) {
    bool expected = false;
    if (g_active[i].claimed.compare_exchange_strong(expected, true)) {
      std::memcpy(g_active[i].name, name.c_str(), name.size() + 1);
      g_active[i].folder.store(folder_fd, std::memory_order_release);
      return i;
    }
  }
  return -1;  // more replacements at once than slots: none is lost, only
              // an interrupt would leave this one's temporary
}

void ReleaseSlot(int& slot) {
  if (slot < 0) return;
  g_active[slot].folder.store(-1, std::memory_order_release);
  g_active[slot].claimed.store(false, std::memory_order_release);
  slot = -1;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlinkat and raise. The handler was
// installed with SA_RESETHAND, so the raised signal, delivered once the
// handler returns, ends the program as it would have without it.
extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  const int saved = errno;
  for (ActiveTemporary& active : g_active) {
    const int folder = active.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, active.name, 0);
  }
  ::raise(signal_number);
  errno = saved;
}

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that nothing
// can interrupt the rewriting of a file halfway; a signal that arrives
// meanwhile is delivered at the end.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : kCleanupSignals) sigaddset(&held, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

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

// Writes all of `size` bytes at `offset`, retrying short writes; errno on
// failure, 0 when done.
int WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t put = ::pwrite(fd, data, size, offset);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  return 0;
}

// Copies bytes [from, to) of `source` to the same places of `target`;
// errno on failure, 0 when done.
int CopyRange(int source, int target, off_t from, off_t to) {
  auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  while (from < to) {
    const auto want = static_cast<std::size_t>(
        std::min<off_t>(to - from, static_cast<off_t>(kCopyBlock)));
    ssize_t got = ::pread(source, block.get(), want, from);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return EIO;  // the temporary is shorter than it was
    if (int error =
            WriteAt(target, block.get(), static_cast<std::size_t>(got), from)) {
      return error;
    }
    from += got;
  }
  return 0;
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& info) {
  FileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

Replacement::Replacement(const std::string& path) : path_(path) {
  if (path.empty()) ThrowFileError(ENOENT, path);
  // A link that stands at the name now is followed, once, to the file it
  // names: that file gets the new content and the link stays a link.
  std::string resolved = path;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      resolved = real;
      ::free(real);
    }
  }
  const std::string::size_type slash = resolved.find_last_of('/');
  folder_path_ = slash == std::string::npos ? std::string(".")
                 : slash == 0               ? std::string("/")
                                            : resolved.substr(0, slash);
  name_ = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  try {
    if (name_.empty()) ThrowFileError(EISDIR, path_);
    OpenFolder();
    OpenTarget();
    CreateTemporary();
  } catch (...) {
    Discard();
    if (target_fd_ >= 0) ::close(target_fd_);
    if (folder_fd_ >= 0) ::close(folder_fd_);
    throw;
  }
}

Replacement::~Replacement() {
  Discard();
  if (target_fd_ >= 0) ::close(target_fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

void Replacement::OpenFolder() {
  folder_fd_ = ::open(folder_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0 && errno == EACCES) {
    // A folder one may write but not list still takes the file; it only
    // cannot be synced.
    folder_fd_ = ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    folder_syncable_ = false;
  }
  if (folder_fd_ < 0) ThrowFileError(errno, path_);
}

// An existing target must be a regular file that this user may write: a
// rename would otherwise replace a file its owner made read-only.
void Replacement::OpenTarget() {
  target_fd_ =
      ::openat(folder_fd_, name_.c_str(),
               O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (target_fd_ < 0) {
    if (errno == ENOENT) return;  // a new file
    ThrowFileError(errno, path_);
  }
  if (::fstat(target_fd_, &target_) != 0) ThrowFileError(errno, path_);
  if (!S_ISREG(target_.st_mode)) {
    throw FileError(kPathFileAccess, path_, "Not a regular file");
  }
}

void Replacement::CreateTemporary() {
  // A new file gets the mode any new file would; one that replaces an
  // existing file stays private until it takes that file's identity.
  const mode_t mode = target_fd_ >= 0 ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name_ = std::string(kTemporaryPrefix) + RandomSuffix();
    // Known to the interrupt handler before it exists, so no moment is
    // left in which an interrupt would leave it behind.
    active_slot_ = ClaimSlot(folder_fd_, temp_name_);
    temp_fd_ =
        ::openat(folder_fd_, temp_name_.c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (temp_fd_ >= 0) return;
    const int error = errno;
    ReleaseSlot(active_slot_);
    temp_name_.clear();
    if (error != EEXIST) ThrowFileError(error, path_);
  }
  ThrowFileError(EEXIST, path_);
}

void Replacement::RequireUnchanged(const FileStamp& stamp) {
  stamp_ = stamp;
  has_stamp_ = true;
}

void Replacement::Fail(int errnum) {
  Discard();
  ThrowFileError(errnum, path_);
}

void Replacement::Commit() {
  const bool rename_keeps_identity = target_fd_ < 0 || KeepIdentity();
  if (::fsync(temp_fd_) != 0) Fail(errno);
  if (rename_keeps_identity) {
    CheckUnchanged(nullptr);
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
  if (::fstat(target_fd_, &now) != 0 || ::fstat(temp_fd_, &temp) != 0) {
    return false;
  }
  if (now.st_nlink > 1) return false;
  if ((temp.st_uid != now.st_uid || temp.st_gid != now.st_gid) &&
      ::fchown(temp_fd_, now.st_uid, now.st_gid) != 0) {
    return false;
  }
  if (::fchmod(temp_fd_, now.st_mode & 07777) != 0) return false;
  if (!CopyAttributes(target_fd_, temp_fd_)) return false;
  // The system may have dropped a set-id bit it would not grant.
  return ::fstat(temp_fd_, &temp) == 0 && SameIdentity(temp, now);
}

void Replacement::CheckUnchanged(const struct stat* target_now) {
  if (!has_stamp_) return;
  struct stat at_name;
  bool unchanged = ::fstatat(folder_fd_, name_.c_str(), &at_name,
                             AT_SYMLINK_NOFOLLOW) == 0 &&
                   FileStamp::Of(at_name) == stamp_;
  if (unchanged && target_now != nullptr) {
    unchanged = FileStamp::Of(*target_now) == stamp_;
  }
  if (!unchanged) {
    Discard();
    throw FileChangedError(path_);
  }
}

void Replacement::Rename() {
  if (!has_stamp_ || !ExchangeWithTarget()) {
    if (::renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) !=
        0) {
      Fail(errno);
    }
  }
  ReleaseSlot(active_slot_);
  temp_name_.clear();
  ::close(std::exchange(temp_fd_, -1));
  SyncFolder();
}

// Another program may save or append in the moment between the check of
// the target and the rename, and a plain rename would throw that change
// away. Exchanging the two names instead leaves the old file under the
// temporary's name, where it is checked once more: if it is not the file
// that was read, the names are exchanged back and the change is reported.
// False when the file system cannot exchange names (the caller renames).
bool Replacement::ExchangeWithTarget() {
  if (::renameat2(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str(),
                  RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
    Fail(errno);
  }
  struct stat old_file;
  const bool unchanged = ::fstatat(folder_fd_, temp_name_.c_str(), &old_file,
                                   AT_SYMLINK_NOFOLLOW) == 0 &&
                         FileStamp::Of(old_file) == stamp_;
  if (unchanged) {
    // The old file, now under the temporary's name, goes.
    ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
    return true;
  }
  // Give the name back to the other program's file, unless yet another
  // change has taken it meanwhile; the new content under the temporary's
  // name is then removed as any discarded replacement is.
  struct stat at_name;
  struct stat temp;
  if (::fstatat(folder_fd_, name_.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      ::fstat(temp_fd_, &temp) == 0 && at_name.st_dev == temp.st_dev &&
      at_name.st_ino == temp.st_ino) {
    ::renameat2(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str(),
                RENAME_EXCHANGE);
  }
  Discard();
  throw FileChangedError(path_);
}

// The target keeps its inode, and so its owner, mode, attributes and every
// name it has; only its bytes change. Nothing of it is touched before the
// new content is complete and synced in the temporary and the space it
// needs is reserved; from the first byte written on, the temporary is kept
// until the target holds all of it, so that a crash leaves the whole new
// content beside the file.
void Replacement::WriteIntoTarget() {
  struct stat now;
  struct stat temp;
  if (::fstat(target_fd_, &now) != 0 || ::fstat(temp_fd_, &temp) != 0) {
    Fail(errno);
  }
  CheckUnchanged(&now);
  const off_t size = temp.st_size;
  // The temporary's name must survive a crash, and from here on no
  // interrupt may take it or cut the writing short.
  SignalsHeld held;
  SyncFolder();
  ReleaseSlot(active_slot_);
  if (::fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS) Fail(error);
    // No reservation on this file system: the part beyond the old end is
    // written first, which takes the space without touching the old bytes.
    if (size > now.st_size) {
      if (int tail = CopyRange(temp_fd_, target_fd_, now.st_size, size)) {
        // Best effort: the copy's error is the one to report.
        if (::ftruncate(target_fd_, now.st_size) != 0) {
        }
        Fail(tail);
      }
    }
  }
  int error = CopyRange(temp_fd_, target_fd_, 0, std::min(size, now.st_size));
  if (error == 0 && size > now.st_size) {
    // Again where the reservation was made by fallocate; the same bytes
    // where the tail was written first.
    error = CopyRange(temp_fd_, target_fd_, now.st_size, size);
  }
  if (error == 0 && ::ftruncate(target_fd_, size) != 0) error = errno;
  if (error == 0 && ::fsync(target_fd_) != 0) error = errno;
  if (error != 0) {
    const std::string kept = folder_path_ + "/" + temp_name_;
    temp_name_.clear();  // kept on purpose
    throw FileError(ErrorNumberForErrno(error, path_), path_,
                    std::string(::strerror(error)) +
                        ".  The whole new content is kept in \"" + kept + "\"");
  }
  ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
  SyncFolder();
}

void Replacement::SyncFolder() {
  if (!folder_syncable_) return;
  if (::fsync(folder_fd_) != 0 && errno != EINVAL) {
    ThrowFileError(errno, path_);
  }
}

void Replacement::Discard() noexcept {
  if (!temp_name_.empty()) {
    ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
    temp_name_.clear();
  }
  ReleaseSlot(active_slot_);
  if (temp_fd_ >= 0) ::close(std::exchange(temp_fd_, -1));
}

void RemoveTemporariesOnInterrupt() {
  for (int signal_number : kCleanupSignals) {
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // nohup and the like
    struct sigaction cleanup {};
    cleanup.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&cleanup.sa_mask);
    for (int other : kCleanupSignals) sigaddset(&cleanup.sa_mask, other);
    cleanup.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &cleanup, nullptr);
  }
}

}  // namespace nimbrel
