// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/default_collection.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "engine/collection/fortune.h"
#include "engine/lines/file_error.h"

namespace nimbrel {

namespace {

bool IsRegular(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string CollectionFolder() {
  // As the XDG base directories have it: a relative XDG_DATA_HOME is
  // ignored.
  const char* data = ::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/nimbrel";
  const char* home = ::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.local/share/nimbrel";
  }
  return {};
}

std::vector<std::string> CollectionFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return names;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view name = item->d_name;
    if (name.starts_with('.') || !name.ends_with(".txt")) continue;
    if (IsRegular(folder + "/" + std::string(name))) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = folder + "/" + name;
  return names;
}

std::string CollectionTaglinesFile(const std::string& folder) {
  return folder + "/taglines.txt";
}

const std::vector<std::string>& SystemFortuneFolders() {
  static const std::vector<std::string> folders = {
      "/usr/share/games/fortunes", "/usr/share/fortune", "/usr/share/fortunes",
      "/usr/local/share/games/fortunes"};
  return folders;
}

DefaultDraw DefaultDrawFiles(const std::string& folder,
                             const std::vector<std::string>& fortune_folders) {
  DefaultDraw draw;
  draw.files = CollectionFiles(folder);
  if (!draw.files.empty()) return draw;
  for (const std::string& system : fortune_folders) {
    if (!IsFolder(system)) continue;
    try {
      if (FortuneFiles(system).empty()) continue;
    } catch (const FileError&) {
      continue;
    }
    draw.files = {system};
    draw.fortune = true;
    return draw;
  }
  return draw;
}

}  // namespace nimbrel
