// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a descriptor of the C run-time, which owns the system's handle
// and closes it with itself.
#include "engine/system/file_handle.h"

#include <errno.h>
#include <io.h>

#include "engine/system/windows/windows_support.h"

namespace nimbrel {

void FileHandle::Reset(int fd) {
  const int held = std::exchange(fd_, fd);
  if (held < 0) return;
  const int saved = errno;
  CloseFolderLockFile(held);
  ::_close(held);
  errno = saved;
}

FileHandle FileHandle::Duplicate(int fd) { return FileHandle(::_dup(fd)); }

int FileHandle::Close() {
  const int held = Release();
  if (held < 0) return 0;
  CloseFolderLockFile(held);
  if (::_close(held) == 0) return 0;
  return errno;
}

}  // namespace nimbrel
