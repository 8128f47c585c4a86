// The one-pass draw behind nimbrel-cli random: every tagline with the same
// chance, empty lines never, and few random numbers for many lines.
#include "cli/tagline_draw.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel::cli {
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

}  // namespace
}  // namespace nimbrel::cli
