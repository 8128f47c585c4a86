// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the user's local application data, by its variable.
#include "engine/system/user_folders.h"

#include <windows.h>

#include "engine/system/windows/wide_path.h"

namespace nimbrel {

namespace {

// The environment variable `name` as UTF-8; empty when it is not set.
std::string Variable(const wchar_t* name) {
  wchar_t folder[32768];
  const DWORD length =
      ::GetEnvironmentVariableW(name, folder, std::size(folder));
  if (length == 0 || length >= std::size(folder)) return {};
  return Narrow(std::wstring_view(folder, length));
}

}  // namespace

std::string UserStateFolder() { return Variable(L"LOCALAPPDATA"); }

std::string UserDataFolder() { return Variable(L"APPDATA"); }

}  // namespace nimbrel
