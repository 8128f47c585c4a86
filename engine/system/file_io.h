// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

// Reading, writing, syncing, locking and leasing an open file: each call
// made again where a signal interrupted it before it did anything, so no
// caller sees EINTR. Failures are -1 or false with errno set, as the
// system's own calls report them.

namespace nimbrel {

// One read of up to `size` bytes: the count read (0 at the end), or -1.
ssize_t ReadSome(int fd, void* data, std::size_t size);

// One read of up to `size` bytes at `offset`, the file's place unmoved.
ssize_t ReadSomeAt(int fd, void* data, std::size_t size, off_t offset);

// Reads at `offset` until `size` bytes are read or the file ends: the
// count read, or -1.
ssize_t ReadFullAt(int fd, void* data, std::size_t size, off_t offset);

// One write of up to `size` bytes: the count written, or -1.
ssize_t WriteSome(int fd, const void* data, std::size_t size);

// Writes all of `bytes`, in as many writes as the system takes, calling
// `after_each(count)` after each that wrote `count` bytes; false on a
// failure, with errno as the write left it.
template <typename AfterEach>
bool WriteAll(int fd, std::string_view bytes, AfterEach&& after_each) {
  while (!bytes.empty()) {
    const ssize_t put = WriteSome(fd, bytes.data(), bytes.size());
    if (put < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
    after_each(static_cast<std::size_t>(put));
  }
  return true;
}

// One write of up to `size` bytes at `offset`, the file's place unmoved:
// the count written, or -1.
ssize_t WriteSomeAt(int fd, const void* data, std::size_t size, off_t offset);

// Writes all of `bytes`; false on a failure, with errno set.
bool WriteAll(int fd, std::string_view bytes);

// Writes all of `size` bytes at `offset`; false on a failure, errno set.
bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset);

// Makes what was written to the file durable (fsync): 0, or -1. A
// network or FUSE file system may be interrupted before it synced
// anything, so nothing is lost by syncing again.
int SyncFile(int fd);

// Takes the exclusive lock of Nimbrel's writers on the file without
// waiting (flock): 0, or -1 (EWOULDBLOCK while another holds it).
int TryLockExclusive(int fd);

// Read leases on a file open for reading only, which the system breaks
// when another program opens the file for writing or truncates it
// (F_SETLEASE on Linux). The break is announced by `signal`; true when
// the system will.
bool AnnounceLeaseBreakBy(int fd, int signal);
// Takes a read lease: 0, or -1 (EAGAIN while the file is open for
// writing somewhere).
int TryReadLease(int fd);
// True while the read lease stands, unbroken.
bool ReadLeaseStands(int fd);
// Gives the lease up.
void GiveUpLease(int fd);

}  // namespace nimbrel
