// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the volume's serial number and the file's id (the 128-bit id
// where the file system has one, as ReFS does, else the 64-bit index), the
// size, and the last write and change times (100 ns steps).
#include "engine/system/file_identity.h"

#include <windows.h>

#include "engine/system/windows/windows_support.h"

namespace nimbrel {

namespace {

std::int64_t Nanoseconds(LARGE_INTEGER time) {
  return static_cast<std::int64_t>(time.QuadPart) * 100;
}

bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &times,
                                      sizeof times)) {
    return FailWithLastError(false);
  }
  FileIdentity found;
  found.volume = info.dwVolumeSerialNumber;
  found.id_low = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 |
                 info.nFileIndexLow;
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    found.volume = id.VolumeSerialNumber;
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.FileId.Identifier);
    memcpy(halves, id.FileId.Identifier, sizeof halves);
    found.id_low = halves[0];
    found.id_high = halves[1];
  }
  found.size =
      static_cast<std::int64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  found.modified_ns = Nanoseconds(times.LastWriteTime);
  found.changed_ns = Nanoseconds(times.ChangeTime);
  *identity = found;
  return true;
}

}  // namespace

bool IdentityOf(int fd, FileIdentity* identity) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  return IdentityOfHandle(handle, identity);
}

bool IdentityAt(const std::string& path, FileIdentity* identity) {
  const HANDLE handle = OpenToLookAt(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool found = IdentityOfHandle(handle, identity);
  const int saved = errno;
  ::CloseHandle(handle);
  errno = saved;
  return found;
}

}  // namespace nimbrel
