// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/rounding.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// Checks that two roundings send an exact half to the even neighbour, so 2.5 gives 2 and 3.5 gives
// 4. One takes a double, the other a whole count whose half it rounds; fixed cases come first,
// then both must agree for every count from 0 to 131070.
TEST(Rounding, HalfGoesToTheEvenNeighbour) {
  struct Case {
    double x, rounded;
  };
  const std::vector<Case> cases = {
      {0.5, 0},  {1.5, 2},  {2.5, 2},         {3.5, 4},
      {2.49, 2}, {2.51, 3}, {99.5, 100},      {100.5, 100},
      {0.0, 0},  {7.0, 7},  {12.4999999, 12}, {-0.5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.rounded) << c.x;
  const std::vector<std::int32_t> counts = {0, 1, 2, 3, 5, 7, 14, 15, 65535};
  const std::vector<std::int32_t> halves = {0, 0, 1, 2, 2, 4, 7, 8, 32768};
  for (std::size_t k = 0; k < counts.size(); ++k) {
    EXPECT_EQ(HalfRoundedToEven(counts[k]), halves[k]) << counts[k];
  }
  // The whole-number form is the other one's, for every count of the sort.
  for (std::int32_t count = 0; count <= 2 * 65535; ++count) {
    ASSERT_EQ(HalfRoundedToEven(count), RoundHalfEven(count / 2.0)) << count;
  }
}

}  // namespace
}  // namespace nimbrel
