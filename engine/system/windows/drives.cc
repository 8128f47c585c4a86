// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the drive letters in use (GetLogicalDrives), each with its kind
// (GetDriveTypeW).
#include "engine/system/drives.h"

#include <windows.h>

namespace nimbrel {

namespace {

// Turns the system's bit mask of drive letters into a list in letter order, asking for each root's
// type and mapping that to a DriveKind.
DriveKind KindOf(UINT type) {
  switch (type) {
    case DRIVE_FIXED:
      return DriveKind::kFixed;
    case DRIVE_REMOVABLE:
      return DriveKind::kRemovable;
    case DRIVE_REMOTE:
      return DriveKind::kNetwork;
    case DRIVE_CDROM:
      return DriveKind::kOptical;
    case DRIVE_RAMDISK:
      return DriveKind::kMemory;
    default:
      return DriveKind::kOther;
  }
}

}  // namespace

std::vector<Drive> ListDrives() {
  std::vector<Drive> drives;
  // The mask is 0 when the call fails, which gives an empty list.
  const DWORD letters = ::GetLogicalDrives();
  for (int k = 0; k < 26; ++k) {
    if ((letters >> k & 1) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + k), L':', L'\\', 0};
    drives.push_back({std::string{static_cast<char>('A' + k), ':', '\\'},
                      KindOf(::GetDriveTypeW(root))});
  }
  return drives;
}

}  // namespace nimbrel
