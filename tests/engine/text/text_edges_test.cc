// SPDX-License-Identifier: GPL-3.0-or-later
// The text room at the exact edges of its ranges: a view that ends one
// byte before more bytes, the last offset a search plan holds, the first
// printable character past the C1 controls, the ends of the ASCII capitals.

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/case_fold.h"
#include "engine/text/display_width.h"
#include "engine/text/line_ends.h"
#include "engine/text/search_plan.h"
#include "engine/text/text_finder.h"
#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// A line end at the end of a view is read from the view alone: a CR there
// ends its line by itself though the byte after the view is an LF; and at
// the end of its allocation nothing past it is touched.
TEST(TextEdges, ACrEndingAViewIsALineEndOfItsOwn) {
  const std::string bytes = "ab\r\ncd";
  const std::string_view cut = std::string_view(bytes).substr(0, 3);  // ab\r
  EXPECT_EQ(NextLineEnd(cut, 0), 2u);
  EXPECT_EQ(AfterLineEnd(cut, 2), 3u);
  EXPECT_EQ(AfterLineEnd(bytes, 2), 4u);
  const auto exact = std::make_unique<char[]>(3);
  std::memcpy(exact.get(), "ab\r", 3);
  EXPECT_EQ(AfterLineEnd(std::string_view(exact.get(), 3), 2), 3u);
}

// A find text whose spellings run on past the offsets a plan holds: the
// plan ends at its last offset, and the text is found in every spelling.
TEST(TextEdges, SpellingsThatRunPastThePlansOffsets) {
  for (std::size_t before = kOffsets - 2; before <= kOffsets; ++before) {
    SCOPED_TRACE(before);
    std::u32string folded(before, U'a');
    folded += U's';  // s, S or the long s (two bytes)
    SpellingsOfEach spellings;
    for (char32_t c : folded) spellings.push_back(Spellings(c));
    const std::vector<ByteSet> bytes = PossibleBytes(spellings, 0);
    ASSERT_EQ(bytes.size(), std::min(before + 1, kOffsets));
    if (before < kOffsets) {
      EXPECT_TRUE(Holds(bytes[before], 's'));
      EXPECT_TRUE(Holds(bytes[before], 0xC5));  // the long s's lead byte
    }
    const std::string part(before, 'a');
    const TextFinder finder(part + "S");
    EXPECT_EQ(finder.Find("x" + part + "\xc5\xbf"), 2u);
    EXPECT_EQ(finder.Find("x" + part + "s"), 2u);
    EXPECT_EQ(finder.Find("x" + part + "t"), 0u);
  }
}

// The C0 and C1 controls take no column; the space and the no-break space
// after the C1 controls take one each.
TEST(TextEdges, WidthsAroundTheControls) {
  struct Case {
    const char* text;
    std::size_t width;
  };
  const Case cases[] = {
      {"\x1f", 0},     {" ", 1},        {"~", 1},
      {"\x7f", 0},     {"\xc2\x80", 0}, {"\xc2\x9f", 0},
      {"\xc2\xa0", 1}, {"\xc2\xa1", 1}, {"a\xc2\xa0z", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  }
}

// The ASCII capitals fold from A to Z and nothing around them does, also
// on the general search a text beyond ASCII takes.
TEST(TextEdges, CapitalsFoldFromAToZ) {
  EXPECT_EQ(FoldCharacter(U'A'), U'a');
  EXPECT_EQ(FoldCharacter(U'Z'), U'z');
  EXPECT_EQ(FoldCharacter(U'@'), U'@');
  EXPECT_EQ(FoldCharacter(U'['), U'[');
  EXPECT_EQ(FoldCharacter(U'`'), U'`');
  struct Case {
    const char* part;
    const char* text;
    std::size_t found;
  };
  const Case cases[] = {
      {"Z\xc3\xbcrich", "in z\xc3\x9crich", 4},
      {"z\xc3\xbcrich", "in Z\xc3\xbcRICH", 4},
      {"\xc3\xa4 Az", "\xc3\x84 aZ", 1},
      {"\xc3\xa4@", "\xc3\x84`", 0},
      {"\xc3\xa4[", "\xc3\x84{", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFinder(c.part).Find(c.text), c.found) << c.part;
  }
}

}  // namespace
}  // namespace nimbrel
