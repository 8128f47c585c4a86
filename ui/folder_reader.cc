// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/folder_reader.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/lines/file_error.h"
#include "ui/native_path.h"

namespace nimbrel {

namespace fs = std::filesystem;

#if !defined(_WIN32)
namespace {

// Opens `folder`, whose name is too long for the system to take whole, one
// name at a time from the root down; -1 with errno set when a step fails.
int OpenFolderStepwise(const std::string& folder) {
  const fs::path path(folder);
  int dir =
      ::open(path.root_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const fs::path& part : path.relative_path()) {
    if (dir < 0) break;
    if (part.empty()) continue;
    const int next =
        ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    ::close(dir);
    errno = saved;
    dir = next;
  }
  return dir;
}

// Lists a folder through its descriptor, which it closes.
std::vector<FolderEntry> ReadOpenFolder(int fd, const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (dir == nullptr) {
    const int saved = errno;
    ::close(fd);
    ThrowFileError(saved, folder);
  }
  std::vector<FolderEntry> entries;
  errno = 0;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    // Links are followed, as the user sees them; an entry that cannot be
    // inspected is neither file nor folder.
    struct stat info {};
    FolderEntry entry;
    entry.name = name;
    if (::fstatat(::dirfd(dir.get()), item->d_name, &info, 0) == 0) {
      entry.is_folder = S_ISDIR(info.st_mode);
      entry.is_file = S_ISREG(info.st_mode);
    }
    entries.push_back(std::move(entry));
    errno = 0;
  }
  if (errno != 0) ThrowFileError(errno, folder);
  return entries;
}

}  // namespace
#endif

std::vector<FolderEntry> SystemFolderReader::Read(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator it(NativePath(folder), error);
#if !defined(_WIN32)
  if (error.value() == ENAMETOOLONG) {
    // A folder deeper than the system's longest name is still listed.
    const int fd = OpenFolderStepwise(folder);
    if (fd < 0) ThrowFileError(errno, folder);
    return ReadOpenFolder(fd, folder);
  }
#endif
  if (error) ThrowFileError(error.value(), folder);
  std::vector<FolderEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // The entry's type comes with the folder listing; only links (and file
    // systems that give no type) cost a look at the file itself. Links are
    // followed, as the user sees them; an entry that vanishes or cannot be
    // inspected meanwhile is neither file nor folder and is not listed.
    std::error_code ignored;
    FolderEntry entry;
    entry.name = PathName(it->path().filename());
    entry.is_folder = it->is_directory(ignored);
    entry.is_file = !entry.is_folder && it->is_regular_file(ignored);
    entries.push_back(std::move(entry));
  }
  if (error) ThrowFileError(error.value(), folder);
  return entries;
}

bool IsHiddenName(const std::string& name) {
  return !name.empty() && name.front() == '.';
}

}  // namespace nimbrel
