// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display_width.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

#include "engine/text.h"
#include "engine/vector_code.h"

namespace nimbrel {

namespace {

constexpr std::size_t kTabStop = 8;

std::size_t CharacterWidth(char32_t cp) {
  if (cp >= kStrayByte) return 1;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if (cp < 0x300) return 1;
  const auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return 0;
    default:
      break;
  }
  // Hangul vowels and final consonants join the syllable before them.
  if (cp >= 0x1160 && cp <= 0x11FF) return 0;
  switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    default:
      return 1;
  }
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
    } else if (*p >= 0x20 && *p < 0x7F) {
      ++width;
      ++p;
    } else {
      std::size_t length;
      width += CharacterWidth(DecodeCharacter(p, end, &length));
      p += length;
    }
  }
  return width;
}

}  // namespace

std::size_t DisplayWidth(std::string_view line) {
  return MeasureUpTo(line, static_cast<std::size_t>(-1) - 2 * kTabStop);
}

bool FitsWidth(std::string_view line, std::size_t columns) {
  if (line.size() <= columns &&
      std::memchr(line.data(), '\t', line.size()) == nullptr) {
    return true;
  }
  return MeasureUpTo(line, columns) <= columns;
}

}  // namespace nimbrel
