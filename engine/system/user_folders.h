// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nimbrel {

// Where the user's programs keep state between runs: $XDG_STATE_HOME when
// it is absolute, else ~/.local/state; on Windows the user's local
// application data (%LOCALAPPDATA%). Empty when there is none.
std::string UserStateFolder();

// Where the user's programs keep the user's data: $XDG_DATA_HOME when it
// is absolute, else ~/.local/share; on Windows the user's roaming
// application data (%APPDATA%). Empty when there is none.
std::string UserDataFolder();

}  // namespace nimbrel
