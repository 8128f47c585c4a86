// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Windows side's own helpers, for the room's Windows sources and their
// tests only.

#include <windows.h>

#include <map>
#include <mutex>
#include <string>

namespace nimbrel {

// The errno value that says what the Windows error `error` says, so the
// room reports its failures as its POSIX side does.
int ErrnoFor(DWORD error);

// Sets errno from GetLastError(); returns `failed` for the caller to return.
template <typename T>
T FailWithLastError(T failed) {
  errno = ErrnoFor(::GetLastError());
  return failed;
}

// The system's handle behind the descriptor `fd`, or INVALID_HANDLE_VALUE
// with errno EBADF.
HANDLE HandleOf(int fd);

// A descriptor for `handle`, which it then owns, or -1 (and the handle
// closed) with errno set.
int DescriptorFor(HANDLE handle);

// A handle on the file or folder `path` (UTF-8) names, a link followed,
// that reads nothing (so it waits on no pipe): for its identity and its
// final name. INVALID_HANDLE_VALUE with errno set when there is none.
HANDLE OpenToLookAt(const std::string& path);

// Handles kept by a number (a child's process id, a folder's descriptor)
// until they are taken, under a lock of their own.
class HandleTable {
 public:
  // The handle kept for `key`, or nullptr.
  HANDLE Find(int key);
  // Keeps `handle` for `key`.
  void Keep(int key, HANDLE handle);
  // The handle kept for `key`, no longer kept, or nullptr.
  HANDLE Take(int key);

 private:
  std::mutex mutex_;
  std::map<int, HANDLE> handles_;
};

// The name of the open file or folder `handle`, as the system resolved it
// (a "\\?\" path); empty when the system cannot say.
std::wstring FinalNameOf(HANDLE handle);

// Windows locks no folder: the writers' lock of a folder open as `fd` is
// taken on a file in it, ".nimbrel-lock", open as long as `fd` is. Its
// handle, made on the first call; INVALID_HANDLE_VALUE with errno set.
HANDLE FolderLockFile(int fd, HANDLE folder);
// Closes the lock file of `fd`, if it has one, as `fd` closes.
void CloseFolderLockFile(int fd);

}  // namespace nimbrel
