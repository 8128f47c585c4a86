// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/tagline_text.h"

#include <string>

#include "engine/collection/add_command.h"
#include "gtest/gtest.h"

namespace nimbrel {
namespace {

using Kind = TextFault::Kind;

// The texts sit just outside the refused ranges: tab among the C0 controls, U+00A0 right after the
// C1 controls, U+2027 and U+202A on either side of the two separators.
TEST(TaglineText, TextIsFitWhateverItsScript) {
  for (const std::string text :
       {"", "plain ASCII ~!", "a\ttab", "caf\xc3\xa9 \xe2\x82\xac",
        "\xf0\x9f\x90\x88 cat", "\xc2\xa0no-break space, \xc2\xa0",
        "\xe2\x80\xa7 and \xe2\x80\xaa the one before U+2028 and after"}) {
    EXPECT_FALSE(FindTextFault(text)) << text;
  }
}

// Offset counts bytes from 0. Position counts from 1, in characters for a control but in bytes for
// a stray byte: the euro sign before U+009F gives offset 3 and position 2. The first fault wins,
// so 0xFF is reported though an ESC follows it.
TEST(TaglineText, FindsTheFirstControlOrStrayByte) {
  const struct {
    std::string text;
    Kind kind;
    std::size_t offset;
    std::int64_t position;
    std::string said;
  } cases[] = {
      {std::string("\0", 1), Kind::kControl, 0, 1, "U+0000 NUL at character 1"},
      {"ab\033[0m", Kind::kControl, 2, 3, "U+001B ESC at character 3"},
      {"\xc3\xa9\r", Kind::kControl, 2, 2, "U+000D CR at character 2"},
      {"x\x1f", Kind::kControl, 1, 2, "U+001F US at character 2"},
      {"x\x7f", Kind::kControl, 1, 2, "U+007F DEL at character 2"},
      {"\xc2\x80", Kind::kControl, 0, 1, "U+0080 PAD at character 1"},
      {"\xe2\x82\xac\xc2\x9f", Kind::kControl, 3, 2,
       "U+009F APC at character 2"},
      {"a\xe2\x80\xa8", Kind::kControl, 1, 2,
       "U+2028 LINE SEPARATOR at character 2"},
      {"\x80", Kind::kNotUtf8, 0, 1, "byte 0x80 at byte 1"},
      {"ok\xc3", Kind::kNotUtf8, 2, 3, "byte 0xC3 at byte 3"},  // cut short
      {"\xe0\x80\x80", Kind::kNotUtf8, 0, 1, "byte 0xE0 at byte 1"},
      {"\xf4\x90\x80\x80", Kind::kNotUtf8, 0, 1, "byte 0xF4 at byte 1"},
      {"a\xff\x1b", Kind::kNotUtf8, 1, 2, "byte 0xFF at byte 2"},
  };
  for (const auto& c : cases) {
    const TextFault fault = FindTextFault(c.text);
    EXPECT_EQ(fault.kind, c.kind) << c.said;
    EXPECT_EQ(fault.offset, c.offset) << c.said;
    EXPECT_EQ(fault.position, c.position) << c.said;
    // The description is built from the fault alone, without the text, so its kind has to tell
    // whether position counts characters or bytes.
    EXPECT_EQ(DescribeTextFault(fault), c.said);
  }
}

TEST(TaglineText, ControlsAreTheC0C1AndSeparators) {
  // The range runs well past U+2029, so a control reported anywhere else below U+3000 fails too.
  for (char32_t c = 0; c < 0x3000; ++c) {
    const bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) ||
                         c == 0x2028 || c == 0x2029;
    // The cast prints the code point as a number; C++20 deletes stream output of char32_t.
    EXPECT_EQ(IsControlCharacter(c), control) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace nimbrel
