// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: ReplaceFileW, which keeps the target's security, attributes,
// streams and creation time; the target's DACL is given to the temporary
// first, so a file system or a system that replaces by a move keeps it too.
#include "engine/system/replace_file.h"

#include <windows.h>

#include <cerrno>
#include <vector>

#include "engine/system/windows/wide_path.h"
#include "engine/system/windows/windows_support.h"

namespace nimbrel {

namespace {

// Gives `to` the DACL of `from` as it stands, with its inheritance (a
// DACL protected from its folder's stays so; inherited entries keep their
// mark). By the file's security descriptor: Wine applies that, and returns
// success from SetNamedSecurityInfoW without applying it.
DWORD CopyDacl(const std::wstring& from, const std::wstring& to) {
  DWORD size = 0;
  ::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0,
                     &size);
  if (size == 0) return ::GetLastError();
  std::vector<unsigned char> descriptor(size);
  if (!::GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION,
                          descriptor.data(), size, &size) ||
      !::SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION,
                          descriptor.data())) {
    return ::GetLastError();
  }
  return ERROR_SUCCESS;
}

// A file system with no ReplaceFileW (some network shares, FAT's older
// drivers) says so by these.
bool CannotReplace(DWORD error) {
  return error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION;
}

// `path` made absolute: Wine's ReplaceFileW looks for its own temporary in
// the target's folder, and of a bare name ("tags.txt") it finds none.
std::wstring Absolute(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length =
      ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

}  // namespace

int ReplaceWithTemporary(const std::string& temporary,
                         const std::string& target) {
  const std::optional<std::wstring> from = WidePath(temporary);
  const std::optional<std::wstring> to = WidePath(target);
  if (!from || !to) return EINVAL;
  if (::GetFileAttributesW(to->c_str()) == INVALID_FILE_ATTRIBUTES &&
      ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    // A new name is taken only while it is free.
    return ::MoveFileExW(from->c_str(), to->c_str(), MOVEFILE_WRITE_THROUGH)
               ? 0
               : ErrnoFor(::GetLastError());
  }
  const DWORD copied = CopyDacl(*to, *from);
  // A file system without access control lists keeps none to lose.
  if (copied != ERROR_SUCCESS && copied != ERROR_NOT_SUPPORTED &&
      copied != ERROR_INVALID_FUNCTION) {
    return ErrnoFor(copied);
  }
  if (::ReplaceFileW(Absolute(*to).c_str(), Absolute(*from).c_str(), nullptr,
                     REPLACEFILE_WRITE_THROUGH, nullptr, nullptr)) {
    return 0;
  }
  const DWORD error = ::GetLastError();
  // A move over the target where the file system cannot replace; and where
  // ReplaceFileW removed the target but could not give the temporary its
  // name (without a backup name that is where it leaves them), so the
  // finished content takes the name at once rather than nothing holding
  // it.
  if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && !CannotReplace(error)) {
    return ErrnoFor(error);
  }
  return ::MoveFileExW(from->c_str(), to->c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : ErrnoFor(::GetLastError());
}

}  // namespace nimbrel
