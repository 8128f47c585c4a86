// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

// What kind of volume a drive is.
enum class DriveKind {
  kFixed,
  kRemovable,
  kNetwork,
  kOptical,
  kMemory,
  kOther
};

// One drive of the drive list: where its files start ("C:\" on Windows, a
// mount point elsewhere) and its kind.
struct Drive {
  std::string root;
  DriveKind kind = DriveKind::kOther;
};

// The drives, in the system's order: on Windows every drive letter in use
// (A: to Z:, network drives among them); elsewhere the root and then the
// volumes mounted from a device or a network share.
std::vector<Drive> ListDrives();

}  // namespace nimbrel
