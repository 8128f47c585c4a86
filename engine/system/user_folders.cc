// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/user_folders.h"

#include <cstdlib>

namespace nimbrel {

namespace {

// A base directory as the XDG base directories have it: `variable` when it
// is absolute (a relative one is ignored), else `under_home` in $HOME.
std::string BaseFolder(const char* variable, const char* under_home) {
  const char* folder = std::getenv(variable);
  if (folder != nullptr && folder[0] == '/') return folder;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + under_home;
}

}  // namespace

std::string UserStateFolder() {
  return BaseFolder("XDG_STATE_HOME", "/.local/state");
}

std::string UserDataFolder() {
  return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

}  // namespace nimbrel
