// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace nimbrel {

// How many columns a terminal gives `line` (one line, no terminator): a
// grapheme cluster (UAX #29's extended one: a character with its marks, an
// emoji with its modifiers, emoji joined by ZWJ) takes the columns of its
// widest character, at most two, and an emoji picture two (a flag of two
// regional indicators, an emoji with U+FE0F, a ZWJ sequence); a wide or
// fullwidth East Asian character takes two, a combining mark, a format
// character (zero-width space, joiner,
// ...) and a control character none; an SGR escape sequence (ESC [ ... m,
// colours and styles) none; a tab reaches the next multiple of 8; a byte
// that is not valid UTF-8 one (shown as a replacement character);
// everything else one.
std::size_t DisplayWidth(std::string_view line);

// DisplayWidth(line) <= columns, found without measuring most lines: no
// character takes more columns than bytes, a tab aside.
bool FitsWidth(std::string_view line, std::size_t columns);

// True when every byte of `lines` is printable ASCII (20 to 7E), a CR or a
// LF: each of its lines is then as many columns wide as it has bytes.
bool OneColumnPerByte(std::string_view lines);

}  // namespace nimbrel
