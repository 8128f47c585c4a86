// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/default_collection.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/collection/fortune.h"
#include "engine/lines/file_error.h"
#include "engine/system/user_folders.h"

namespace nimbrel {

// Settles which files a command uses when the user names none. The collection's folder comes
// first, and its text files are listed from disk on each call; failing those, DefaultDrawFiles
// takes the first fortune folder that holds databases. An empty folder name and an unreadable
// folder both count as holding nothing, so neither stops the search.
std::string CollectionFolder() {
  const std::string data = UserDataFolder();
  return data.empty() ? data : data + "/nimbrel";
}

std::vector<std::string> CollectionFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  std::error_code error;
  // A missing folder sets `error` and the loop never runs. A failed type check below skips just
  // that item, since a successful increment clears `error` again.
  for (std::filesystem::directory_iterator item(folder, error), end;
       !error && item != end; item.increment(error)) {
    const std::string name = item->path().filename().string();
    if (name.starts_with('.') || !name.ends_with(".txt")) continue;
    // A link to a taglines file is one; a folder named *.txt is not.
    if (item->is_regular_file(error)) files.push_back(folder + "/" + name);
  }
  // Directory iteration has no set order.
  std::sort(files.begin(), files.end());
  return files;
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

namespace {

bool HoldsDatabases(const std::string& folder) {
  if (folder.empty() || !IsFolder(folder)) return false;
  try {
    return !FortuneFiles(folder).empty();
  } catch (const FileError&) {
    // A folder that fails to list is passed over, so the next candidate still gets its turn.
    return false;
  }
}

}  // namespace

DefaultDraw DefaultDrawFiles(const std::string& folder,
                             const std::vector<std::string>& fortune_folders,
                             bool databases) {
  DefaultDraw draw;
  if (!databases) {
    draw.files = CollectionFiles(folder);
    if (!draw.files.empty()) return draw;
  }
  std::vector<std::string> candidates = fortune_folders;
  // An empty `folder` may go in here, as HoldsDatabases turns it down.
  if (databases) candidates.insert(candidates.begin(), folder);
  for (const std::string& candidate : candidates) {
    if (!HoldsDatabases(candidate)) continue;
    // The folder itself is handed on, not the databases in it.
    draw.files = {candidate};
    draw.fortune = true;
    return draw;
  }
  return draw;
}

}  // namespace nimbrel
