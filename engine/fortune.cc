#include "engine/fortune.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "engine/file_error.h"

namespace nimbrel {

bool IsEntrySeparator(std::string_view line) { return line == "%"; }

bool FortuneEntries::AddLine(std::string_view line) {
  if (IsEntrySeparator(line)) return Complete();
  if (pending_lines_) pending_ += '\n';
  pending_.append(line);
  pending_lines_ = true;
  pending_text_ = pending_text_ || !line.empty();
  return false;
}

bool FortuneEntries::Finish() { return Complete(); }

bool FortuneEntries::Complete() {
  const bool entry = pending_text_;
  if (entry) entry_.swap(pending_);
  pending_.clear();
  pending_lines_ = false;
  pending_text_ = false;
  return entry;
}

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
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) ThrowFileError(errno, folder);
      break;
    }
    const std::string_view name = item->d_name;
    if (name.starts_with('.') || name.ends_with(".dat")) continue;
    const std::string path = prefix + std::string(name);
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
