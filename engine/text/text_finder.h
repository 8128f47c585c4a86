// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/case_fold.h"
#include "engine/text/search_plan.h"

namespace nimbrel {

// Sign of the difference of the first differing bytes, compared unsigned
// (memcmp order; for UTF-8 this is code-point order); a proper prefix comes
// first. Returns -1, 0 or 1.
int CompareBinary(std::string_view a, std::string_view b);

// A prepared case-insensitive search for one text. Letters of valid UTF-8
// are compared by Unicode simple case folding (É matches é, Σ σ ς match);
// bytes that are not valid UTF-8 match only themselves.
class TextFinder {
 public:
  TextFinder() = default;
  // `frequencies` says which bytes are rare in the text to be searched
  // (ByteFrequencies::Of a sample of it); they choose the bytes tested
  // first, never what is found.
  explicit TextFinder(std::string_view part,
                      const ByteFrequencies& frequencies = ByteFrequencies());

  // 1-based byte position of the first match in `text`, 0 when absent.
  // An empty part is found at position 1.
  std::size_t Find(std::string_view text) const;
  bool Contains(std::string_view text) const { return Find(text) != 0; }

  // 0-based byte position of the first match in `text` at or after `from`,
  // std::string_view::npos when there is none; for a non-empty part only.
  // `from` must be where a character begins (the start of a line, say):
  // the text is read as characters from there on.
  std::size_t FindFrom(std::string_view text, std::size_t from) const;

  // True when a match can never hold a CR or LF byte (the part has none),
  // so a run of whole lines can be searched at once: every match lies
  // within one line, and is a match in that line.
  bool SearchesLines() const { return searches_lines_; }

  const std::string& part() const { return part_; }

  // The bytes the general search tests first (empty for the ASCII search,
  // or when it scans by the first character's spellings).
  const std::vector<Anchor>& anchors() const { return plan_.anchors; }
  const std::vector<PairAnchor>& pairs() const { return plan_.pairs; }

 private:
  std::size_t FindAscii(std::string_view text, std::size_t from) const;
  std::size_t FindGeneral(std::string_view text, std::size_t from) const;
  std::size_t FindAnchored(std::string_view text, std::size_t from) const;
  std::size_t WalkGeneral(std::string_view text, std::size_t from) const;
  bool MatchesAt(const unsigned char* p, const unsigned char* end) const;
  bool PossibleAt(const unsigned char* p, const unsigned char* end) const;
  void PrepareGeneral(const ByteFrequencies& frequencies);

  std::string part_;
  // The part as folded code points; an invalid byte b is kStrayByte + b.
  std::vector<char32_t> folded_;
  // True when the part is ASCII with no letter that a non-ASCII letter folds
  // to, so that a byte-wise ASCII case-insensitive search is exact.
  bool ascii_fast_ = true;
  bool searches_lines_ = false;
  // ASCII search: the part in small letters, and two of its positions whose
  // bytes are rare in text, tested first at every place.
  std::string lower_;
  AsciiPlan ascii_;
  // General search: every spelling, in UTF-8, of a character that folds as
  // the part's first one does; a match begins with one of them. Empty when
  // the part begins with a stray byte, which is searched character by
  // character.
  std::vector<Spelling> first_spellings_;
  // Every spelling of the part's second character, if it has one.
  std::vector<Spelling> second_spellings_;
  // The bytes every offset of a match can hold, and those tested first.
  AnchorPlan plan_;
};

// 1-based position of `part` in `text`, case ignored as TextFinder does;
// 0 when absent.
std::size_t FindText(std::string_view text, std::string_view part);

}  // namespace nimbrel
