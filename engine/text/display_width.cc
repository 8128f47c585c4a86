// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/display_width.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/text/text_finder.h"
#include "engine/text/unicode_properties.h"
#include "engine/text/vector_code.h"

namespace nimbrel {

namespace {

constexpr std::size_t kTabStop = 8;

std::size_t LookedUpWidth(char32_t cp) {
  if (cp >= kStrayByte) return 1;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if (cp < 0x300) return 1;
  return unicode::Columns(cp);
}

// The characters of two bytes in UTF-8 from U+0300 on (Greek, Cyrillic,
// Hebrew, Arabic and their marks) are looked up once, in a table.
constexpr char32_t kTableFrom = 0x300, kTableTo = 0x800;

using TwoByteWidths = std::array<std::uint8_t, kTableTo - kTableFrom>;

const TwoByteWidths& TwoByteTable() {
  static const TwoByteWidths table = [] {
    TwoByteWidths widths{};
    for (char32_t c = kTableFrom; c < kTableTo; ++c) {
      widths[c - kTableFrom] = static_cast<std::uint8_t>(LookedUpWidth(c));
    }
    return widths;
  }();
  return table;
}

std::size_t CharacterWidth(char32_t cp) {
  if (cp >= kTableFrom && cp < kTableTo) return TwoByteTable()[cp - kTableFrom];
  return LookedUpWidth(cp);
}

// True when the 8 bytes at `p` are all printable ASCII (20 to 7E), one
// column each. A carry between bytes can only make it say false.
bool PrintableAscii8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word;
  const std::uint64_t from_delete = word | (word + kOnes);
  return ((below_space | from_delete) & kHigh) == 0;
}

#if defined(__SSE2__)
// The same for 16 bytes: as signed bytes, printable ASCII is above 1F and
// below 7F, and every byte from 80 on is below 0.
bool PrintableAscii16(const unsigned char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i printable =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)),
                    _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7F)));
  return _mm_movemask_epi8(printable) == 0xFFFF;
}
#endif

// The length of the SGR escape sequence (ESC [ parameters m, the colours
// and styles a terminal shows without a column) at the start of `p`; 0
// when there is none there.
std::size_t SgrLength(const unsigned char* p, const unsigned char* end) {
  if (end - p < 3 || p[0] != 0x1B || p[1] != '[') return 0;
  for (const unsigned char* q = p + 2; q < end; ++q) {
    if (*q == 'm') return static_cast<std::size_t>(q + 1 - p);
    if (!((*q >= '0' && *q <= '9') || *q == ';' || *q == ':')) return 0;
  }
  return 0;
}

// The bytes from `p` on that a grapheme cluster may span: valid UTF-8 of
// characters that are neither controls nor the start of an escape.
std::size_t ClusterRun(const unsigned char* p, const unsigned char* end) {
  const unsigned char* q = p;
  while (q < end) {
    if (*q < 0x20 || *q == 0x7F) break;
    if (*q < 0x80) {
      ++q;
      continue;
    }
    std::size_t length;
    const char32_t cp = DecodeCharacter(q, end, &length);
    if (cp >= kStrayByte || (cp >= 0x80 && cp < 0xA0)) break;
    q += length;
  }
  return static_cast<std::size_t>(q - p);
}

// True for a character that may share a grapheme cluster with another
// character that takes columns: a spacing mark, the emoji joiner and the
// emoji presentation selector, a skin
// tone, a flag's letter, an emoji tag, a leading Hangul consonant and the
// halfwidth voicing marks. In a run without one every cluster has at most
// one character that takes columns, so the sum of their columns is the
// clusters' width, found without the break iterator.
bool MayJoin(char32_t cp) {
  if (cp < 0x900) return false;
  return cp == 0x200D || cp == 0xFE0F || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
         (cp >= 0x1F1E6 && cp <= 0x1F1FF) || (cp >= 0xE0020 && cp <= 0xE007F) ||
         (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0xA960 && cp <= 0xA97F) ||
         cp == 0xFF9E || cp == 0xFF9F ||
         (cp < kStrayByte && unicode::IsSpacingMark(cp));
}

