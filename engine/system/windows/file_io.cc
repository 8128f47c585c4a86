// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the system's own reads and writes on the handle behind each
// descriptor (no text mode, no 32-bit offsets); the writers' lock by
// LockFileEx; no read leases.
#include "engine/system/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "engine/system/windows/windows_support.h"

namespace nimbrel {

namespace {

// The most one call moves: the system counts in 32 bits.
DWORD Part(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// A read at the end of a pipe whose writer has gone is its end, as on
// POSIX; so is a read at or past a file's end through an offset.
bool IsEnd(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF;
}

ssize_t Read(int fd, void* data, std::size_t size, OVERLAPPED* at) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD got = 0;
  if (!::ReadFile(handle, data, Part(size), &got, at)) {
    const DWORD error = ::GetLastError();
    if (IsEnd(error)) return 0;
    errno = ErrnoFor(error);
    return -1;
  }
  return got;
}

// A console takes characters, not bytes: UTF-8 written to it as bytes
// would show in the console's code page. A character cut at the end of
// `data` is written as far as it goes, as the replacement character.
ssize_t WriteToConsole(HANDLE console, const void* data, std::size_t size) {
  const int length = static_cast<int>(Part(size));
  const auto* bytes = static_cast<const char*>(data);
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, bytes, length, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes, length, text.data(), wide);
  for (std::size_t at = 0; at < text.size();) {
    DWORD put = 0;
    if (!::WriteConsoleW(console, text.data() + at,
                         static_cast<DWORD>(text.size() - at), &put, nullptr)) {
      return FailWithLastError<ssize_t>(-1);
    }
    at += put;
  }
  return length;
}

ssize_t Write(int fd, const void* data, std::size_t size, OVERLAPPED* at) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD mode = 0;
  if (at == nullptr && ::GetConsoleMode(handle, &mode)) {
    return WriteToConsole(handle, data, size);
  }
  DWORD put = 0;
  if (!::WriteFile(handle, data, Part(size), &put, at)) {
    return FailWithLastError<ssize_t>(-1);
  }
  return put;
}

// A read or write at an offset moves a synchronous handle's place as well;
// the place is put back, as pread and pwrite never move it.
template <typename Call>
ssize_t KeepingPlace(int fd, Call call) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER place{};
  if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &place, FILE_CURRENT)) {
    return FailWithLastError<ssize_t>(-1);
  }
  const ssize_t result = call();
  const int saved = errno;
  ::SetFilePointerEx(handle, place, nullptr, FILE_BEGIN);
  errno = saved;
  return result;
}

// The writers' lock is a byte far past any file's end, so it keeps other
// writers of Nimbrel's out while every program still reads and writes
// the file's bytes as it would (a lock on them would be mandatory).
constexpr std::uint64_t kWritersLockByte = ~std::uint64_t{0} - 1;

}  // namespace

ssize_t ReadSome(int fd, void* data, std::size_t size) {
  return Read(fd, data, size, nullptr);
}

ssize_t ReadSomeAt(int fd, void* data, std::size_t size, off_t offset) {
  return KeepingPlace(fd, [&] {
    OVERLAPPED at = At(static_cast<std::uint64_t>(offset));
    return Read(fd, data, size, &at);
  });
}

ssize_t WriteSome(int fd, const void* data, std::size_t size) {
  return Write(fd, data, size, nullptr);
}

ssize_t WriteSomeAt(int fd, const void* data, std::size_t size, off_t offset) {
  return KeepingPlace(fd, [&] {
    OVERLAPPED at = At(static_cast<std::uint64_t>(offset));
    return Write(fd, data, size, &at);
  });
}

int SyncFile(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return ::FlushFileBuffers(handle) ? 0 : FailWithLastError(-1);
}

int TryLockExclusive(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    handle = FolderLockFile(fd, handle);
    if (handle == INVALID_HANDLE_VALUE) return -1;
  }
  OVERLAPPED at = At(kWritersLockByte);
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &at)) {
    return FailWithLastError(-1);
  }
  return 0;
}

// Windows has no read leases; the unchanged checks alone hold there, as
// they do on a file system that grants none.
bool AnnounceLeaseBreakBy(int, int) {
  errno = ENOSYS;
  return false;
}

int TryReadLease(int) {
  errno = ENOSYS;
  return -1;
}

bool ReadLeaseStands(int) { return false; }

void GiveUpLease(int) {}

}  // namespace nimbrel
