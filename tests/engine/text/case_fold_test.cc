// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/case_fold.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/text_finder.h"
#include "gtest/gtest.h"

namespace nimbrel {
namespace {

std::vector<std::string> SpelledAs(char32_t folded) {
  std::vector<std::string> out;
  for (const Spelling& s : Spellings(folded)) {
    std::string bytes;
    for (std::size_t k = 0; k < s.length; ++k) bytes += char(s.at(k));
    out.push_back(bytes);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every character that folds to the same one, and nothing else; a stray
// byte is only itself.
TEST(Spellings, EveryCharacterThatFoldsAlike) {
  struct Case {
    char32_t folded;
    std::vector<std::string> spellings;  // sorted
  };
  const Case cases[] = {
      {U'a', {"A", "a"}},
      {U'k', {"K", "k", "\xe2\x84\xaa"}},                     // the Kelvin sign
      {U's', {"S", "s", "\xc5\xbf"}},                         // the long s
      {U'\u03c3', {"\xce\xa3", "\xcf\x82", "\xcf\x83"}},      // Σ ς σ
      {U'\u0441', {"\xd0\xa1", "\xd1\x81", "\xe1\xb2\x83"}},  // С с ᲃ
      {U'1', {"1"}},
      {kStrayByte + 0xE9, {"\xe9"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpelledAs(c.folded), c.spellings) << std::uint32_t(c.folded);
  }
}

TEST(SpelledAt, TheLengthOfTheSpellingThatBegins) {
  const std::vector<Spelling> k = Spellings(U'k');
  const std::string text = "K\xe2\x84\xaa\xe2\x84x";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  EXPECT_EQ(SpelledAt(k, p, end), 1u);
  EXPECT_EQ(SpelledAt(k, p + 1, end), 3u);
  EXPECT_EQ(SpelledAt(k, p + 4, end), 0u);  // a sequence cut off
  EXPECT_EQ(SpelledAt(k, p + 6, end), 0u);
}

TEST(FoldCase, EqualExactlyWhenFindTakesTheTextsForTheSame) {
  struct Case {
    std::string a, b;
  };
  const Case cases[] = {
      {"Hello", "hELLO"},
      {"CAF\xc3\x89", "caf\xc3\xa9"},                            // CAFÉ café
      {"\xce\xa3\xce\x99\xce\xa3", "\xcf\x83\xce\xb9\xcf\x82"},  // ΣΙΣ σις
      {"\xe2\x84\xaa", "k"},                                     // Kelvin sign
      {"Me\xc5\xbfs", "MESS"},                                   // long s
      {"caf\xe9", "CAF\xe9"},                                    // stray byte
      {"", ""},
      {"Caf\xe9", "caf\xc3\xa9"},
      {"\xe9\x80", "\xe9"},
      {"\xc3\xa9", "\xc3"},
      {"a b", "a  b"},
  };
  for (const Case& c : cases) {
    std::string fa, fb;
    FoldCase(c.a, fa);
    FoldCase(c.b, fb);
    if (c.a.empty()) {
      EXPECT_EQ(fa, fb);
      continue;
    }
    // Each found at the start of the other: the same folded characters.
    const bool same = FindText(c.a, c.b) == 1 && FindText(c.b, c.a) == 1;
    EXPECT_EQ(fa == fb, same) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace nimbrel
