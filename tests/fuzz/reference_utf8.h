// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace nimbrel::fuzz {

// Strict UTF-8 as Unicode defines it (Table 3-7), written out by ranges.
inline std::size_t ValidSequenceLength(const unsigned char* p,
                                       std::size_t left) {
  auto in = [](unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
  };
  const unsigned char b0 = p[0];
  if (b0 <= 0x7F) return 1;
  if (left >= 2 && in(b0, 0xC2, 0xDF) && in(p[1], 0x80, 0xBF)) return 2;
  if (left >= 3) {
    const unsigned char b1 = p[1], b2 = p[2];
    if (in(b2, 0x80, 0xBF) && ((b0 == 0xE0 && in(b1, 0xA0, 0xBF)) ||
                               (in(b0, 0xE1, 0xEC) && in(b1, 0x80, 0xBF)) ||
                               (b0 == 0xED && in(b1, 0x80, 0x9F)) ||
                               (in(b0, 0xEE, 0xEF) && in(b1, 0x80, 0xBF)))) {
      return 3;
    }
  }
  if (left >= 4) {
    const unsigned char b1 = p[1], b2 = p[2], b3 = p[3];
    if (in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) &&
        ((b0 == 0xF0 && in(b1, 0x90, 0xBF)) ||
         (in(b0, 0xF1, 0xF3) && in(b1, 0x80, 0xBF)) ||
         (b0 == 0xF4 && in(b1, 0x80, 0x8F)))) {
      return 4;
    }
  }
  return 0;
}

// The length of a text in characters: each valid UTF-8 sequence is one,
// and so is each byte that is not part of one.
inline std::size_t CharacterCount(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const std::size_t length = ValidSequenceLength(p + i, text.size() - i);
    i += length == 0 ? 1 : length;
  }
  return count;
}

}  // namespace nimbrel::fuzz
