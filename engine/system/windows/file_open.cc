// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: CreateFileW on the wide path (long paths too), shared for every
// use.
#include "engine/system/file_open.h"

#include <windows.h>

#include "engine/system/windows/wide_path.h"
#include "engine/system/windows/windows_error.h"

namespace nimbrel {

FileHandle OpenPath(const std::string& path, OpenFor purpose) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return FileHandle();
  const DWORD access =
      purpose == OpenFor::kReading ? GENERIC_READ : GENERIC_WRITE;
  const DWORD disposition =
      purpose == OpenFor::kCreatingNew ? CREATE_NEW : OPEN_EXISTING;
  const HANDLE handle =
      ::CreateFileW(wide->c_str(), access,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError(FileHandle());
  return FileHandle(DescriptorFor(handle));
}

}  // namespace nimbrel
