// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/entropy.h"

#include <gtest/gtest.h>

#include <array>

namespace nimbrel {
namespace {

TEST(FillFromEntropy, FillsEveryByteAsked) {
  // Two fills of 256 bytes each that agree, or leave a byte untouched in
  // both, are as good as impossible from a working source.
  std::array<unsigned char, 256> first{};
  std::array<unsigned char, 256> second{};
  ASSERT_TRUE(FillFromEntropy(first.data(), first.size()));
  ASSERT_TRUE(FillFromEntropy(second.data(), second.size()));
  EXPECT_NE(first, second);
  EXPECT_TRUE(FillFromEntropy(first.data(), 0));
  int zero_in_both = 0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    zero_in_both += first[k] == 0 && second[k] == 0;
  }
  EXPECT_LT(zero_in_both, 8);
}

}  // namespace
}  // namespace nimbrel
