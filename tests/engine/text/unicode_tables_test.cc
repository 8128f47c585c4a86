// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/unicode_tables.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/utf8.h"
#include "gtest/gtest.h"
#if NIMBREL_TEST_ICU
#include "unicode/ubrk.h"
#include "unicode/uchar.h"
#include "unicode/uscript.h"
#include "unicode/utext.h"
#endif

namespace nimbrel::unicode_tables {
namespace {

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// The cluster boundaries (byte offsets after each cluster) of valid UTF-8.
std::vector<std::size_t> Boundaries(const std::string& text) {
  std::vector<std::size_t> ends;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    at += ClusterLength(p + at, p + text.size());
    ends.push_back(at);
  }
  return ends;
}

// One line of GraphemeBreakTest.txt: the text and its boundaries.
struct BreakCase {
  std::string text;
  std::vector<std::size_t> ends;
  std::string line;
};

std::vector<BreakCase> GraphemeBreakTests() {
  std::vector<BreakCase> cases;
  std::ifstream file(NIMBREL_TEST_UCD "/auxiliary/GraphemeBreakTest.txt");
  EXPECT_TRUE(file);
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line.substr(0, line.find('#')));
    BreakCase c;
    c.line = line;
    bool usable = true;
    for (std::string field; fields >> field;) {
      if (field == "\xC3\xB7") {  // ÷
        if (!c.text.empty()) c.ends.push_back(c.text.size());
      } else if (field != "\xC3\x97") {  // ×
        const auto cp = static_cast<char32_t>(std::stoul(field, nullptr, 16));
        usable = usable && !IsSurrogate(cp);  // no UTF-8 for those
        c.text += EncodeUtf8(cp);
      }
    }
    if (usable && !c.text.empty()) cases.push_back(c);
  }
  return cases;
}

// The Unicode Character Database's own test of the extended grapheme
// cluster rules, every line of it that UTF-8 can spell.
TEST(UnicodeTables, ClustersAsGraphemeBreakTestHasThem) {
  const std::vector<BreakCase> cases = GraphemeBreakTests();
  ASSERT_GT(cases.size(), 500u);
  for (const BreakCase& c : cases) {
    EXPECT_EQ(Boundaries(c.text), c.ends) << c.line;
  }
}

TEST(UnicodeTables, FoldPairsAreTheFoldingThatChanges) {
  std::size_t changing = 0;
  for (char32_t cp = 0; cp < 0x110000; ++cp) changing += SimpleFold(cp) != cp;
  ASSERT_EQ(FoldPairs().size(), changing);
  for (const FoldPair& pair : FoldPairs()) {
    EXPECT_EQ(SimpleFold(pair.from), pair.to)
        << std::hex << static_cast<std::uint32_t>(pair.from);
  }
  EXPECT_EQ(SimpleFold(U'\u212A'), U'k');               // Kelvin sign
  EXPECT_EQ(SimpleFold(U'\u1E9E'), U'\u00DF');          // capital sharp s
  EXPECT_EQ(SimpleFold(U'\U00010400'), U'\U00010428');  // Deseret
  EXPECT_EQ(SimpleFold(U'\u0130'), U'\u0130');          // İ: full folding only
}

#if NIMBREL_TEST_ICU

GraphemeBreak FromIcu(std::int32_t value) {
  switch (value) {
    case U_GCB_CR:
      return GraphemeBreak::kCr;
    case U_GCB_LF:
      return GraphemeBreak::kLf;
    case U_GCB_CONTROL:
      return GraphemeBreak::kControl;
    case U_GCB_EXTEND:
      return GraphemeBreak::kExtend;
    case U_GCB_ZWJ:
      return GraphemeBreak::kZwj;
    case U_GCB_REGIONAL_INDICATOR:
      return GraphemeBreak::kRegionalIndicator;
    case U_GCB_PREPEND:
      return GraphemeBreak::kPrepend;
    case U_GCB_SPACING_MARK:
      return GraphemeBreak::kSpacingMark;
    case U_GCB_L:
      return GraphemeBreak::kL;
    case U_GCB_V:
      return GraphemeBreak::kV;
    case U_GCB_T:
      return GraphemeBreak::kT;
    case U_GCB_LV:
      return GraphemeBreak::kLv;
    case U_GCB_LVT:
      return GraphemeBreak::kLvt;
    default:
      return GraphemeBreak::kOther;
  }
}

// The columns the engine gives a character from ICU's data.
std::uint8_t IcuColumns(UChar32 c) {
  const std::int8_t type = u_charType(c);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
      type == U_FORMAT_CHAR || (c >= 0x1160 && c <= 0x11FF)) {
    return 0;
  }
  const std::int32_t width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// The parts of an Indic conjunct, from ICU's properties: consonant,
