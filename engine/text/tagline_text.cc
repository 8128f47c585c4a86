// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/tagline_text.h"

#include <array>

#include "engine/text/utf8.h"

namespace nimbrel {

namespace {

// The controls' abbreviations (ISO 6429), as a user may know them.
constexpr std::array<const char*, 32> kC0 = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
// Indexed by the code point less 0x80, so the order is fixed: U+0085 is entry 5, NEL.
constexpr std::array<const char*, 32> kC1 = {
    "PAD", "HOP",  "BPH", "NBH", "IND", "NEL", "SSA", "ESA",
    "HTS", "HTJ",  "VTS", "PLD", "PLU", "RI",  "SS2", "SS3",
    "DCS", "PU1",  "PU2", "STS", "CCH", "MW",  "SPA", "EPA",
    "SOS", "SGCI", "SCI", "CSI", "ST",  "OSC", "PM",  "APC"};

}  // namespace

bool IsControlCharacter(char32_t c) {
  // LF and CR fall in the C0 range, so FindTextFault also stops at a line break.
  return (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c <= 0x9F) ||
         c == 0x2028 || c == 0x2029;
}

TextFault FindTextFault(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::int64_t position = 1;
  // The position advances in the loop header, so the one-byte path's `continue` counts its
  // character too.
  for (const auto* at = p; at < end; ++position) {
    // Printable ASCII and tab, the most of any tagline, one byte a step.
    if ((*at >= 0x20 && *at < 0x7F) || *at == '\t') {
      ++at;
      continue;
    }
    std::size_t length = 0;
    const char32_t c = DecodeCharacter(at, end, &length);
    TextFault fault;
    // Offset and position part after any multi-byte character: in "éé" followed by ESC, the fault
    // has offset 4 and position 3.
    fault.offset = static_cast<std::size_t>(at - p);
    fault.position = position;
    if (c >= kStrayByte) {
      fault.kind = TextFault::Kind::kNotUtf8;
      // The byte is taken from the text, since `c` holds it with kStrayByte added.
      fault.byte = *at;
      return fault;
    }
    if (IsControlCharacter(c)) {
      fault.kind = TextFault::Kind::kControl;
      fault.character = c;
      return fault;
    }
    // Steps over the whole sequence, so its continuation bytes are not read as stray ones.
    at += length;
  }
  return {};
}

const char* ControlCharacterName(char32_t c) {
  // Tab has a name here (HT), though IsControlCharacter lets it pass.
  if (c < 0x20) return kC0[c];
  if (c == 0x7F) return "DEL";
  if (c >= 0x80 && c <= 0x9F) return kC1[c - 0x80];
  if (c == 0x2028) return "LINE SEPARATOR";
  if (c == 0x2029) return "PARAGRAPH SEPARATOR";
  return "";
}

}  // namespace nimbrel
