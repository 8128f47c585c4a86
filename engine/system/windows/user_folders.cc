// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the user's local application data, by its variable.
#include "engine/system/user_folders.h"

#include <windows.h>

#include "engine/system/windows/wide_path.h"

namespace nimbrel {

std::string UserStateFolder() {
  wchar_t folder[32768];
  const DWORD length =
      ::GetEnvironmentVariableW(L"LOCALAPPDATA", folder, std::size(folder));
  if (length == 0 || length >= std::size(folder)) return {};
  return Narrow(std::wstring_view(folder, length));
}

}  // namespace nimbrel
