// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/vector_code.h"

#include <string>
#include <string_view>

#include "engine/text/line_ends.h"
#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// The vector counts against plain ones over every length and alignment up
// to a few vectors, with the counted bytes at the vectors' edges.
TEST(VectorCode, CountsAgreeWithPlainCountsAtEveryEdge) {
  std::string text;
  // The pattern is nine bytes long, so k % 9 never reaches the literal's closing NUL. The extra
  // pairs shift it by two bytes each time.
  for (int k = 0; k < 300; ++k) {
    text += "\r\nx\n\r\ra\xc3\xa9"[k % 9];
    if (k % 37 == 0) text += "\r\n";
  }
  for (std::size_t from = 0; from < 40; ++from) {
    // Size 0 covers the empty view. Steps of 7 share no factor with a power of two, so the lengths
    // leave varied remainders after whole vectors.
    for (std::size_t size = 0; from + size <= text.size(); size += 7) {
      const std::string_view part = std::string_view(text).substr(from, size);
      std::size_t crs = 0, lfs = 0, pairs = 0, ascii = 0, ascii_ends = 0;
      bool in_ascii = true;
      for (std::size_t k = 0; k < part.size(); ++k) {
        crs += part[k] == '\r';
        lfs += part[k] == '\n';
        // A CR that ends the part makes no pair, even where the LF follows it in text.
        pairs += part[k] == '\r' && k + 1 < part.size() && part[k + 1] == '\n';
        // Once false it stays false, so only the prefix is counted. The cast matters where char is
        // signed and high bytes are negative.
        in_ascii = in_ascii && static_cast<unsigned char>(part[k]) < 0x80;
        if (in_ascii) {
          ++ascii;
          ascii_ends += part[k] == '\r' || part[k] == '\n';
        }
      }
      ASSERT_EQ(CountByte(part, '\r'), crs) << from << " " << size;
      ASSERT_EQ(CountEither(part, '\r', '\n'), crs + lfs)
          << from << " " << size;
      ASSERT_EQ(CountPair(part, '\r', '\n'), pairs) << from << " " << size;
      std::size_t either = 0;
      ASSERT_EQ(AsciiPrefixCountEither(part, '\r', '\n', &either), ascii)
          << from << " " << size;
      ASSERT_EQ(either, ascii_ends) << from << " " << size;
      // Without a line end, NextLineEnd must give the part's size, not npos.
      const std::size_t first = part.find_first_of("\r\n");
      ASSERT_EQ(NextLineEnd(part, 0),
                first == std::string_view::npos ? part.size() : first);
    }
  }
}

// Every byte a hit, past the 255 steps a lane counts before it is summed.
TEST(VectorCode, CountsRunsOfHitsLongerThanALaneHolds) {
  // The odd length leaves a tail: with 16-byte vectors, 4375 steps and one byte over.
  const std::string ends(70001, '\n');
  EXPECT_EQ(CountByte(ends, '\n'), ends.size());
  EXPECT_EQ(CountEither(ends, '\r', '\n'), ends.size());
  std::size_t either = 0;
  EXPECT_EQ(AsciiPrefixCountEither(ends, '\r', '\n', &either), ends.size());
  EXPECT_EQ(either, ends.size());
  // The LF and CR where two pairs meet must not count, so 70000 bytes give 35000.
  std::string pairs;
  for (int k = 0; k < 35000; ++k) pairs += "\r\n";
  EXPECT_EQ(CountPair(pairs, '\r', '\n'), 35000u);
  EXPECT_EQ(LinesIn(pairs), 35000);
}

}  // namespace
}  // namespace nimbrel
