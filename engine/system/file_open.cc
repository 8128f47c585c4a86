// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_open.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

// Opens, makes and removes files by path. A purpose becomes a set of open flags, O_CLOEXEC always
// among them, so that no descriptor passes to a program started.
FileHandle OpenPath(const std::string& path, OpenFor purpose) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (purpose) {
    case OpenFor::kReading:
      flags |= O_RDONLY;
      break;
    case OpenFor::kReadingWithoutWaiting:
      flags |= O_RDONLY | O_NONBLOCK;
      break;
    case OpenFor::kWriting:
      flags |= O_WRONLY;
      break;
    case OpenFor::kCreatingNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case OpenFor::kReadingNoLink:
      // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a symbolic
      // link.
      flags |= O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
      break;
    case OpenFor::kFolder:
      flags |= O_RDONLY | O_DIRECTORY;
      break;
    case OpenFor::kWritingEmptied:
      flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK;
      break;
  }
  // The mode counts only where O_CREAT is set, and the umask is taken from it: 0666 under 022
  // gives 0644.
  return FileHandle(::open(path.c_str(), flags, 0666));
}

int MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

FileHandle OpenAnonymousFile(std::string& folder) {
  const char* tmpdir = ::getenv("TMPDIR");
  // A TMPDIR that is unset or not absolute becomes an empty entry, which the loop skips.
  const std::string folders[] = {
      tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "", "/var/tmp", "/tmp"};
  int error = ENOENT;
  for (const std::string& candidate : folders) {
    if (candidate.empty()) continue;
    folder = candidate;
    // O_TMPFILE makes a file with no name in the folder; a file system without support for it
    // fails here, and the next folder is tried.
    FileHandle file(
        ::open(candidate.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.is_open()) return file;
    error = errno;
  }
  errno = error;
  return FileHandle();
}

}  // namespace nimbrel