// The columns of one grapheme cluster, from `from` to `to`: those of its
// widest character, at most two; a terminal draws an emoji picture in two
// whatever its characters are alone: a flag (two regional indicators), a
// character of emoji with the presentation selector U+FE0F after it, and
// a ZWJ sequence (a joiner before a pictographic character).
std::size_t ClusterWidth(const unsigned char* from, const unsigned char* to) {
  std::size_t widest = 0;
  int regional_indicators = 0;
  char32_t before = 0;
  for (const unsigned char* q = from; q < to;) {
    std::size_t length;
    const char32_t cp = DecodeCharacter(q, to, &length);
    q += length;
    widest = std::max(widest, CharacterWidth(cp));
    if (cp >= kStrayByte) {
      before = cp;
      continue;
    }
    regional_indicators += unicode::IsRegionalIndicator(cp);
    const bool picture =
        regional_indicators == 2 ||
        (cp == 0xFE0F && before < kStrayByte && unicode::IsEmoji(before)) ||
        (before == 0x200D && unicode::IsExtendedPictographic(cp));
    if (picture) return 2;
    before = cp;
  }
  return std::min<std::size_t>(widest, 2);
}

// The columns of a run of valid UTF-8 as a terminal draws it, a grapheme
// cluster (a character with its marks, an emoji with its modifiers and
// joined emoji) at a time.
std::size_t RunWidth(const unsigned char* p, std::size_t size) {
  std::size_t width = 0;
  unicode::ForEachCluster(p, size, [&](std::size_t from, std::size_t to) {
    width += ClusterWidth(p + from, p + to);
  });
  return width;
}

// The characters from `p` on, up to a control, an escape, a stray byte or
// one that may join another (MayJoin), or until more than `room` columns:
// in them each cluster has one character that takes columns, and their
// columns, added to `*width`, are the clusters'. Returns their bytes; 0
// when the first character is none of them.
std::size_t PlainCharacters(const unsigned char* p, const unsigned char* end,
                            std::size_t room, std::size_t* width) {
  const unsigned char* q = p;
  // Where the last character that takes columns began: the marks after it
  // are in its cluster.
  const unsigned char* last = p;
  std::size_t columns = 0;
  std::size_t last_columns = 0;
  while (q < end && columns <= room) {
    if (*q < 0x20 || *q == 0x7F) break;
    std::size_t length = 1;
    const char32_t cp = *q < 0x80 ? *q : DecodeCharacter(q, end, &length);
    if (cp >= kStrayByte || (cp >= 0x80 && cp < 0xA0)) break;
    if (MayJoin(cp)) {
      // The character before a joiner (and its marks) belongs to the
      // joiner's cluster.
      if (q > p) {
        q = last;
        columns -= last_columns;
      }
      break;
    }
    const std::size_t cp_columns = CharacterWidth(cp);
    if (cp_columns > 0) {
      last = q;
      last_columns = cp_columns;
    }
    columns += cp_columns;
    q += length;
  }
  *width += columns;
  return static_cast<std::size_t>(q - p);
}

// The width of `line`, or of enough of it to pass `limit`.
std::size_t MeasureUpTo(std::string_view line, std::size_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* end = p + line.size();
  std::size_t width = 0;
  while (p < end && width <= limit) {
#if defined(__SSE2__)
    if (end - p >= 16 && PrintableAscii16(p)) {
      width += 16;
      p += 16;
      continue;
    }
#endif
    if (end - p >= 8 && PrintableAscii8(p)) {
      width += 8;
      p += 8;
    } else if (*p == '\t') {
      width = (width / kTabStop + 1) * kTabStop;
      ++p;
    } else if (const std::size_t sgr = SgrLength(p, end); sgr > 0) {
      p += sgr;
    } else if (*p >= 0x20 && *p < 0x7F && (end - p == 1 || p[1] < 0x80)) {
      ++width;
      ++p;
    } else if (const std::size_t plain =
                   PlainCharacters(p, end, limit - width, &width);
               plain > 0) {
      p += plain;
    } else if (const std::size_t run = ClusterRun(p, end); run > 0) {
      width += RunWidth(p, run);
      p += run;
    } else {
      // A control character, or a byte that is no valid UTF-8.
      std::size_t length;
      width += CharacterWidth(DecodeCharacter(p, end, &length));
      p += length;
    }
  }
  return width;
}

