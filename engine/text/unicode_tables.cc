// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/unicode_tables.h"

#include "engine/text/utf8.h"

namespace nimbrel::unicode_tables {

namespace {

#include "unicode_tables.inc"

constexpr unsigned kBlockBits = 8;
constexpr char32_t kBlockMask = (char32_t{1} << kBlockBits) - 1;

std::uint16_t PropertyWord(char32_t cp) {
  return kPropertiesBlocks[kPropertiesIndex[cp >> kBlockBits]][cp & kBlockMask];
}

}  // namespace

char32_t SimpleFold(char32_t cp) {
  return static_cast<char32_t>(
      static_cast<std::int32_t>(cp) +
      kFoldBlocks[kFoldIndex[cp >> kBlockBits]][cp & kBlockMask]);
}

std::span<const FoldPair> FoldPairs() { return kFoldPairs; }

CharacterFacts FactsOf(char32_t cp) {
  const std::uint16_t word = PropertyWord(cp);
  return {static_cast<std::uint8_t>(word & 3),
          static_cast<GraphemeBreak>((word >> 2) & 0xF),
          (word & 0x40) != 0,
          (word & 0x80) != 0,
          (word & 0x100) != 0,
          (word & 0x200) != 0,
          (word & 0x400) != 0,
          (word & 0x800) != 0};
}

namespace {

using enum GraphemeBreak;

// Where a cluster stands after its characters so far, for the rules that
// look further back than one character.
struct ClusterState {
  GraphemeBreak before = kOther;
  // The characters so far end in an extended pictographic character and
  // extending ones (GB11's left side without its joiner).
  bool pictograph = false;
  // ... and then a joiner.
  bool pictograph_joined = false;
  // The regional indicators that end the characters so far.
  int regional_indicators = 0;
  // Where an Indic conjunct stands: none, a consonant and extending
  // characters without a virama, or with one (another consonant joins).
  enum { kNoConjunct, kConsonant, kLinked } conjunct = kNoConjunct;

  void Add(const CharacterFacts& facts) {
    const GraphemeBreak now = facts.grapheme_break;
    pictograph_joined = pictograph && now == kZwj;
    pictograph = facts.extended_pictographic || (pictograph && now == kExtend);
    regional_indicators =
        now == kRegionalIndicator ? regional_indicators + 1 : 0;
    if (facts.conjunct_consonant) {
      conjunct = kConsonant;
    } else if (conjunct != kNoConjunct && facts.conjunct_virama) {
      conjunct = kLinked;
    } else if (!facts.conjunct_extend) {
      conjunct = kNoConjunct;
    }
    before = now;
  }
};

// The rules GB3 to GB999 between the characters so far and one with
// `facts`: true when they stay in one cluster.
bool StaysJoined(const ClusterState& state, const CharacterFacts& facts) {
  const GraphemeBreak before = state.before;
  const GraphemeBreak after = facts.grapheme_break;
  if (before == kCr && after == kLf) return true;  // GB3
  if (before == kControl || before == kCr || before == kLf)
    return false;                                                       // GB4
  if (after == kControl || after == kCr || after == kLf) return false;  // GB5
  if (before == kL &&
      (after == kL || after == kV || after == kLv || after == kLvt)) {
    return true;  // GB6
  }
  if ((before == kLv || before == kV) && (after == kV || after == kT)) {
    return true;  // GB7
  }
  if ((before == kLvt || before == kT) && after == kT) return true;  // GB8
  if (after == kExtend || after == kZwj) return true;                // GB9
  if (after == kSpacingMark) return true;                            // GB9a
  if (before == kPrepend) return true;                               // GB9b
  if (state.pictograph_joined && facts.extended_pictographic) {
    return true;  // GB11
  }
  if (after == kRegionalIndicator && state.regional_indicators % 2 == 1) {
    return true;  // GB12, GB13
  }
  if (state.conjunct == ClusterState::kLinked && facts.conjunct_consonant) {
    return true;  // ICU's Indic conjuncts
  }
  return false;  // GB999
}

}  // namespace

std::size_t ClusterLength(const unsigned char* p, const unsigned char* end) {
  std::size_t length;
  const char32_t first = DecodeCharacter(p, end, &length);
  if (first >= kStrayByte) return length;
  ClusterState state;
  state.Add(FactsOf(first));
  const unsigned char* q = p + length;
  while (q < end) {
    const char32_t cp = DecodeCharacter(q, end, &length);
    if (cp >= kStrayByte) break;
    const CharacterFacts facts = FactsOf(cp);
    if (!StaysJoined(state, facts)) break;
    state.Add(facts);
    q += length;
  }
  return static_cast<std::size_t>(q - p);
}

}  // namespace nimbrel::unicode_tables
