// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_handle.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace nimbrel {

void FileHandle::Reset(int fd) {
  const int held = std::exchange(fd_, fd);
  if (held < 0) return;
  // Closed on the way out of a scope: the error being reported, if any,
  // is the one that led out.
  const int saved = errno;
  ::close(held);
  errno = saved;
}

FileHandle FileHandle::Duplicate(int fd) {
  return FileHandle(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

int FileHandle::Close() {
  const int held = Release();
  if (held < 0 || ::close(held) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace nimbrel
