// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // One character's UTF-8 bytes (1 to 4).
  struct Spelling {
    std::uint32_t bytes = 0;  // the first byte lowest
    std::uint32_t mask = 0;   // the bytes that count
    std::size_t length = 0;
    unsigned char lead() const { return bytes & 0xFF; }
    unsigned char tail() const { return (bytes >> (8 * (length - 1))) & 0xFF; }
  };

  // A byte test of the general search: the byte `value`, or with `fold`
  // 0x20 the small letter `value` in either case.
  struct ByteMatch {
    unsigned char value;
    unsigned char fold;
  };
  // A byte offset from the start of a match, and the tests one of which
  // the byte there passes in every match.
  struct Anchor {
    std::size_t offset = 0;
    std::vector<ByteMatch> tests;
  };

  TextFinder() = default;
  explicit TextFinder(std::string_view part);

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

 private:
  std::size_t FindAscii(std::string_view text, std::size_t from) const;
  std::size_t FindGeneral(std::string_view text, std::size_t from) const;
  std::size_t FindAnchored(std::string_view text, std::size_t from) const;
  std::size_t WalkGeneral(std::string_view text, std::size_t from) const;
  bool MatchesAt(const unsigned char* p, const unsigned char* end) const;
  bool PossibleAt(const unsigned char* p, const unsigned char* end) const;
  void PrepareAscii();
  void PrepareGeneral();
  void PrepareAnchors();

  std::string part_;
  // The part as folded code points; an invalid byte b is 0x110000 + b.
  std::vector<char32_t> folded_;
  // True when the part is ASCII with no letter that a non-ASCII letter folds
  // to, so that a byte-wise ASCII case-insensitive search is exact.
  bool ascii_fast_ = true;
  bool searches_lines_ = false;
  // ASCII search: the part in small letters, and two of its positions whose
  // bytes are rare in text, tested first at every place.
  std::string lower_;
  std::size_t rare_first_ = 0;
  std::size_t rare_second_ = 0;
  // General search: every spelling, in UTF-8, of a character that folds as
  // the part's first one does; a match begins with one of them. Empty when
  // the part begins with a stray byte, which is searched character by
  // character.
  std::vector<Spelling> first_spellings_;
  // Every spelling of the part's second character, if it has one.
  std::vector<Spelling> second_spellings_;
  // For each of the first byte offsets of a match (as many as every match
  // has, at most 32), the bytes that can stand there under some spelling
  // of each character, as a set of 256 bits.
  std::vector<std::array<std::uint64_t, 4>> possible_bytes_;
  // One to three offsets from where one of the part's characters (the base)
  // begins, whose bytes are rarest in text, tested first at every place;
  // empty when none can be tested in two tests or fewer. The byte lengths
  // that the characters before the base can take, fewest first.
  std::vector<Anchor> anchors_;
  std::vector<std::size_t> base_lengths_;
};

// 1-based position of `part` in `text`, case ignored as TextFinder does;
// 0 when absent.
std::size_t FindText(std::string_view text, std::string_view part);

// The code point a stray byte b decodes to: kStrayByte + b, beyond Unicode,
// so that it equals only itself.
inline constexpr char32_t kStrayByte = 0x110000;

// Decodes the character at `p` (p < end): the code point of the valid
// UTF-8 sequence there, or kStrayByte + the byte for a byte that begins
// none; `*length` receives the bytes it takes (1 for a stray byte).
char32_t DecodeCharacter(const unsigned char* p, const unsigned char* end,
                         std::size_t* length);

// Puts into `folded` the text with every character of valid UTF-8 replaced
// by its simple case folding, in UTF-8, and stray bytes kept as they are:
// two texts that TextFinder takes for the same (each matching the other
// whole) have the same folded form, and no others do.
void FoldCase(std::string_view text, std::string& folded);

}  // namespace nimbrel
