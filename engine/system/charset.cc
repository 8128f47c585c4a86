// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/charset.h"

#include <algorithm>
#include <array>

namespace nimbrel {

namespace {

// A charset name as ICU compares them: letters and digits only, in lower
// case, and a zero dropped where it begins a number of more digits
// ("ISO-8859-01" is "iso88591").
std::string ComparedName(std::string_view name) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string compared;
  bool after_digit = false;
  for (std::size_t k = 0; k < name.size(); ++k) {
    const char c = name[k];
    if (is_digit(c)) {
      if (c == '0' && !after_digit && k + 1 < name.size() &&
          is_digit(name[k + 1])) {
        continue;
      }
      after_digit = after_digit || c != '0';
      compared += c;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      compared += static_cast<char>(c | 0x20);
      after_digit = false;
    } else {
      after_digit = false;
    }
  }
  return compared;
}

}  // namespace

bool NamesUsAscii(std::string_view name) {
  // ICU's aliases of US-ASCII (ucnv_getAlias).
  static constexpr std::array<std::string_view, 16> kAliases = {
      "US-ASCII",
      "ASCII",
      "ANSI_X3.4-1968",
      "ANSI_X3.4-1986",
      "ISO_646.irv:1991",
      "iso_646.irv:1983",
      "ISO646-US",
      "us",
      "csASCII",
      "iso-ir-6",
      "cp367",
      "ascii7",
      "646",
      "windows-20127",
      "ibm-367",
      "IBM367"};
  const std::string compared = ComparedName(name);
  return std::any_of(kAliases.begin(), kAliases.end(), [&](auto alias) {
    return ComparedName(alias) == compared;
  });
}

}  // namespace nimbrel
