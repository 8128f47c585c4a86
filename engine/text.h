#pragma once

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
  TextFinder() = default;
  explicit TextFinder(std::string_view part);

  // 1-based byte position of the first match in `text`, 0 when absent.
  // An empty part is found at position 1.
  std::size_t Find(std::string_view text) const;
  bool Contains(std::string_view text) const { return Find(text) != 0; }

  const std::string& part() const { return part_; }

 private:
  std::string part_;
  // The part as folded code points; an invalid byte b is 0x110000 + b.
  std::vector<char32_t> folded_;
  // True when the part is ASCII with no letter that a non-ASCII letter folds
  // to, so that a byte-wise ASCII case-insensitive search is exact.
  bool ascii_fast_ = true;
};

// 1-based position of `part` in `text`, case ignored as TextFinder does;
// 0 when absent.
std::size_t FindText(std::string_view text, std::string_view part);

}  // namespace nimbrel
