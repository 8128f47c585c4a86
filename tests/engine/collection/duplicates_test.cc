// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/duplicates.h"

#include <random>
#include <string>
#include <vector>

#include "engine/text/text_finder.h"
#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// Two taglines share a key when they differ only in case or in blanks. Letters are folded to lower
// case, a run of spaces and tabs becomes one space, and blanks at either end go. Accents stay, and
// a text of nothing but blanks has the empty key.
TEST(TaglineKey, CaseAndRunsOfBlanks) {
  struct Case {
    std::string tagline, key;
  };
  // A capital sigma at the end of a word folds to the plain σ, not to the final ς: ΟΔΌΣ gives
  // οδόσ.
  const Case cases[] = {
      {"Hello  World", "hello world"},
      {"  Hello\t \tWorld  ", "hello world"},
      {"\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1",
       "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1"},
      {"\xce\x9f\xce\x94\xce\x8c\xce\xa3", "\xce\xbf\xce\xb4\xcf\x8c\xcf\x83"},
      {"\xc3\x85ngstr\xc3\xb6m", "\xc3\xa5ngstr\xc3\xb6m"},
      {"a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},  // no-break space is no blank
      {"   ", ""},
  };
  // One string takes every key, so TaglineKey has to replace what the case before left there;
  // appending would fail from the second case on.
  std::string key;
  for (const Case& c : cases) {
    TaglineKey(c.tagline, key);
    EXPECT_EQ(key, c.key) << c.tagline;
  }
}

// Taglines of ASCII are keyed 16 bytes at a time where their spaces stand
// one by one: a tab, two spaces, a space at either end or a byte beyond
// ASCII anywhere (in a step, across two, in the bytes after the last)
// must key as blanks run together and letters lowered.
TEST(TaglineKey, AsciiInStepsOfSixteen) {
  const std::string base =
      "The Quick Brown Fox Jumps Over The Lazy Dog At Noon";
  std::vector<std::string> taglines = {base, "A", "Z@[`{",
                                       std::string(16, 'Q')};
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (const char* other : {" ", "\t", "\xc3\x89", "  "}) {
      std::string changed = base;
      changed.insert(at, other);
      taglines.push_back(changed);
    }
  }
  taglines.push_back(" " + base);
  taglines.push_back(base + " ");
  std::string key;
  for (const std::string& tagline : taglines) {
    // Blanks run together, letters lowered, as the whole rule says.
    std::string want;
    bool blank = false;
    for (const char c : tagline) {
      if (c == ' ' || c == '\t') {
        blank = !want.empty();
        continue;
      }
      if (blank) want += ' ';
      blank = false;
      want += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    // The only letter beyond ASCII here, É, folds to é.
    for (std::size_t at = want.find("\xc3\x89"); at != std::string::npos;
         at = want.find("\xc3\x89", at)) {
      want[at + 1] = '\xa9';
    }
    TaglineKey(tagline, key);
    EXPECT_EQ(key, want) << testing::PrintToString(tagline);
  }
}

// The texts in group order, so that one comparison covers both which groups there are and how they
// are ordered.
std::vector<std::string> Texts(const std::vector<DuplicateGroup>& groups) {
  std::vector<std::string> texts;
  for (const DuplicateGroup& group : groups) texts.push_back(group.text);
  return texts;
}

TEST(DuplicateFinder, ExactRepeatsWithTheirPlacesInOrder) {
  DuplicateFinder finder(false);
  const std::vector<std::string> lines = {"b", "a", "",  "b", "B",
                                          "a", "c", "b", "",  "a "};
  for (std::size_t k = 0; k < lines.size(); ++k) {
    finder.Add(lines[k], {static_cast<std::uint32_t>(k % 2),
                          static_cast<std::int64_t>(k + 1)});
  }
  const auto groups = finder.Groups();
  ASSERT_EQ(Texts(groups), (std::vector<std::string>{"b", "a"}));
  ASSERT_EQ(groups[0].places.size(), 3u);
  EXPECT_EQ(groups[0].places[0].line, 1);
  EXPECT_EQ(groups[0].places[1].line, 4);
  EXPECT_EQ(groups[0].places[1].file, 1u);
  EXPECT_EQ(groups[0].places[2].line, 8);
  ASSERT_EQ(groups[1].places.size(), 2u);
  EXPECT_EQ(groups[1].places[1].line, 6);
  // Holds answers for a line added even once, not just for repeats. The empty line is not held
  // although it was offered twice.
  EXPECT_TRUE(finder.Holds("c"));
  EXPECT_FALSE(finder.Holds("C"));
  EXPECT_FALSE(finder.Holds(""));
}

TEST(DuplicateFinder, FoldedGreekAndLatin) {
  DuplicateFinder finder(true);
  const std::vector<std::string> lines = {
      "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 "
      "\xcf\x83\xce\xb1\xcf\x82",  // Καλημέρα σας
      "Cr\xc3\xa8me  Br\xc3\xbbl\xc3\xa9"
      "e",
      "\xce\x9a\xce\x91\xce\x9b\xce\x97\xce\x9c\xce\x88\xce\xa1\xce\x91   "
      "\xce\xa3\xce\x91\xce\xa3",  // ΚΑΛΗΜΈΡΑ   ΣΑΣ
      "CR\xc3\x88ME BR\xc3\x9bL\xc3\x89"
      "E",
      "Creme Brulee",  // other letters
      "cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
      "e ",
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    finder.Add(lines[k], {0, static_cast<std::int64_t>(k + 1)});
  }
  const auto groups = finder.Groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].text, lines[0]);
  ASSERT_EQ(groups[0].places.size(), 2u);
  EXPECT_EQ(groups[0].places[1].line, 3);
  // A group shows the first spelling met, here with its capitals and double blank, not the folded
  // key.
  EXPECT_EQ(groups[1].text, lines[1]);
  ASSERT_EQ(groups[1].places.size(), 3u);
  EXPECT_EQ(groups[1].places[1].line, 4);
  EXPECT_EQ(groups[1].places[2].line, 6);
  EXPECT_TRUE(finder.Holds("creme brulee"));
  EXPECT_TRUE(
      finder.Holds("  CR\xc3\x88ME\tbr\xc3\xbbl\xc3\xa9"
                   "e"));
}

