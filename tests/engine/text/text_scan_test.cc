// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/text_scan.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// The places a scan of the anchors hands to its check, in order, against
// every place tested one by one: a place passes when the byte at each
// anchor's offset, folded as a letter, is one of the anchor's.
std::vector<std::size_t> PassingPlaces(const std::string& text,
                                       const std::vector<Anchor>& anchors,
                                       std::size_t from, std::size_t to) {
  std::vector<std::size_t> places;
  for (std::size_t at = from; at < to; ++at) {
    bool passes = true;
    for (const Anchor& anchor : anchors) {
      const auto folded =
          static_cast<unsigned char>(text[at + anchor.offset] | 0x20);
      passes = passes && std::find(anchor.folded.begin(), anchor.folded.end(),
                                   folded) != anchor.folded.end();
    }
    if (passes) places.push_back(at);
  }
  return places;
}

// Random texts of few bytes, so that places pass often, and anchors of
// every shape the scans are compiled for.
TEST(ScanAnchors, HandsOverEveryPassingPlaceInOrder) {
  std::mt19937 random(24);
  const std::string alphabet = "abAB\xd0\xd1\x81\xa1 ";
  const std::vector<std::vector<Anchor>> shapes = {
      {{0, {'a'}}},
      {{1, {'a', 0xF0}}},
      {{0, {'a'}}, {2, {'b'}}},
      {{3, {'a', 'b'}}, {0, {0xF1, 'b'}}},
      {{0, {'a'}}, {1, {'b'}}, {5, {0xA1, 0xF0}}},
      {{2, {'a', 'b'}}, {0, {'b'}}, {7, {'a', 'b', 0xA1, 0xF1}}},
      {{0, {'a'}}, {1, {'b'}}, {4, {'a', 'b', 0xA1}}},
  };
  for (const std::vector<Anchor>& anchors : shapes) {
    for (std::size_t size : {0u, 20u, 63u, 64u, 100u, 1000u}) {
      std::string text;
      for (std::size_t k = 0; k < size; ++k) {
        text += alphabet[random() % alphabet.size()];
      }
      AnchorBytes prepared = PrepareAnchorBytes(anchors);
      std::vector<std::size_t> handed;
      std::size_t stopped = 0;
      const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
      auto record = [&](std::size_t place) {
        handed.push_back(place);
        return false;
      };
      const std::size_t found = WithTestCounts(
          prepared, [&]<int kTests0, int kTests1, int kTests2>() {
            return ScanAnchorsSse2<kTests0, kTests1, kTests2>(
                begin, 0, text.size(), prepared, record, &stopped);
          });
      EXPECT_EQ(found, std::string_view::npos);
      // It goes on while a whole vector of places fits.
      EXPECT_GT(stopped + prepared.reach + 16, text.size());
      EXPECT_EQ(handed, PassingPlaces(text, anchors, 0, stopped))
          << "size " << size;
#if defined(NIMBREL_AVX2)
      if (!HasAvx2()) continue;
      handed.clear();
      std::size_t stopped_avx2 = 0;
      WithTestCounts(prepared, [&]<int kTests0, int kTests1, int kTests2>() {
        return ScanAnchorsAvx2<kTests0, kTests1, kTests2>(
            begin, 0, text.size(), prepared, record, &stopped_avx2);
      });
      EXPECT_EQ(handed, PassingPlaces(text, anchors, 0, stopped_avx2))
          << "size " << size;
#endif
    }
  }
}

// The scan ends at the first place its check accepts.
TEST(ScanAnchors, StopsAtTheFirstAcceptedPlace) {
  std::string text(200, 'x');
  text[70] = 'a';
  text[150] = 'A';
  const std::vector<Anchor> anchors = {{0, {'a'}}};
  AnchorBytes prepared = PrepareAnchorBytes(anchors);
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t stopped = 0;
  const std::size_t found =
      WithTestCounts(prepared, [&]<int kTests0, int kTests1, int kTests2>() {
        return ScanAnchorsSse2<kTests0, kTests1, kTests2>(
            begin, 0, text.size(), prepared,
            [](std::size_t place) { return place > 100; }, &stopped);
      });
  EXPECT_EQ(found, 150u);
}

}  // namespace
}  // namespace nimbrel
