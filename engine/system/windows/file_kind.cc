// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a path's attributes (GetFileAttributesW), a named pipe as the
// FIFO, and the final name of an open handle (GetFinalPathNameByHandleW).
#include "engine/system/file_kind.h"

#include <windows.h>

#include <optional>

#include "engine/system/windows/wide_path.h"
#include "engine/system/windows/windows_support.h"

namespace nimbrel {

// Classifies paths and open descriptors, lists a folder's names, and resolves a path to its final
// name. Paths enter through WidePath and names leave through Narrow, so callers deal only in
// UTF-8. KindAt asks by name and does not follow a link, while KindOf asks the handle behind a
// descriptor. A failed query ends as kMissing, false or the path unchanged.
FileKind KindAt(const std::string& path) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return FileKind::kMissing;
  if (wide->starts_with(L"\\\\.\\pipe\\")) {
    // A timeout of 0 means the wait the pipe's server set as its default, not no wait.
    // ERROR_SEM_TIMEOUT still proves the pipe exists: its instances were merely busy.
    return ::WaitNamedPipeW(wide->c_str(), 0) ||
                   ::GetLastError() == ERROR_SEM_TIMEOUT
               ? FileKind::kFifo
               : FileKind::kMissing;
  }
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::kOther;
  return FileKind::kRegular;
}

FileKind KindOf(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kMissing;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      return FileKind::kFifo;
    case FILE_TYPE_DISK: {
      FILE_BASIC_INFO basic{};
      if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                          sizeof basic)) {
        return FileKind::kMissing;
      }
      // Tested before the folder bit, since a link to a folder carries both attributes.
      if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return FileKind::kOther;  // a link opened itself
      }
      return basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY
                 ? FileKind::kFolder
                 : FileKind::kRegular;
    }
    default:
      return FileKind::kOther;
  }
}

// Appends to `names` without clearing it; when the listing breaks off midway, the names found so
// far stay in it.
bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  const std::optional<std::wstring> wide = WidePath(folder + "/*");
  if (!wide) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(wide->c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty drive's root holds not even "." and "..".
    return ::GetLastError() == ERROR_FILE_NOT_FOUND || FailWithLastError(false);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(Narrow(name));
  } while (::FindNextFileW(search, &found));
  // Read before FindClose, which may overwrite it. The loop ends on failure too, so only
  // ERROR_NO_MORE_FILES means a whole listing.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  errno = ErrnoFor(error);
  return false;
}

std::string RealPathOr(const std::string& path) {
  const HANDLE handle = OpenToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) return path;
  std::wstring final = FinalNameOf(handle);
  ::CloseHandle(handle);
  if (final.empty()) return path;
  // The "\\?\" form the call gives, as a user writes the name.
  if (final.starts_with(L"\\\\?\\UNC\\")) {
    // "\\?\UNC\server\share" loses its 8-character prefix and becomes "\\server\share". The
    // shorter prefix matches this form too, so it is tested second.
    final = L"\\\\" + final.substr(8);
  } else if (final.starts_with(L"\\\\?\\")) {
    final.erase(0, 4);
  }
  return Narrow(final);
}

}  // namespace nimbrel
