// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/parts_pool.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// Every part of every round is worked on once, and the round is over when
// Run returns, with one thread or several, with fewer parts than threads
// and with more; a helper's throw comes out of Run and the next round
// goes on as before.
TEST(PartsPool, EachPartOnceARound) {
  for (std::size_t threads : {1, 2, 4}) {
    PartsPool pool(threads);
    for (std::size_t parts : {1, 3, 16, 64}) {
      for (int round = 0; round < 200; ++round) {
        std::vector<std::atomic<int>> done(parts);
        pool.Run(parts, [&](std::size_t k) { done[k].fetch_add(1); });
        for (std::size_t k = 0; k < parts; ++k) {
          ASSERT_EQ(done[k].load(), 1) << threads << " " << parts << " " << k;
        }
      }
    }
    EXPECT_THROW(pool.Run(16,
                          [](std::size_t k) {
                            if (k == 9) throw std::runtime_error("part 9");
                          }),
                 std::runtime_error);
    std::atomic<int> after{0};
    pool.Run(8, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 8);
  }
}

// The cuts fall where lines begin, a CR LF kept whole, in order even where
// one line is longer than a part.
TEST(PartsPool, CutsAtLineStarts) {
  const std::string lines =
      "one\r\ntwo\r\n" + std::string(100, 'x') + "\nthree\rfour\r\nfive";
  for (std::size_t parts : {1, 2, 3, 7, 40}) {
    const std::vector<std::size_t> cuts = CutAtLines(lines, parts);
    ASSERT_EQ(cuts.size(), parts + 1);
    EXPECT_EQ(cuts.front(), 0u);
    EXPECT_EQ(cuts.back(), lines.size());
    for (std::size_t k = 1; k < cuts.size(); ++k) {
      EXPECT_LE(cuts[k - 1], cuts[k]);
      const std::size_t at = cuts[k];
      if (at == 0 || at == lines.size()) continue;
      EXPECT_TRUE(lines[at - 1] == '\n' ||
                  (lines[at - 1] == '\r' && lines[at] != '\n'))
          << parts << " " << at;
    }
  }
}

}  // namespace
}  // namespace nimbrel
