// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// its decoding and encoding, and the count of characters in it: the one
// definition of valid UTF-8 that search, case folding, the terminal widths
// and character counting share.

namespace nimbrel {

// Length of the valid UTF-8 sequence that starts at `p` (1 for an ASCII
// byte), or 0 when the byte there begins none: strict UTF-8, with no
// overlong forms, no surrogates and nothing above U+10FFFF.
std::size_t Utf8SequenceLength(const unsigned char* p,
                               const unsigned char* end);

// The code point a stray byte b decodes to: kStrayByte + b, beyond Unicode,
// so that it equals only itself.
inline constexpr char32_t kStrayByte = 0x110000;

// Decodes the character at `p` (p < end): the code point of the valid
// UTF-8 sequence there, or kStrayByte + the byte for a byte that begins
// none; `*length` receives the bytes it takes (1 for a stray byte).
char32_t DecodeCharacter(const unsigned char* p, const unsigned char* end,
                         std::size_t* length);

// The UTF-8 bytes of a code point of Unicode.
std::string EncodeUtf8(char32_t cp);

// The length of a text in characters: each character of valid UTF-8 is one,
// and so is each byte that is not part of one.
std::int64_t CharacterCount(std::string_view text);

// CharacterCount(text) less the bytes equal to `a` or `b`, two ASCII bytes
// (which never stand inside a UTF-8 sequence).
std::int64_t CharactersBesides(std::string_view text, char a, char b);

}  // namespace nimbrel
