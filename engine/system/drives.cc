// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/drives.h"

#include <mntent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string_view>

namespace nimbrel {

namespace {

// Builds the drive list from the process's own mount table. The root is put first without being
// looked up; after it come the mount points that are folders and are either of a network type or
// mounted from a source under /dev/.
bool IsNetworkType(std::string_view type) {
  return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" ||
         type == "fuse.sshfs";
}

}  // namespace

std::vector<Drive> ListDrives() {
  std::vector<Drive> drives{{"/", DriveKind::kFixed}};
  FILE* mounts = ::setmntent("/proc/self/mounts", "re");
  if (mounts == nullptr) return drives;
  while (const mntent* entry = ::getmntent(mounts)) {
    const std::string_view root = entry->mnt_dir;
    // A file mounted over a file (a container's /etc/hosts) is no drive.
    struct stat info {};
    // The root is in the list already. A mount point that stat cannot reach is left out without an
    // error.
    if (root == "/" || ::stat(entry->mnt_dir, &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      continue;
    }
    // A mount that passes neither test, such as proc or tmpfs, is left out.
    if (IsNetworkType(entry->mnt_type)) {
      drives.push_back({entry->mnt_dir, DriveKind::kNetwork});
    } else if (std::string_view(entry->mnt_fsname).starts_with("/dev/")) {
      drives.push_back({entry->mnt_dir, DriveKind::kFixed});
    }
  }
  ::endmntent(mounts);
  return drives;
}

}  // namespace nimbrel
