// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/fortune.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "engine/file_error.h"

namespace nimbrel {

// Finds a folder's fortune databases by pairing each text file with its index: names are gathered
// from the directory, checked with stat, sorted, and then joined to the folder. The separator and
// folder tests stand on their own.
bool IsEntrySeparator(std::string_view line) { return line == "%"; }

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> FortuneFiles(const std::string& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) ThrowFileError(errno, folder);
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure, and sets errno only on failure; a stat
    // in the round before may have left it set.
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) ThrowFileError(errno, folder);
      break;
    }
    const std::string_view name = item->d_name;
    if (name.starts_with('.') || name.ends_with(".dat")) continue;
    const std::string path = prefix + std::string(name);
    // "art" is listed only when "art.dat" is a regular file too; links are followed for both.
    if (IsRegularFile(path) && IsRegularFile(path + ".dat")) {
      names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

}  // namespace nimbrel