// virama, extending.
std::array<bool, 3> IcuConjunctParts(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  const bool in_script =
      script == USCRIPT_DEVANAGARI || script == USCRIPT_BENGALI ||
      script == USCRIPT_GUJARATI || script == USCRIPT_ORIYA ||
      script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM;
  const std::int32_t category =
      u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
  const std::int32_t cluster_break =
      u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
  return {in_script && category == U_INSC_CONSONANT,
          in_script && category == U_INSC_VIRAMA,
          (cluster_break == U_GCB_EXTEND && u_getCombiningClass(c) != 0) ||
              cluster_break == U_GCB_ZWJ};
}

// ICU 72 and the tables are both Unicode 15.0: on every code point they
// agree about every property the engine asks for.
TEST(UnicodeTables, AgreeWithIcuOnEveryCodePoint) {
  ASSERT_STREQ(U_UNICODE_VERSION, "15.0");
  int differences = 0;
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    if (IsSurrogate(cp)) continue;
    const auto c = static_cast<UChar32>(cp);
    const CharacterFacts facts = FactsOf(cp);
    const bool same =
        SimpleFold(cp) ==
            static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)) &&
        facts.columns == IcuColumns(c) &&
        facts.grapheme_break ==
            FromIcu(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) &&
        facts.extended_pictographic ==
            u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) &&
        facts.emoji == u_hasBinaryProperty(c, UCHAR_EMOJI) &&
        facts.spacing_mark == (u_charType(c) == U_COMBINING_SPACING_MARK) &&
        (facts.grapheme_break == GraphemeBreak::kRegionalIndicator) ==
            u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) &&
        std::array<bool, 3>{facts.conjunct_consonant, facts.conjunct_virama,
                            facts.conjunct_extend} == IcuConjunctParts(c);
    if (!same && ++differences <= 20) {
      ADD_FAILURE() << "U+" << std::hex << std::uppercase
                    << static_cast<std::uint32_t>(cp);
    }
  }
  EXPECT_EQ(differences, 0);
}

std::vector<std::size_t> IcuBoundaries(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  ubrk_setUText(it, &ut, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::vector<std::size_t> ends;
  ubrk_first(it);
  for (std::int32_t to = ubrk_next(it); to != UBRK_DONE; to = ubrk_next(it)) {
    ends.push_back(static_cast<std::size_t>(to));
  }
  ubrk_close(it);
  utext_close(&ut);
  return ends;
}

// Clusters as ICU's break iterator finds them, in texts of characters
// drawn from every kind the rules tell apart: marks, joiners, emoji and
// their modifiers, flags' letters, Hangul jamo and syllables, Indic
// consonants, viramas, prepended and spacing marks (ICU joins a conjunct,
// consonant + virama + consonant, where Unicode 15.0's rules alone would
// break), controls, CR and LF.
TEST(UnicodeTables, ClustersAgreeWithIcu) {
  const std::vector<char32_t> kinds = {
      U'a',    U'\r',   U'\n',   0x01,    0x0300,  0x0308,  0x200D,  0x200B,
      0x200C,  0xFE0F,  0x1F3FB, 0x1F3FF, 0x1F1E6, 0x1F1E9, 0x1F1EA, 0x1F600,
      0x1F468, 0x1F469, 0x2764,  0x00A9,  0x1100,  0x1161,  0x11A8,  0xAC00,
      0xAC01,  0x0600,  0x0915,  0x093F,  0x094D,  0x0903,  0x0E33,  0x1F44D,
      0xE0067, 0xE007F, 0x1F3F4, 0x05D0,  0x0E01,  0xFF9E,  0xD55C,  0x1F9D1,
      0x2640,  0x20E3,  0x0995,  0x09CD,  0x0D15,  0x0D4D,  0x0B95,  0x0BCD,
      0x093C,  0x093E,  0x0951};
  std::mt19937 random(20250102);
  std::uniform_int_distribution<std::size_t> pick(0, kinds.size() - 1);
  std::uniform_int_distribution<int> length(1, 8);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = length(random); k > 0; --k)
      text += EncodeUtf8(kinds[pick(random)]);
    ASSERT_EQ(Boundaries(text), IcuBoundaries(text)) << text;
  }
  for (const BreakCase& c : GraphemeBreakTests()) {
    EXPECT_EQ(Boundaries(c.text), IcuBoundaries(c.text)) << c.line;
  }
}

#endif

}  // namespace
}  // namespace nimbrel::unicode_tables
