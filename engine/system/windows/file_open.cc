// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: CreateFileW on the wide path (long paths too), shared for every
// use.
#include "engine/system/file_open.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "engine/system/entropy.h"
#include "engine/system/windows/wide_path.h"
#include "engine/system/windows/windows_support.h"

namespace nimbrel {

// Opens, creates and removes files and folders by UTF-8 path, and makes temporary files that
// vanish on close. The openers pass the Win32 handle to DescriptorFor, which takes it over, so the
// FileHandle they return holds a C run-time descriptor. MakeFolder and RemoveFile instead return
// the error number itself, 0 for success.
FileHandle OpenPath(const std::string& path, OpenFor purpose) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return FileHandle();
  // An open of a file never waits on Windows.
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (purpose) {
    case OpenFor::kReading:
    case OpenFor::kReadingWithoutWaiting:
      break;
    case OpenFor::kWriting:
      access = GENERIC_WRITE;
      break;
    case OpenFor::kCreatingNew:
      access = GENERIC_WRITE;
      // Fails when the name exists, as one step with the creation, so two programs cannot both
      // create it; ErrnoFor gives EEXIST.
      disposition = CREATE_NEW;
      break;
    case OpenFor::kReadingNoLink:
      // Opens a link itself, not its target; KindOf then sees the reparse attribute and answers
      // kOther.
      flags |= FILE_FLAG_OPEN_REPARSE_POINT;
      break;
    case OpenFor::kFolder:
      // CreateFileW opens a folder only with this flag.
      flags |= FILE_FLAG_BACKUP_SEMANTICS;
      break;
    case OpenFor::kWritingEmptied:
      access = GENERIC_WRITE;
      // Empties an existing file or creates a missing one, unlike kWriting, which needs the file
      // to exist and keeps its content.
      disposition = CREATE_ALWAYS;
      break;
  }
  const HANDLE handle =
      ::CreateFileW(wide->c_str(), access,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError(FileHandle());
  // The backup flag opens ordinary files as well, so the handle itself is asked whether it is a
  // folder.
  if (purpose == OpenFor::kFolder) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::CloseHandle(handle);
      errno = ENOTDIR;
      return FileHandle();
    }
  }
  return FileHandle(DescriptorFor(handle));
}

int MakeFolder(const std::string& path) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return EINVAL;
  return ::CreateDirectoryW(wide->c_str(), nullptr)
             ? 0
             : ErrnoFor(::GetLastError());
}

int RemoveFile(const std::string& path) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return EINVAL;
  return ::DeleteFileW(wide->c_str()) ? 0 : ErrnoFor(::GetLastError());
}

FileHandle OpenAnonymousFile(std::string& folder) {
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
  // On success the length leaves out the terminator, so it is at most MAX_PATH; a larger value is
  // the room needed, and the buffer was not filled.
  if (length == 0 || length > MAX_PATH) return FailWithLastError(FileHandle());
  // Set before the first attempt, so the caller can name the folder even when no file could be
  // made in it.
  folder = Narrow(std::wstring_view(temporary, length));
  std::uint64_t suffix = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!FillFromEntropy(&suffix, sizeof suffix)) return FileHandle();
    const std::wstring name = std::wstring(temporary, length) + L"nimbrel-" +
                              std::to_wstring(suffix) + L".tmp";
    // Deleted by the system when the handle closes, however the program
    // ends; shared with nobody.
    const HANDLE handle = ::CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return FileHandle(DescriptorFor(handle));
    // Only a name already taken is worth another random suffix; any other error would most likely
    // repeat, so it is returned at once. After 100 taken names the result is EEXIST.
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      return FailWithLastError(FileHandle());
    }
  }
  errno = EEXIST;
  return FileHandle();
}

}  // namespace nimbrel
