// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a tagline that Nimbrel adds may hold: text, one line of it, for a
// file that is printed to terminals and appended to messages. The one rule
// that add and grab share.

namespace nimbrel {

// The first thing in a text that keeps it from being a tagline's text.
struct TextFault {
  enum class Kind {
    kNone,     // the text is fit
    kControl,  // a control character: C0 but tab, DEL, C1, U+2028, U+2029
    kNotUtf8,  // a byte that begins no character of strict UTF-8
  };
  Kind kind = Kind::kNone;
  char32_t character = 0;     // the control character (kControl)
  unsigned char byte = 0;     // the byte (kNotUtf8)
  std::size_t offset = 0;     // where it stands, in bytes from the start
  std::int64_t position = 0;  // the same in characters, from 1

  explicit operator bool() const { return kind != Kind::kNone; }
};

// True for a character a terminal or a reader takes as a command or a line
// break rather than as text: C0 controls other than tab, DEL, the C1
// controls (U+0080 to U+009F, among them NEL), and the line and paragraph
// separators U+2028 and U+2029.
bool IsControlCharacter(char32_t character);

// The first control character or byte of invalid UTF-8 in `text`; kNone
// when there is neither.
TextFault FindTextFault(std::string_view text);

// A control character's abbreviation (ISO 6429: "ESC", "NEL") or name
// ("LINE SEPARATOR"), as a user may know it; "" for any other character.
const char* ControlCharacterName(char32_t character);

}  // namespace nimbrel
