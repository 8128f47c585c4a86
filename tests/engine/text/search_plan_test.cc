// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/search_plan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// Lines of Russian, repeated to the size of a sample.
std::string RussianSample() {
  const std::string lines =
      "\xd0\x9c\xd0\xbe\xd1\x80\xd0\xbe\xd0\xb7 \xd0\xb8 "
      "\xd1\x81\xd0\xbe\xd0\xbb\xd0\xbd\xd1\x86\xd0\xb5; "
      "\xd0\xb4\xd0\xb5\xd0\xbd\xd1\x8c "
      "\xd1\x87\xd1\x83\xd0\xb4\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8b\xd0\xb9!\r\n"
      "\xd0\x92\xd1\x81\xd0\xb5 \xd0\xb2 "
      "\xd0\xbf\xd0\xbe\xd1\x80\xd1\x8f\xd0\xb4\xd0\xba\xd0\xb5.\r\n";
  std::string sample;
  while (sample.size() < 2 * ByteFrequencies::kLeast) sample += lines;
  return sample;
}

SpellingsOfEach SpellingsOf(std::u32string folded) {
  SpellingsOfEach spellings;
  for (char32_t c : folded) spellings.push_back(Spellings(c));
  return spellings;
}

TEST(ByteFrequencies, CountedOverTheSample) {
  std::string sample(3 * ByteFrequencies::kLeast, 'a');
  for (std::size_t k = 0; k < sample.size(); k += 3) sample[k] = 'B';
  const ByteFrequencies counted = ByteFrequencies::Of(sample);
  EXPECT_NEAR(counted.Rate('a'), 2.0 / 3, 1e-3);
  EXPECT_NEAR(counted.Rate('B'), 1.0 / 3, 1e-3);
  EXPECT_NEAR(counted.FoldedRate('b'), 1.0 / 3, 1e-3);  // b or B
  // A byte the sample lacks is rare, not impossible.
  EXPECT_GT(counted.Rate('z'), 0);
  EXPECT_LT(counted.Rate('z'), 1e-4);
}

TEST(ByteFrequencies, TooSmallASampleGivesEnglish) {
  const ByteFrequencies english;
  const ByteFrequencies small = ByteFrequencies::Of("zzzz zzzz");
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(small.Rate(static_cast<unsigned char>(b)),
              english.Rate(static_cast<unsigned char>(b)));
  }
  EXPECT_GT(english.Rate('e'), english.Rate('z'));
  EXPECT_GT(english.Rate(' '), english.Rate('e'));
}

TEST(PlanAscii, TheTwoRarestLettersOfTheText) {
  const ByteFrequencies english;
  // In English z and q are rare.
  AsciiPlan plan = PlanAscii("quiz", english);
  EXPECT_EQ(plan.rare_first, 3u);   // z
  EXPECT_EQ(plan.rare_second, 0u);  // q
  // In a text of z and q, the others are.
  std::string zq(2 * ByteFrequencies::kLeast, 'z');
  for (std::size_t k = 0; k < zq.size(); k += 2) zq[k] = 'Q';
  zq += "ui";
  plan = PlanAscii("quiz", ByteFrequencies::Of(zq));
  EXPECT_TRUE((plan.rare_first == 1 && plan.rare_second == 2) ||
              (plan.rare_first == 2 && plan.rare_second == 1));
}

// In Cyrillic text the lead bytes D0 and D1 stand at every other place:
// anchors of a Cyrillic word test the bytes that tell its letters apart.
TEST(PlanAnchors, CyrillicTextAnchorsOnTheLettersOwnBytes) {
  const ByteFrequencies russian = ByteFrequencies::Of(RussianSample());
  // "спасибо" and "щука"
  for (std::u32string word : {std::u32string(U"\u0441\u043f\u0430\u0441\u0438"
                                             U"\u0431\u043e"),
                              std::u32string(U"\u0449\u0443\u043a\u0430")}) {
    const AnchorPlan plan = PlanAnchors(SpellingsOf(word), russian);
    ASSERT_FALSE(plan.anchors.empty());
    for (const Anchor& anchor : plan.anchors) {
      for (unsigned char folded : anchor.folded) {
        EXPECT_NE(folded, 0xD0 | 0x20);
        EXPECT_NE(folded, 0xD1 | 0x20);
      }
    }
  }
}

// Each anchor's bytes are those every match has at its offset from the
// base, and the base's offsets from the start are those the characters
// before it can take.
TEST(PlanAnchors, AnchorsHoldEverySpelling) {
  const ByteFrequencies english;
  for (std::u32string word :
       {std::u32string(U"station"), std::u32string(U"ask"),
        std::u32string(U"\u03c6\u03b9\u03bb\u03bf"), std::u32string(U"kks")}) {
    const SpellingsOfEach spellings = SpellingsOf(word);
    const AnchorPlan plan = PlanAnchors(spellings, english);
    ASSERT_FALSE(plan.anchors.empty());
    ASSERT_LE(plan.anchors.size(), 3u);
    EXPECT_LE(plan.anchors[0].folded.size(), 2u);
    const std::size_t base_count = [&] {
      for (std::size_t base = 0; base < word.size(); ++base) {
        if (PossibleLengths(spellings, base) == plan.base_lengths) return base;
      }
      return word.size();
    }();
    ASSERT_LT(base_count, word.size());
    const std::vector<ByteSet> bytes = PossibleBytes(spellings, base_count);
    for (const Anchor& anchor : plan.anchors) {
      ASSERT_LT(anchor.offset, bytes.size());
      for (unsigned b = 0; b < 256; ++b) {
        if (!Holds(bytes[anchor.offset], b)) continue;
        const auto folded = static_cast<unsigned char>(b | 0x20);
        EXPECT_NE(std::find(anchor.folded.begin(), anchor.folded.end(), folded),
                  anchor.folded.end());
      }
    }
  }
}

TEST(PossibleLengths, EverySumOfSpellingLengths) {
  // k is 1 or 3 bytes (the Kelvin sign), a only 1.
  const SpellingsOfEach spellings = SpellingsOf(U"kak");
  EXPECT_EQ(PossibleLengths(spellings, 0), (std::vector<std::size_t>{0}));
  EXPECT_EQ(PossibleLengths(spellings, 2), (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(PossibleLengths(spellings, 3), (std::vector<std::size_t>{3, 5, 7}));
  // Every match has at least three bytes; only the first and second
  // offsets are known for certain to hold k's bytes or a.
  const std::vector<ByteSet> bytes = PossibleBytes(spellings, 0);
  ASSERT_EQ(bytes.size(), 3u);
  EXPECT_TRUE(Holds(bytes[0], 'K') && Holds(bytes[0], 0xE2));
  EXPECT_TRUE(Holds(bytes[1], 'a') && Holds(bytes[1], 0x84));
}

}  // namespace
}  // namespace nimbrel
