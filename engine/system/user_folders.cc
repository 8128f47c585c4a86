// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/user_folders.h"

#include <cstdlib>

namespace nimbrel {

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + "/.local/state";
}

std::string UserDataFolder() {
  // As the XDG base directories have it: a relative XDG_DATA_HOME is
  // ignored.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + "/.local/share";
}

}  // namespace nimbrel
