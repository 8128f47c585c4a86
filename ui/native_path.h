// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace nimbrel {

// Folder and file names are UTF-8 inside the program. On Windows,
// std::filesystem reads a narrow name in the system's code page and gives
// one back in it, so names pass between the two through these; on POSIX a
// name is its bytes both ways.
inline std::filesystem::path NativePath(const std::string& name) {
#if defined(_WIN32)
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
  return std::filesystem::path(name);
#endif
}

inline std::string PathName(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
#else
  return path.string();
#endif
}

}  // namespace nimbrel
