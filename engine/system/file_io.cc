// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nimbrel {

namespace {

// Makes `call` again while a signal interrupts it.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    // errno is read only after a negative result, since a call that succeeds may leave an older
    // EINTR in it.
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

ssize_t ReadSome(int fd, void* data, std::size_t size) {
  return Uninterrupted([&] { return ::read(fd, data, size); });
}

ssize_t ReadSomeAt(int fd, void* data, std::size_t size, off_t offset) {
  return Uninterrupted([&] { return ::pread(fd, data, size, offset); });
}

ssize_t WriteSome(int fd, const void* data, std::size_t size) {
  return Uninterrupted([&] { return ::write(fd, data, size); });
}

ssize_t WriteSomeAt(int fd, const void* data, std::size_t size, off_t offset) {
  return Uninterrupted([&] { return ::pwrite(fd, data, size, offset); });
}

int SyncFile(int fd) {
  return Uninterrupted([&] { return ::fsync(fd); });
}

int TryLockExclusive(int fd) {
  // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK, which is not EINTR, so the
  // call is not repeated.
  return Uninterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}

bool AnnounceLeaseBreakBy(int fd, int signal) {
  return ::fcntl(fd, F_SETSIG, signal) == 0;
}

int TryReadLease(int fd) { return ::fcntl(fd, F_SETLEASE, F_RDLCK); }

// Once another program's open for writing starts a break, F_GETLEASE reports the type the lease
// must come down to, F_UNLCK, so this turns false before the lease is given up.
bool ReadLeaseStands(int fd) { return ::fcntl(fd, F_GETLEASE) == F_RDLCK; }

void GiveUpLease(int fd) { ::fcntl(fd, F_SETLEASE, F_UNLCK); }

}  // namespace nimbrel
