// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/random_source.h"

#include <cstdint>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// The 53-bit grid of [0, 1): its ends, its step, and the low bits ignored.
TEST(UniformFromBits, TopBitsOnTheGridBelowOne) {
  EXPECT_EQ(UniformFromBits(0), 0.0);
  EXPECT_EQ(UniformFromBits((std::uint64_t{1} << 11) - 1), 0.0);
  EXPECT_EQ(UniformFromBits(std::uint64_t{1} << 11), 0x1.0p-53);
  EXPECT_EQ(UniformFromBits(std::uint64_t{1} << 63), 0.5);
  EXPECT_EQ(UniformFromBits(~std::uint64_t{0}), 1.0 - 0x1.0p-53);
  EXPECT_LT(UniformFromBits(~std::uint64_t{0}), 1.0);
}

TEST(StandardRandom, SameSeedSameDrawsInRange) {
  StandardRandom a, b;
  a.SeedRandom(12.5f);
  b.SeedRandom(12.5f);
  for (int k = 0; k < 1000; ++k) {
    const double x = a.NextRandom();
    ASSERT_EQ(x, b.NextRandom());
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
}

}  // namespace
}  // namespace nimbrel
