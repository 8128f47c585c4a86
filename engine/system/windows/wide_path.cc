// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/windows/wide_path.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>

namespace nimbrel {

namespace {

// One code point from the front of `text`, or nothing for an invalid
// sequence (an overlong form, one beyond U+10FFFF, a missing byte).
std::optional<char32_t> TakeCodePoint(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  }
  int extra = 0;
  char32_t point = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    // `least` is the smallest code point that needs this length. The bytes C0 AF decode to 0x2F,
    // below 0x80, so this overlong "/" is refused.
    extra = 1, point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, point = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // The lead byte counts too: a sequence with 2 extra bytes needs a size of at least 3.
  if (text.size() <= static_cast<std::size_t>(extra)) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    point = point << 6 | (next & 0x3F);
  }
  // Surrogates, 0xD800 to 0xDFFF, pass on purpose: Narrow writes lone ones this way, and refusing
  // them would make such file names impossible to open.
  if (point < least || point > 0x10FFFF) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(extra) + 1);
  return point;
}

// Does not check `point`: a lone surrogate takes the three-byte branch, so 0xD800 becomes ED A0
// 80, which TakeCodePoint reads back.
void AppendUtf8(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// 260 - 12 = 248: CreateDirectoryW keeps room for an 8.3 file name inside the folder. The lowest
// limit serves for every call, as WidePath does not know which one will follow.
constexpr std::size_t kOldLimit = MAX_PATH - 12;  // CreateDirectoryW's

}  // namespace

std::optional<std::wstring> Widen(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  while (!text.empty()) {
    const std::optional<char32_t> point = TakeCodePoint(text);
    if (!point) return std::nullopt;
    if (*point < 0x10000) {
      wide += static_cast<wchar_t>(*point);
    } else {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      const char32_t rest = *point - 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (rest >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (rest & 0x3FF));
    }
  }
  return wide;
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char32_t unit = static_cast<char16_t>(text[k]);
    // Only a high surrogate directly followed by a low one is joined; any other surrogate is
    // written alone, so no input fails.
    if (IsHighSurrogate(unit) && k + 1 < text.size() &&
        IsLowSurrogate(static_cast<char16_t>(text[k + 1]))) {
      const char32_t low = static_cast<char16_t>(text[++k]);
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
    } else {
      AppendUtf8(unit, out);
    }
  }
  return out;
}

std::optional<std::wstring> WidePath(std::string_view path) {
  std::optional<std::wstring> wide = Widen(path);
  if (!wide) {
    errno = EINVAL;
    return std::nullopt;
  }
  for (wchar_t& c : *wide) {
    if (c == L'/') c = L'\\';
  }
  // Slashes are already turned by now, which the prefixed form needs, since Windows no longer
  // converts them there. A path that has the prefix is not given a second one.
  if (wide->size() < kOldLimit || wide->starts_with(L"\\\\?\\")) return wide;
  // "\\?\" turns off the system's own resolving of "." and "..", so the
  // path is made whole first.
  const DWORD room = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (room == 0) return wide;
  std::wstring full(room, L'\0');
  const DWORD length =
      ::GetFullPathNameW(wide->c_str(), room, full.data(), nullptr);
  // `room` counts the terminator and a successful `length` does not, so success is always smaller.
  // A larger value can come when the working directory changed between the calls; the path then
  // goes on unprefixed.
  if (length == 0 || length >= room) return wide;
  full.resize(length);
  // "\\server\share\x" drops its two backslashes and becomes "\\?\UNC\server\share\x"; a drive
  // path such as "C:\x" only gains the prefix.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace nimbrel