TEST(DuplicateFinder, ManyDistinctTaglinesGrowTheTable) {
  DuplicateFinder finder(false);
  // The numbers 70000 to 99999 wrap round to taglines 0 to 29999, so 30000 of the 70000 distinct
  // taglines have two places, 70000 lines apart.
  for (int k = 0; k < 100000; ++k) {
    finder.Add("tagline " + std::to_string(k % 70000), {0, k + 1});
  }
  const auto groups = finder.Groups();
  ASSERT_EQ(groups.size(), 30000u);
  EXPECT_EQ(groups.front().text, "tagline 0");
  EXPECT_EQ(groups.front().places[1].line, 70001);
  EXPECT_EQ(groups.back().text, "tagline 29999");
}

// Repeats put aside in a file once more are met than memory holds come
// back exactly as those held in memory: the same groups in the same order,
// each with every place in order, for groups that fit a run together and
// for one too large for any run (a file of one line said over and over).
TEST(DuplicateFinder, RepeatsPutAsideComeBackInOrder) {
  std::vector<std::string> lines;
  // Every third line, 1667 in all, is the same text, far more places than the largest limit below.
  // The other taglines come back four to six times each.
  for (int k = 0; k < 5000; ++k) {
    lines.push_back(k % 3 == 0 ? "said over and over"
                               : "tagline " + std::to_string(k % 700));
  }
  for (std::size_t held : {std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
    DuplicateFinder in_memory(false);
    DuplicateFinder aside(false, held);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // The file number cycles while the line number rises, so places sorted by file instead of by
      // arrival would show up as a difference.
      const TaglinePlace place{static_cast<std::uint32_t>(k % 4),
                               static_cast<std::int64_t>(k + 1)};
      in_memory.Add(lines[k], place);
      aside.Add(lines[k], place);
    }
    const auto expected = in_memory.Groups();
    const auto got = aside.Groups();
    ASSERT_EQ(Texts(got), Texts(expected)) << held;
    for (std::size_t g = 0; g < got.size(); ++g) {
      ASSERT_EQ(got[g].places.size(), expected[g].places.size()) << held;
      for (std::size_t k = 0; k < got[g].places.size(); ++k) {
        EXPECT_EQ(got[g].places[k].file, expected[g].places[k].file);
        EXPECT_EQ(got[g].places[k].line, expected[g].places[k].line);
      }
    }
  }
}

// A long text's key made a piece at a time is its key: pieces cut among
// blanks, inside runs of them, beside characters of several bytes and
// invalid bytes, and texts of one long run of continuation bytes.
TEST(TaglineKeys, KeyPiecesSpellTheKey) {
  std::mt19937 random(2027);
  const std::vector<std::string> atoms = {"a",
                                          "Z",
                                          " ",
                                          "\t",
                                          "  ",
                                          "\xc3\x89",
                                          "\xe2\x84\xaa",
                                          "\xf0\x9f\x90\x88",
                                          "\x80",
                                          "\xff",
                                          "\xc3",
                                          "\xce\xa3",
                                          "K"};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const std::size_t size = (1 << 16) * (1 + round % 3) + round * 7;
    while (text.size() < size) text += atoms[random() % atoms.size()];
    if (round == 1) text.assign(200000, '\x80');
    if (round == 2)
      text = std::string(70000, ' ') + "x" + std::string(70000, ' ');
    std::string whole;
    TaglineKey(text, whole);
    std::string joined;
    ForEachKeyPiece(text, [&](std::string_view piece) { joined += piece; });
    ASSERT_EQ(joined, whole) << round;
    // Hashed a piece at a time (the long text) as whole (a file's line).
    const std::vector<std::string> texts = {text};
    const TaglineKeys keys(texts);
    EXPECT_EQ(keys.Find(whole), 0u) << round;
  }
}

TEST(TaglineKeys, FindsTheFirstTextOfAKeyShortOrLong) {
  const std::string long_text(100000, 'w');
  std::string long_upper = long_text;
  long_upper[50000] = 'W';
  long_upper.insert(60000, "   ");
  long_upper.insert(60000, " ");
  std::string long_spaced = long_text;
  long_spaced.insert(60000, " ");
  const std::vector<std::string> texts = {
      "Cats  rule", long_text,   "dogs",         "CATS RULE",
      long_upper,   long_spaced, long_text + "x"};
  const TaglineKeys keys(texts);
  const std::vector<std::size_t> first = {0, 1, 2, 0, 4, 4, 6};
  for (std::size_t k = 0; k < texts.size(); ++k) {
    EXPECT_EQ(keys.FirstLike(k), first[k]) << k;
  }
  EXPECT_EQ(keys.Find("cats rule"), 0u);
  EXPECT_EQ(keys.Find("dogs"), 2u);
  EXPECT_EQ(keys.Find(long_text), 1u);
  std::string key;
  TaglineKey(long_spaced, key);
  EXPECT_EQ(keys.Find(key), 4u);
  EXPECT_EQ(keys.Find("birds"), TaglineKeys::npos);
  EXPECT_EQ(keys.Find(long_text + "y"), TaglineKeys::npos);
}

}  // namespace
}  // namespace nimbrel
