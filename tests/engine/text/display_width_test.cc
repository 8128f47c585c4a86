// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/display_width.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

TEST(DisplayWidth, ColumnsAsATerminalShowsThem) {
  struct Case {
    std::string line;
    std::size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"Plain ASCII tagline.", 20},
      {"caf\xc3\xa9", 4},               // é precomposed
      {"cafe\xcc\x81", 4},              // e + combining acute
      {"\xe6\x97\xa5\xe6\x9c\xac", 4},  // 日本: wide
      {"\xef\xbc\xa1", 2},              // fullwidth A
      {"\xef\xbd\xb1", 1},              // halfwidth katakana A
      {"\xea\xb0\x80", 2},              // 가, precomposed syllable
      {"\xe1\x84\x80\xe1\x85\xa1", 2},  // ᄀ + ᅡ, conjoining jamo
      {"\xf0\x9f\x98\x80", 2},          // 😀 emoji, wide
      {"a\xe2\x80\x8b"
       "b",
       2},                                              // zero-width space
      {"a\xe2\x83\x9d", 1},                             // enclosing circle
      {"\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1", 5},  // Σοφία
      {"a\tb", 9},                                      // tab to column 8
      {"12345678\tx", 17},
      {"a\x07"
       "b\x7f",
       2},              // controls take none
      {"caf\xe9", 4},   // a stray byte shows as one
      {"\xe6\x97", 2},  // a cut sequence: two strays
      // SGR escapes (colours, styles) take no column; other escapes are
      // a control and the characters after it.
      {"\x1b[31mred\x1b[0m", 3},
      {"\x1b[1;38;5;196mX\x1b[m!", 2},
      {"\x1b[38:2:255:0:0mX", 1},
      {"\x1b(B", 2},
      {"\x1b[31", 3},
      {"\x1b[31m\xe6\x97\xa5\x1b[0m", 2},
      // A grapheme cluster takes its widest character's columns.
      {"\xf0\x9f\x91\x8d", 2},                  // thumbs up
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", 2},  // with a skin tone
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbdx", 3},
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f"
       "\x91\xa7",
       2},  // a family: three emoji joined by ZWJ
      {"x\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9y", 4},
      {"\xe6\x97\xa5\xcc\x81", 2},      // a wide character with a mark
      {"\xf0\x9f\x91\x8d\xe6\x97", 4},  // an emoji, then two strays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.line), c.width) << c.line;
    EXPECT_TRUE(FitsWidth(c.line, c.width)) << c.line;
    if (c.width > 0) {
      EXPECT_FALSE(FitsWidth(c.line, c.width - 1)) << c.line;
    }
  }
}

// Emoji as terminals (and wcwidth with emoji sequences) draw them: a flag
// of two regional indicators, a character with the emoji presentation
// selector U+FE0F and a ZWJ sequence are one picture of two columns,
// whatever width their characters have alone.
TEST(DisplayWidth, EmojiSequencesTakeTwoColumns) {
  struct Case {
    std::string line;
    std::size_t width;
  };
  const Case cases[] = {
      {"\U0001F1E9\U0001F1EA", 2},  // 🇩🇪 a flag
      {"\U0001F1E9\U0001F1EA!", 3},
      {"Prost \U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 10},  // two flags
      {"\U0001F1E9", 1},    // a lone regional indicator
      {"\u2764\uFE0F", 2},  // ❤️ red heart
      {"\u2764", 1},        // ❤ without the selector
      {"I \u2764\uFE0F NY", 7},
      {"\u263A\uFE0F", 2},                      // ☺️
      {"\u2764\uFE0E", 1},                      // text presentation stays 1
      {"1\uFE0F\u20E3", 2},                     // 1️⃣ a keycap
      {"\U0001F3F3\uFE0F\u200D\U0001F308", 2},  // 🏳️‍🌈 rainbow flag
      {"\U0001F3F4\u200D\u2620\uFE0F", 2},      // 🏴‍☠️ pirate flag
      {"\U0001F469\u200D\U0001F4BB", 2},        // 👩‍💻 technologist
      {"\U0001F9D1\U0001F3FD\u200D\U0001F680",
       2},  // 🧑🏽‍🚀 with a tone
      {"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067"
       "\U000E007F",
       2},  // 🏴󠁧󠁢󠁥󠁮󠁧󠁿 a subdivision flag, by tags
      {"a\U0001F3F3\uFE0F\u200D\U0001F308b\u2764\uFE0Fc", 7},
      // A joiner between letters joins no picture.
      {"a\u200Db", 2},
      {"\u00E9\u200D\u00E9", 2},
      // Clusters beside a flag: a Devanagari conjunct (ka, virama, ka) is
      // one, a Tamil one two.
      {"\U0001F1E9\U0001F1EA\u0915\u094D\u0915", 3},
      {"\U0001F1E9\U0001F1EA\u0B95\u0BCD\u0B95", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.line), c.width) << c.line;
    EXPECT_TRUE(FitsWidth(c.line, c.width)) << c.line;
    if (c.width > 0) {
      EXPECT_FALSE(FitsWidth(c.line, c.width - 1)) << c.line;
    }
  }
}

