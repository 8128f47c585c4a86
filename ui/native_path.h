// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include "engine/system/windows/wide_path.h"
#endif

namespace nimbrel {

// Folder and file names are UTF-8 inside the program. On Windows,
// std::filesystem reads a narrow name in the system's code page and gives
// one back in it, so names pass between the two through these, by the
// system room's own conversion (which also carries a name with a lone
// surrogate both ways); on POSIX a name is its bytes both ways.
inline std::filesystem::path NativePath(const std::string& name) {
#if defined(_WIN32)
  // A name that is not UTF-8 names no file.
  const std::optional<std::wstring> wide = Widen(name);
  return wide ? std::filesystem::path(*wide) : std::filesystem::path();
#else
  return std::filesystem::path(name);
#endif
}

inline std::string PathName(const std::filesystem::path& path) {
#if defined(_WIN32)
  return Narrow(path.native());
#else
  return path.string();
#endif
}

}  // namespace nimbrel
