// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The character data the engine needs from the Unicode Character Database,
// in tables written at build time by generate_unicode_tables.py (simple case
// folding, general category, East Asian width, grapheme cluster break,
// emoji properties), and the extended grapheme cluster rules of UAX #29
// over them. Needs nothing beyond the standard library, on any system.

namespace nimbrel::unicode_tables {

// A character and its simple case folding, where they differ.
struct FoldPair {
  char32_t from;
  char32_t to;
};

// The simple case folding (CaseFolding.txt, statuses C and S) of a code
// point below U+110000.
char32_t SimpleFold(char32_t cp);

// Every character whose simple case folding is another, in code point
// order.
std::span<const FoldPair> FoldPairs();

// The values of Grapheme_Cluster_Break, in the generator's order.
enum class GraphemeBreak : std::uint8_t {
  kOther,
  kCr,
  kLf,
  kControl,
  kExtend,
  kZwj,
  kRegionalIndicator,
  kPrepend,
  kSpacingMark,
  kL,
  kV,
  kT,
  kLv,
  kLvt,
};

// What the tables hold about one code point below U+110000.
struct CharacterFacts {
  // 0 for a nonspacing or enclosing mark, a format character and a Hangul
  // vowel or final consonant (U+1160..U+11FF); 2 for East Asian wide and
  // fullwidth; else 1.
  std::uint8_t columns;
  GraphemeBreak grapheme_break;
  bool extended_pictographic;
  bool emoji;
  bool spacing_mark;  // general category Mc
  // The parts of an Indic conjunct as ICU joins them (ClusterLength): a
  // consonant or a virama of Devanagari, Bengali, Gujarati, Oriya, Telugu
  // or Malayalam, and an extending character of a combining class other
  // than 0, or the joiner.
  bool conjunct_consonant;
  bool conjunct_virama;
  bool conjunct_extend;
};
CharacterFacts FactsOf(char32_t cp);

// The bytes of the extended grapheme cluster that valid UTF-8 from `p`
// begins with (p < end), by the rules of UAX #29 and, as ICU 72 has it, one
// more: no break inside an Indic conjunct (a consonant, extending
// characters with at least one virama, a consonant).
std::size_t ClusterLength(const unsigned char* p, const unsigned char* end);

}  // namespace nimbrel::unicode_tables
