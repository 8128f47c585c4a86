// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/folder_reader.h"

#include <filesystem>
#include <system_error>

#include "engine/lines/file_error.h"

namespace nimbrel {

namespace fs = std::filesystem;

std::vector<FolderEntry> SystemFolderReader::Read(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator it(fs::path(folder), error);
  if (error) ThrowFileError(error.value(), folder);
  std::vector<FolderEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // The entry's type comes with the folder listing; only links (and file
    // systems that give no type) cost a look at the file itself. Links are
    // followed, as the user sees them; an entry that vanishes or cannot be
    // inspected meanwhile is neither file nor folder and is not listed.
    std::error_code ignored;
    FolderEntry entry;
    entry.name = it->path().filename().string();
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
