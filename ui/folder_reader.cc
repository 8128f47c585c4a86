#include "ui/folder_reader.h"

#include <filesystem>
#include <system_error>

#include "engine/file_error.h"

namespace nimbrel {

namespace fs = std::filesystem;

std::vector<FolderEntry> SystemFolderReader::Read(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator it(fs::path(folder), error);
  if (error) ThrowFileError(error.value(), folder);
  std::vector<FolderEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // Entries that vanish or cannot be inspected while the folder is read
    // are simply not listed; follows links, as the user sees them.
    std::error_code ignored;
    fs::file_status status = it->status(ignored);
    FolderEntry entry;
    entry.name = it->path().filename().string();
    entry.is_folder = fs::is_directory(status);
    entry.is_file = fs::is_regular_file(status);
    entries.push_back(std::move(entry));
  }
  if (error) ThrowFileError(error.value(), folder);
  return entries;
}

bool IsHiddenName(const std::string& name) {
  return !name.empty() && name.front() == '.';
}

}  // namespace nimbrel
