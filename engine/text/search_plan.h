// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/text/case_fold.h"

namespace nimbrel {

// How often each byte stands in the text a search runs over, as a share of
// its places. The searches test a find text's rarest bytes first, so that
// few places get further; which bytes are rare depends on the text: in
// Russian the lead bytes D0 and D1 stand at every other place, in English
// they never do.
class ByteFrequencies {
 public:
  // English-like text, for a search that has seen nothing of its text.
  ByteFrequencies();

  // Counted over `sample` (the start of the text, say). A sample too small
  // to tell (under kLeast bytes) gives the English table.
  static ByteFrequencies Of(std::string_view sample);
  static constexpr std::size_t kLeast = 4096;
  // What a search of a file samples from its start: enough bytes to tell
  // the script and the language apart, few enough to cost nothing beside
  // the search.
  static constexpr std::size_t kSample = 64 * 1024;

  double Rate(unsigned char byte) const { return rate_[byte]; }

  // The share of places whose byte, folded as a letter (x | 0x20), is
  // `folded`: both bytes that fold to it.
  double FoldedRate(unsigned char folded) const {
    return rate_[folded | 0x20] + rate_[folded & ~0x20 & 0xFF];
  }

 private:
  std::array<double, 256> rate_{};
};

// The ASCII search of a find text that is plain ASCII: the two of its
// positions whose bytes (letters in either case) are rarest in the text.
struct AsciiPlan {
  std::size_t rare_first = 0;
  std::size_t rare_second = 0;
};
AsciiPlan PlanAscii(std::string_view lower, const ByteFrequencies& frequencies);

// A set of 256 bytes.
using ByteSet = std::array<std::uint64_t, 4>;
inline bool Holds(const ByteSet& set, unsigned byte) {
  return (set[byte / 64] >> (byte % 64)) & 1;
}

// A byte offset from where the base character of a match begins, and the
// bytes, folded as a letter (x | 0x20), one of which stands there in every
// match.
struct Anchor {
  std::size_t offset = 0;
  std::vector<unsigned char> folded;
};

// A character tested whole: a place passes where one of its spellings has
// its first byte at `offset` from the base and its last byte where that
// spelling ends. Unlike an anchor's folded bytes, a pair lets through no
// other character that shares a lead or a tail byte (D1 91, ё, passes
// neither D1 81, с, nor D0 91, Б).
struct PairAnchor {
  std::size_t offset = 0;
  std::vector<Spelling> spellings;  // at most kPairSpellings
};
inline constexpr std::size_t kPairSpellings = 4;

// The general search of a find text, from every spelling of each of its
// characters:
struct AnchorPlan {
  // For each of the first byte offsets of a match (as many as every match
  // has, at most kOffsets), the bytes that can stand there.
  std::vector<ByteSet> possible_bytes;
  // One to three offsets from where one of the characters (the base)
  // begins, tested first at every place: the first two of one or two
  // folded bytes, the third of up to four. Empty when no offset can be
  // tested so.
  std::vector<Anchor> anchors;
  // Or, where that costs less (short parts, whose letters' bytes alone
  // are common), the base character and the next one tested as pairs: one
  // or two, and then `anchors` is empty.
  std::vector<PairAnchor> pairs;
  // The byte lengths the characters before the base can take, fewest
  // first.
  std::vector<std::size_t> base_lengths;
};
inline constexpr std::size_t kOffsets = 32;

using SpellingsOfEach = std::vector<std::vector<Spelling>>;
AnchorPlan PlanAnchors(const SpellingsOfEach& spellings,
                       const ByteFrequencies& frequencies);

// The bytes that each byte offset can hold, from where character `from`
// begins, following every way of spelling the characters from there on;
// only the offsets that every match reaches, at most kOffsets of them.
std::vector<ByteSet> PossibleBytes(const SpellingsOfEach& spellings,
                                   std::size_t from);

// The byte lengths the first `count` characters can take together, fewest
// first.
std::vector<std::size_t> PossibleLengths(const SpellingsOfEach& spellings,
                                         std::size_t count);

}  // namespace nimbrel
