// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_kind.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

namespace nimbrel {

namespace {

// Sorts files by the mode stat or fstat reports, lists a folder's names and resolves paths. Where
// the system gives no answer, the kind is kMissing and the path comes back as given.
FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  return FileKind::kOther;
}

struct FolderCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

FileKind KindAt(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return FileKind::kMissing;
  return KindOfMode(info.st_mode);
}

FileKind KindOf(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return FileKind::kMissing;
  return KindOfMode(info.st_mode);
}

bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.c_str()));
  if (!dir) return false;
  for (;;) {
    // readdir returns null both at the end and on a failure, and leaves errno alone at the end, so
    // it must be zero before each call for the test below to tell them apart.
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    // After a failure, the names read so far stay in `names`.
    if (item == nullptr) return errno == 0;
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
}

std::string RealPathOr(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? real : path;
}

}  // namespace nimbrel