// Bytes that take other than one column, CR and LF aside: as signed bytes,
// those below 20 and those from 7F on (every byte from 80 is below 0).
#if defined(NIMBREL_AVX2)
NIMBREL_TARGET_AVX2 bool OneColumnPerByteAvx2(const unsigned char* p,
                                              std::size_t n,
                                              std::size_t* done) {
  const __m256i space = _mm256_set1_epi8(0x1F);
  const __m256i del = _mm256_set1_epi8(0x7F);
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i other = _mm256_setzero_si256();
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    const __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(v, space),
                                               _mm256_cmpgt_epi8(del, v));
    const __m256i ends =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf));
    other = _mm256_or_si256(
        other, _mm256_andnot_si256(_mm256_or_si256(printable, ends),
                                   _mm256_set1_epi8(-1)));
  }
  *done = k;
  return _mm256_testz_si256(other, other) != 0;
}
#endif

// The columns of `line` when it holds printable ASCII and characters of
// two bytes from U+00A0 on alone: none of them may join another in a
// cluster (MayJoin), so each takes its own columns, as PlainCharacters
// adds them. False for any other line (a tab, a control, an escape, a
// longer character, a byte that is no valid UTF-8).
bool TwoByteColumns(std::string_view line, std::size_t* columns) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* end = p + line.size();
  const TwoByteWidths& table = TwoByteTable();
  std::size_t width = 0;
  while (p < end) {
    if (end - p >= 8 && PrintableAscii8(p)) {
      width += 8;
      p += 8;
      continue;
    }
    const unsigned char lead = *p;
    if (lead >= 0x20 && lead < 0x7F) {
      ++width;
      ++p;
      continue;
    }
    // C2 80 to C2 9F are the controls of 80 to 9F; C0 and C1 are overlong.
    if (lead < 0xC2 || lead > 0xDF || end - p < 2 || (p[1] & 0xC0) != 0x80 ||
        (lead == 0xC2 && p[1] < 0xA0)) {
      return false;
    }
    // Below U+0300 every character takes one column (LookedUpWidth).
    const std::size_t cp =
        static_cast<std::size_t>((lead & 0x1F) << 6) | (p[1] & 0x3F);
    width += cp < kTableFrom ? 1 : table[cp - kTableFrom];
    p += 2;
  }
  *columns = width;
  return true;
}

bool OneColumnByte(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n';
}

}  // namespace

bool OneColumnPerByte(std::string_view lines) {
  const auto* p = reinterpret_cast<const unsigned char*>(lines.data());
  std::size_t k = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2() && !OneColumnPerByteAvx2(p, lines.size(), &k)) return false;
#endif
  bool one = true;
  for (; k < lines.size(); ++k) one &= OneColumnByte(p[k]);
  return one;
}

std::size_t DisplayWidth(std::string_view line) {
  return MeasureUpTo(line, static_cast<std::size_t>(-1) - 2 * kTabStop);
}

bool FitsWidth(std::string_view line, std::size_t columns) {
  if (line.size() <= columns &&
      std::memchr(line.data(), '\t', line.size()) == nullptr) {
    return true;
  }
  // Greek, Cyrillic and the Latin letters beyond ASCII without the cluster
  // rules' steps.
  if (std::size_t width; TwoByteColumns(line, &width)) return width <= columns;
  return MeasureUpTo(line, columns) <= columns;
}

}  // namespace nimbrel
