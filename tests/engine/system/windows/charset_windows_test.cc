// SPDX-License-Identifier: GPL-3.0-or-later
// A mail's charsets through Windows' code pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/charset.h"

namespace nimbrel {
namespace {

// Runs ConvertToUtf8 over a table of encoded bytes and their expected UTF-8, then over names it
// must refuse, where the output has to end up empty.
TEST(WindowsCharsets, ConvertTheCharsetsMailIsWrittenIn) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows, so "\xff"
  // and "b" must stay apart. In UTF-7, "AOk" is base64 for the 16 bits 0x00E9, which is é.
  const std::vector<Case> cases = {
      {"windows-1252", "5 \x80, \x93quoted\x94",
       "5 \xe2\x82\xac, \xe2\x80\x9cquoted\xe2\x80\x9d"},
      {"ISO-8859-1", "caf\xe9", "caf\xc3\xa9"},
      {"iso-8859-2", "\xb1", "\xc4\x85"},
      {"ISO_8859-15", "\xa4", "\xe2\x82\xac"},
      {"KOI8-R", "\xc1", "\xd0\xb0"},
      {"Shift_JIS", "\x82\xa0", "\xe3\x81\x82"},
      {"utf-8", "ok \xc3\xa9", "ok \xc3\xa9"},
      // What the charset has no character for is U+FFFD, never dropped.
      {"UTF-8",
       "a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"UTF-7", "+AOk-", "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    std::string utf8;
    EXPECT_EQ(ConvertToUtf8(c.name, c.bytes, utf8), CharsetResult::kConverted)
        << c.name;
    EXPECT_EQ(utf8, c.utf8) << c.name;
  }
}

TEST(WindowsCharsets, KnowNoCharsetByAnotherName) {
  // Starts non-empty so that the first refused name shows the output is cleared; the later names
  // show that nothing is written to it.
  std::string utf8 = "left over";
  for (const char* name :
       {"x-unknown", "", "utf-8//TRANSLIT", "../cp1252", "windows-1252\n"}) {
    EXPECT_EQ(ConvertToUtf8(name, "abc", utf8), CharsetResult::kUnknownCharset)
        << name;
    EXPECT_EQ(utf8, "");
  }
  EXPECT_TRUE(NamesUsAscii("ANSI_X3.4-1968"));
}

}  // namespace
}  // namespace nimbrel
