#include "engine/text.h"

#include <string>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

using namespace std::string_literals;

TEST(CompareBinary, UnsignedByteOrderWithPrefixFirst) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const Case cases[] = {
      {"B", "a", -1},       {"a", "B", 1},          {"abc", "abc", 0},
      {"ab", "abc", -1},    {"", "a", -1},          {"", "", 0},
      {" z", "a", -1},      {"\x7f", "\x80", -1},  // unsigned
      {"\xc3\xa9", "z", 1}, {"a\0b"s, "a\0c"s, -1}, {"a\0"s, "a", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareBinary(c.a, c.b), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(FindText, PositionsAndFolding) {
  struct Case {
    std::string text, part;
    std::size_t position;
  };
  const Case cases[] = {
      {"Hello tagline", "TAGLINE", 7},
      {"hello", "xyz", 0},
      {"aaab", "aab", 2},
      {"abc", "abcd", 0},
      {"abc", "", 1},
      {"", "a", 0},
      {"ActivateNP = FALSE", "activatenp = false", 1},
      {"ActivateNP=False", "ActivateNP = False", 0},
      // Non-ASCII letters fold by Unicode simple case folding.
      {"Caf\xc3\x89 noir", "caf\xc3\xa9", 1},  // CAFÉ / café
      {"x \xce\xa3\xce\xb9\xcf\x82", "\xcf\x83\xce\x99\xcf\x83",
       3},                                                  // Σις / σΙσ
      {"\xd0\x96\xd1\x83\xd0\xba", "\xd0\xb6\xd0\xa3", 1},  // Жук / жУ
      // The Kelvin sign folds to k, the long s to s.
      {"5 \xe2\x84\xaa", "k", 3},
      {"Me\xc5\xbfs", "SS", 3},
      // Positions count bytes of the text.
      {"\xc3\xa9\xc3\xa9x", "X", 5},
      // Invalid bytes match only themselves.
      {"caf\xe9 au lait", "CAF\xe9", 1},
      {"caf\xe9", "caf\xc3\xa9", 0},
      {"caf\xc3\xa9", "caf\xe9", 0},
      {"\xe9\x80\x80", "\xe9", 0},  // a valid 3-byte character
      {"a\xff"
       "b",
       "\xff"
       "B",
       2},
      {"nul\0here"s, "\0H"s, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.part), c.position)
        << "'" << c.text << "' / '" << c.part << "'";
  }
}

TEST(FindText, ManyCandidatesBeforeTheMatch) {
  std::string text(100000, 'a');
  text += "ab";
  EXPECT_EQ(FindText(text, "AB"), 100001u);
  EXPECT_EQ(FindText(text, "aC"), 0u);
}

}  // namespace
}  // namespace nimbrel
