// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/utf8.h"

namespace nimbrel {

// Case folding as Find compares text: letters of valid UTF-8 by Unicode
// simple case folding, and every byte that begins no valid sequence (a
// stray byte) as a value of its own that equals only itself.

// The simple case folding of a decoded character; a stray byte folds to
// itself.
char32_t FoldCharacter(char32_t cp);

inline unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// True for a small ASCII letter: x | 0x20 equals it only for it and its
// capital.
inline bool IsAsciiLetter(unsigned char lower) {
  return lower >= 'a' && lower <= 'z';
}

// True for an ASCII letter that some character beyond ASCII folds to (k
// for the Kelvin sign, s for the long s): a byte-wise ASCII comparison of
// it is not exact.
bool HasSpellingBeyondAscii(unsigned char lower);

// One character's UTF-8 bytes (1 to 4).
struct Spelling {
  std::uint32_t bytes = 0;  // the first byte lowest
  std::uint32_t mask = 0;   // the bytes that count
  std::size_t length = 0;
  unsigned char lead() const { return bytes & 0xFF; }
  unsigned char tail() const { return (bytes >> (8 * (length - 1))) & 0xFF; }
  unsigned char at(std::size_t k) const { return (bytes >> (8 * k)) & 0xFF; }
};

// The UTF-8 spellings of every character that folds to `folded`; for a
// stray byte, that byte alone.
std::vector<Spelling> Spellings(char32_t folded);

// The length of the spelling the bytes from `p` begin with; 0 for none.
std::size_t SpelledAt(const std::vector<Spelling>& spellings,
                      const unsigned char* p, const unsigned char* end);

// Puts into `folded` the text with every character of valid UTF-8 replaced
// by its simple case folding, in UTF-8, and stray bytes kept as they are:
// two texts that TextFinder takes for the same (each matching the other
// whole) have the same folded form, and no others do.
void FoldCase(std::string_view text, std::string& folded);

}  // namespace nimbrel
