// SPDX-License-Identifier: GPL-3.0-or-later
// The one-pass draw behind nimbrel-cli random: every tagline with the same
// chance, empty lines never, and few random numbers for many lines.
#include "engine/collection/tagline_draw.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fuzz/reference_lines.h"

namespace nimbrel {
namespace {

// Chi-square of the counts against equal chances.
double ChiSquare(const std::vector<int>& counts, int draws) {
  const double expected = static_cast<double>(draws) / counts.size();
  double sum = 0;
  for (int count : counts) sum += (count - expected) * (count - expected);
  return sum / expected;
}

TEST(TaglineDraw, EveryTaglineHasTheSameChance) {
  std::mt19937_64 engine(20261223);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  // Sizes where a skip lands exactly on, before and beyond the last line.
  for (int n : {1, 2, 3, 7, 40}) {
    std::vector<int> counts(n, 0);
    const int draws = 4000 * n;
    for (int d = 0; d < draws; ++d) {
      TaglineDraw draw([&] { return uniform(engine); });
      for (int i = 0; i < n; ++i) {
        draw.Add("");
        draw.Add(std::to_string(i));
      }
      ASSERT_EQ(draw.count(), n);
      ++counts[std::stoi(draw.tagline())];
    }
    // The 99.9th percentile of chi-square with n-1 degrees of freedom is
    // below 3n + 11 for these n.
    EXPECT_LT(ChiSquare(counts, draws), 3.0 * n + 11) << n << " taglines";
  }
}

TEST(TaglineDraw, EmptyLinesAreNeverDrawn) {
  TaglineDraw none([] { return 0.5; });
  none.Add("");
  none.Add("");
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(none.tagline(), "");

  // A generator at the edges of [0, 1): neither stops the draw.
  for (double edge : {0.0, 0.9999999999999999}) {
    TaglineDraw draw([edge] { return edge; });
    for (const char* line : {"", "a", "", "b", "c", ""}) draw.Add(line);
    EXPECT_EQ(draw.count(), 3);
    EXPECT_FALSE(draw.tagline().empty());
  }
}

TEST(TaglineDraw, AMillionLinesTakeFewRandomNumbers) {
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  int calls = 0;
  TaglineDraw draw([&] {
    ++calls;
    return uniform(engine);
  });
  for (int i = 0; i < 1000000; ++i) draw.Add("x");
  // About ln(n) + 1: 15 for a million lines.
  EXPECT_LT(calls, 60);
  EXPECT_EQ(draw.count(), 1000000);
}

// Whole runs at a time draw exactly what line by line draws from the same
// random numbers, however the lines are cut into runs.
TEST(TaglineDraw, RunsDrawAsLinesDo) {
  std::mt19937_64 engine(11);
  for (int i = 0; i < 300; ++i) {
    std::string text(engine() % 2000, 'a');
    for (char& c : text) c = "ab\r\n\n"[engine() % 5];
    std::mt19937_64 one(i), two(i);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    TaglineDraw by_line([&] { return uniform(one); });
    TaglineDraw by_run([&] { return uniform(two); });
    for (const std::string& line : fuzz::ReferenceLines(text)) {
      by_line.Add(line);
    }
    // Cut after line ends (never inside a CR LF), as ReadBlock does.
    std::size_t start = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const bool end =
          text[k] == '\n' ||
          (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'));
      if (end && engine() % 7 == 0) {
        by_run.AddLines(std::string_view(text).substr(start, k + 1 - start));
        start = k + 1;
      }
    }
    by_run.AddLines(std::string_view(text).substr(start));
    ASSERT_EQ(by_run.count(), by_line.count()) << i;
    ASSERT_EQ(by_run.tagline(), by_line.tagline()) << i;
  }
}

}  // namespace
}  // namespace nimbrel
