// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/reference_utf8.h"

namespace nimbrel {
namespace {

// Checks CharacterCount first against a table of short strings with fixed counts, then against the
// reference counter in fuzz on 2000 generated texts. The table sets the rule: a complete valid
// sequence counts one, and so does each byte that belongs to none. The generated texts check that
// the rule holds whatever the length and wherever the invalid bytes fall.
TEST(CharacterCount, CountsUtf8CharactersAndStrayBytes) {
  struct Case {
    std::string line;
    std::int64_t count;
  };
  // A broken sequence counts by its bytes, so e2 82 gives 2. In the mixed line, "café" gives 4, "
  // au lait " 9 and the last two characters 2, in all 15.
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"a long line of plain ASCII text", 31},
      {"\xc3\xa9", 1},          // é
      {"\xe2\x82\xac", 1},      // €
      {"\xf0\x9f\x98\x80", 1},  // an emoji
      {"caf\xc3\xa9 au lait \xe2\x82\xac!", 15},
      {"\xc3", 1},              // cut short
      {"\xe2\x82", 2},          // cut short
      {"\xc0\x80", 2},          // overlong
      {"\xed\xa0\x80", 3},      // a surrogate
      {"\xf4\x90\x80\x80", 4},  // above U+10FFFF
      {"\x80\xbf", 2},          // stray continuations
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterCount(c.line), c.count) << c.line;
  }
}

// Long texts are counted a vector at a time where they are valid UTF-8:
// the same count as character by character, wherever an invalid byte or a
// sequence cut short stands.
TEST(CharacterCount, LongTextsCountAsCharacterByCharacter) {
  // Includes the lowest and highest sequences of two, three and four bytes, such as c2 80 and df
  // bf, and ed 9f bf, the last before the surrogates.
  const std::vector<std::string> valid = {"a",
                                          "Z",
                                          " ",
                                          "\r\n",
                                          "\xc3\xa9",
                                          "\xcf\x86",
                                          "\xe2\x82\xac",
                                          "\xe0\xa0\x80",
                                          "\xed\x9f\xbf",
                                          "\xef\xbf\xbf",
                                          "\xf0\x90\x80\x80",
                                          "\xf4\x8f\xbf\xbf",
                                          "\xf0\x9f\x98\x80",
                                          "\xc2\x80",
                                          "\xdf\xbf"};
  // Several lie just outside a valid limit: e0 9f bf is one below e0 a0 80, f4 90 80 80 one above
  // f4 8f bf bf.
  const std::vector<std::string> invalid = {"\xc3",
                                            "\xe2\x82",
                                            "\xf0\x9f\x98",
                                            "\xc0\x80",
                                            "\xc1\xbf",
                                            "\xe0\x9f\xbf",
                                            "\xed\xa0\x80",
                                            "\xf4\x90\x80\x80",
                                            "\xf5\x80\x80\x80",
                                            "\xf0\x8f\xbf\xbf",
                                            "\x80",
                                            "\xbf",
                                            "\xff",
                                            "\xfe",
                                            "\xc3\xa9\xa9"};
  std::mt19937 rng(31);
  // Needs n above 0: n - 1 would otherwise wrap to the largest size_t.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t size = 200 + pick(3000);
    while (text.size() < size) text += valid[pick(valid.size())];
    // The insertion may also split a valid character. Odd rounds that are not multiples of 5 skip
    // both changes and stay wholly valid.
    if (round % 2 == 0) {
      text.insert(pick(text.size() + 1), invalid[pick(invalid.size())]);
    }
    if (round % 5 == 0) text.resize(text.size() - pick(4));  // cut at the end
    ASSERT_EQ(CharacterCount(text),
              static_cast<std::int64_t>(fuzz::CharacterCount(text)))
        << "round " << round;
  }
}

}  // namespace
}  // namespace nimbrel
