// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_open.h"

#include <fcntl.h>

namespace nimbrel {

FileHandle OpenPath(const std::string& path, OpenFor purpose) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (purpose) {
    case OpenFor::kReading:
      flags |= O_RDONLY;
      break;
    case OpenFor::kWriting:
      flags |= O_WRONLY;
      break;
    case OpenFor::kCreatingNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  return FileHandle(::open(path.c_str(), flags, 0666));
}

}  // namespace nimbrel
