// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// Paths are UTF-8 inside the program and UTF-16 at Windows' API. A name
// Windows holds may contain a lone surrogate, which UTF-8 cannot say; it
// is written as the three bytes its code point would take (WTF-8), so
// every name the system gives round-trips to the same name.

// `text` as UTF-16; nothing when it is not UTF-8 (or WTF-8).
std::optional<std::wstring> Widen(std::string_view text);

// `text` as UTF-8 (WTF-8 for a lone surrogate).
std::string Narrow(std::wstring_view text);

// The name Windows' wide calls take for `path`: UTF-16, "/" as "\", and
// a long path (beyond the old 260-character limit) made absolute and
// prefixed "\\?\" ("\\?\UNC\" for a share), the form that has no limit.
// Nothing, with errno EINVAL, when `path` is not UTF-8.
std::optional<std::wstring> WidePath(std::string_view path);

}  // namespace nimbrel
