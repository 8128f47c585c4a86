// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace nimbrel {

int ReplaceWithTemporary(const std::string& temporary,
                         const std::string& target) {
  if (::access(target.c_str(), F_OK) != 0 && errno == ENOENT) {
    // A new name is taken only while it is free.
    return ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                       RENAME_NOREPLACE) == 0
               ? 0
               : errno;
  }
  return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace nimbrel
