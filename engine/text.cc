#include "engine/text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace nimbrel {

int CompareBinary(std::string_view a, std::string_view b) {
  int order = a.compare(b);  // char_traits<char>::compare is memcmp order
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

namespace {

constexpr char32_t kInvalidBase = 0x110000;

// Decodes one code point of strict UTF-8 at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF). An invalid byte is returned as
// kInvalidBase + byte and consumes one byte, so it matches only itself.
char32_t Decode(const unsigned char* p, const unsigned char* end,
                std::size_t* length) {
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *length = 1;
    return lead;
  }
  std::size_t need;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    *length = 1;
    return kInvalidBase + lead;
  }
  if (static_cast<std::size_t>(end - p) <= need) {
    *length = 1;
    return kInvalidBase + lead;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      *length = 1;
      return kInvalidBase + lead;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *length = 1;
    return kInvalidBase + lead;
  }
  *length = need + 1;
  return cp;
}

char32_t Fold(char32_t cp) {
  if (cp >= kInvalidBase) return cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return static_cast<char32_t>(
      u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

// ASCII letters that some non-ASCII letter folds to (k for the Kelvin sign,
// s for the long s, ...), found once from the folding data itself.
const std::array<bool, 128>& AsciiFoldTargets() {
  static const std::array<bool, 128> targets = [] {
    std::array<bool, 128> found{};
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      char32_t folded = Fold(cp);
      if (folded < 0x80) found[folded] = true;
    }
    return found;
  }();
  return targets;
}

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

TextFinder::TextFinder(std::string_view part) : part_(part) {
  const auto* p = reinterpret_cast<const unsigned char*>(part_.data());
  const auto* end = p + part_.size();
  const auto& targets = AsciiFoldTargets();
  while (p < end) {
    std::size_t length;
    char32_t folded = Fold(Decode(p, end, &length));
    folded_.push_back(folded);
    if (folded >= 0x80 || targets[folded]) ascii_fast_ = false;
    p += length;
  }
}

std::size_t TextFinder::Find(std::string_view text) const {
  if (folded_.empty()) return text.empty() ? 0 : 1;
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  const std::size_t m = folded_.size();

  if (ascii_fast_) {
    // Every byte of the part is ASCII and no other character folds to one
    // of its letters, so a byte-wise comparison is exact.
    if (text.size() < m) return 0;
    const unsigned char first = static_cast<unsigned char>(folded_[0]);
    const unsigned char first_upper =
        (first >= 'a' && first <= 'z') ? first - 32 : first;
    const auto* last = end - m;
    // The next place of each case of the first letter, each searched again
    // only once it has been passed, so a text full of one of them costs no
    // rescans of the other.
    const unsigned char* lower = begin;
    const unsigned char* upper = first_upper == first ? nullptr : begin;
    auto next = [last](const unsigned char* from, unsigned char c) {
      return from > last ? nullptr
                         : static_cast<const unsigned char*>(
                               std::memchr(from, c, last - from + 1));
    };
    lower = next(lower, first);
    if (upper != nullptr) upper = next(upper, first_upper);
    while (lower != nullptr || upper != nullptr) {
      const unsigned char* hit =
          lower == nullptr ? upper
          : upper == nullptr ? lower
                             : std::min(lower, upper);
      std::size_t i = 1;
      while (i < m && LowerAscii(hit[i]) == folded_[i]) ++i;
      if (i == m) return static_cast<std::size_t>(hit - begin) + 1;
      if (hit == lower) {
        lower = next(lower + 1, first);
      } else {
        upper = next(upper + 1, first_upper);
      }
    }
    return 0;
  }

  for (const unsigned char* start = begin; start < end;) {
    std::size_t length;
    char32_t cp = Fold(Decode(start, end, &length));
    if (cp == folded_[0]) {
      const unsigned char* q = start + length;
      std::size_t i = 1;
      while (i < m && q < end) {
        std::size_t step;
        if (Fold(Decode(q, end, &step)) != folded_[i]) break;
        q += step;
        ++i;
      }
      if (i == m) return static_cast<std::size_t>(start - begin) + 1;
    }
    start += length;
  }
  return 0;
}

std::size_t FindText(std::string_view text, std::string_view part) {
  return TextFinder(part).Find(text);
}

}  // namespace nimbrel
