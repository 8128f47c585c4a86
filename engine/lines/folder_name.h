// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nimbrel {

// A path cut at its last "/": the folder that holds the name, "." for a
// name without a folder and "/" for a name in the root, and the name.
struct FolderAndName {
  std::string folder;
  std::string name;
};

inline FolderAndName SplitFolderName(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash),
          path.substr(slash + 1)};
}

}  // namespace nimbrel