TEST(DisplayWidth, LongLinesAgainstTheLimit) {
  const std::string ascii(200, 'x');
  EXPECT_TRUE(FitsWidth(ascii, 200));
  EXPECT_FALSE(FitsWidth(ascii, 76));
  std::string wide;
  for (int k = 0; k < 40; ++k) wide += "\xe6\xbc\xa2";  // 漢, 3 bytes
  EXPECT_EQ(DisplayWidth(wide), 80u);
  EXPECT_TRUE(FitsWidth(wide, 80));
  EXPECT_FALSE(FitsWidth(wide, 79));
  std::string marks = "a";
  for (int k = 0; k < 100; ++k) marks += "\xcc\x88";  // 100 diaereses
  EXPECT_TRUE(FitsWidth(marks, 1));
  EXPECT_FALSE(FitsWidth(std::string(10, '\t'), 76));
}

// FitsWidth adds up the columns of lines of ASCII and two-byte characters
// without the cluster rules: it must say what measuring says, at the width
// and either side of it, for every such character (marks, the C1 controls,
// the soft hyphen, Hebrew and Arabic points) and for the encodings it must
// not take (overlong, cut short, stray, a tab, an escape, a longer
// character among them).
TEST(DisplayWidth, FitsTwoByteTextAsMeasured) {
  const std::string filler = "Greek and Cyrillic taglines ";
  std::vector<std::string> lines = {
      "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 " +
          filler,
      "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 " + filler + filler,
      "e\xcc\x81\xcc\x81\xcc\x81" + filler,                 // combining acutes
      "\xc2\x85\xc2\x9f" + filler,                          // C1 controls
      "\xc2\xa0\xc2\xad\xc2\xbf" + filler,                  // NBSP, soft hyphen
      "\xd7\xa9\xd6\xb8\xd7\x9c\xd7\x95\xd6\xb9" + filler,  // Hebrew points
      "\xd8\xa7\xd9\x8b\xd9\x90\xdb\x9d" + filler,  // Arabic marks, end of ayah
      "\xc0\xaf\xc1\xbf" + filler,                  // overlong
      filler + "\xc3",                              // cut short at the end
      "\xc3" + filler,                              // lead without its tail
      "\xa9\xa9" + filler,                          // stray tails
      "\xc3\xa9\t" + filler,                        // a tab
      "\x1b[1m\xc3\xa9\x1b[0m" + filler,            // an escape
      "\xc3\xa9\xe6\xbc\xa2\xf0\x9f\x98\x80" + filler,  // 漢 and an emoji
  };
  for (char32_t cp = 0x80; cp < 0x800; ++cp) {
    std::string character = {static_cast<char>(0xC0 | (cp >> 6)),
                             static_cast<char>(0x80 | (cp & 0x3F))};
    lines.push_back(character + character + filler + character);
  }
  for (const std::string& line : lines) {
    const std::size_t width = DisplayWidth(line);
    for (std::size_t columns : {width - 1, width, width + 1}) {
      EXPECT_EQ(FitsWidth(line, columns), width <= columns)
          << testing::PrintToString(line) << " in " << columns;
    }
  }
}

// A run is one column a byte only when every byte but its line ends is
// printable ASCII, wherever the other byte stands (in a vector or after).
TEST(DisplayWidth, OneColumnPerByteOnlyForPrintableAscii) {
  const std::string plain = "Cats ~ dogs!\r\nsecond line\rthird\n";
  EXPECT_TRUE(OneColumnPerByte(""));
  for (std::size_t size : {1, 31, 32, 33, 64, 100}) {
    std::string run;
    while (run.size() < size) run += plain;
    run.resize(size);
    EXPECT_TRUE(OneColumnPerByte(run)) << size;
    for (std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
      for (const char* other :
           {"\t", "\x1b", "\x7f", "\x80", "\xc3", "\x1f", "\x01", "\xff"}) {
        std::string changed = run;
        changed[at] = other[0];
        EXPECT_FALSE(OneColumnPerByte(changed)) << size << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace nimbrel
