// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel::testing {

// The index strfile(1) writes for a database of LF lines: version 2, the
// counts, flags, '%', then where each non-empty entry begins and where the
// database ends, each a 32-bit number in network order. The lengths of the
// header are not read by the draws and left 0.
inline std::string StrfileIndex(std::string_view database,
                                std::uint32_t flags = 0) {
  auto word = [](std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k) {
      bytes[3 - k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    }
    return bytes;
  };
  std::string places;
  std::uint32_t count = 0;
  std::size_t start = 0;
  std::size_t at = 0;
  bool text = false;
  while (at < database.size()) {
    std::size_t end = database.find('\n', at);
    if (end == std::string_view::npos) end = database.size();
    const std::string_view line = database.substr(at, end - at);
    at = end + 1;
    if (line == "%") {
      if (text) {
        places += word(static_cast<std::uint32_t>(start));
        ++count;
      }
      start = std::min(at, database.size());
      text = false;
    } else {
      text = true;
    }
  }
  if (text) {
    places += word(static_cast<std::uint32_t>(start));
    ++count;
  }
  places += word(static_cast<std::uint32_t>(database.size()));
  return word(2) + word(count) + word(0) + word(0) + word(flags) +
         std::string("%\0\0\0", 4) + places;
}

}  // namespace nimbrel::testing
