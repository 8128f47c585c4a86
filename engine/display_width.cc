#include "engine/display_width.h"

#include <unicode/uchar.h>

#include <cstring>

#include "engine/text.h"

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

// The width of `line`, or of enough of it to pass `limit`.
std::size_t MeasureUpTo(std::string_view line, std::size_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* end = p + line.size();
  std::size_t width = 0;
  while (p < end && width <= limit) {
    if (*p == '\t') {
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
