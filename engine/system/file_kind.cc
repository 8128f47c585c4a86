// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_kind.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace nimbrel {

FileKind KindAt(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return FileKind::kMissing;
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
  if (S_ISFIFO(info.st_mode)) return FileKind::kFifo;
  return FileKind::kOther;
}

std::string RealPathOr(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? real : path;
}

}  // namespace nimbrel
