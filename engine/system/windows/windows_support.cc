// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/windows/windows_support.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "engine/system/windows/wide_path.h"

namespace nimbrel {

// Joins Win32 errors and handles to the C run-time's errno and descriptors, and keeps a lock file
// for each folder descriptor that asks for one. ErrnoFor is the common translation, with EIO for
// codes it does not list. FolderLockFile stores its handle in a mutex-guarded HandleTable under
// the descriptor's number, and CloseFolderLockFile takes it out. That must happen before the
// number is reused, or a new folder would get the old one's lock file.
int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    // Another program holds the file open without sharing it with us.
    case ERROR_SHARING_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
      return EBUSY;
    case ERROR_LOCK_VIOLATION:
      return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NO_UNICODE_TRANSLATION:
      return EINVAL;
    case ERROR_NOT_READY:
      return ENXIO;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return ENOSYS;
    default:
      return EIO;
  }
}

// The handle is only lent: the descriptor still owns it, so callers must not close it.
HANDLE HandleOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) errno = EBADF;
  return handle;
}

// Takes over `handle` in either case: closing the descriptor closes it, and on failure it is
// closed here, so the caller must not. _O_BINARY keeps the run-time from translating line ends.
int DescriptorFor(HANDLE handle) {
  const int fd =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    // Keeps the reason for the failure from being overwritten by the clean-up.
    const int saved = errno;
    ::CloseHandle(handle);
    errno = saved;
  }
  return fd;
}

// The entry stays in the table, so the caller must not close what it gets; nullptr means no entry.
HANDLE HandleTable::Find(int key) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = handles_.find(key);
  return found == handles_.end() ? nullptr : found->second;
}

void HandleTable::Keep(int key, HANDLE handle) {
  const std::lock_guard<std::mutex> hold(mutex_);
  handles_[key] = handle;
}

// Looks up and erases under one lock, so of two callers with the same key only one gets the handle
// and the duty to close it; the other gets nullptr.
HANDLE HandleTable::Take(int key) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const auto found = handles_.find(key);
  if (found == handles_.end()) return nullptr;
  const HANDLE handle = found->second;
  handles_.erase(found);
  return handle;
}

std::wstring FinalNameOf(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        handle, name.data(), static_cast<DWORD>(name.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    // On success `length` leaves out the terminator and is below the size. Otherwise it is the
    // size needed, terminator included, and the loop asks again, as often as a rename makes the
    // name longer in between.
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(length);
  }
}

namespace {

// The lock files of folders, by the folder's descriptor.
HandleTable& LockFiles() {
  static HandleTable files;
  return files;
}

}  // namespace

HANDLE FolderLockFile(int fd, HANDLE folder) {
  // Later calls for the same descriptor get the same handle, so a lock taken on it can be released
  // through it.
  if (const HANDLE known = LockFiles().Find(fd)) return known;
  const std::wstring name = FinalNameOf(folder);
  if (name.empty()) return FailWithLastError(INVALID_HANDLE_VALUE);
  // OPEN_ALWAYS creates the file or opens the one already there, and full sharing lets other
  // programs open it too, so that all meet at the same file.
  const HANDLE file = ::CreateFileW(
      (name + L"\\.nimbrel-lock").c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return FailWithLastError(INVALID_HANDLE_VALUE);
  }
  LockFiles().Keep(fd, file);
  return file;
}

void CloseFolderLockFile(int fd) {
  // A folder that never had a lock file has no entry, and nothing happens. Closing the handle also
  // lets go of locks still held on it.
  if (const HANDLE file = LockFiles().Take(fd)) ::CloseHandle(file);
}

HANDLE OpenToLookAt(const std::string& path) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return INVALID_HANDLE_VALUE;
  // Access 0 asks for attributes and names only, so it succeeds even where another program denies
  // sharing for reading. The backup flag admits folders, and links are followed, which gives
  // RealPathOr the target's name. The caller closes the handle.
  const HANDLE handle = ::CreateFileW(
      wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) errno = ErrnoFor(::GetLastError());
  return handle;
}

}  // namespace nimbrel
