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

// The places a scan of the pairs hands to its check, place by place: one
// of each character's spellings has its first and its last byte where it
// would stand.
std::vector<std::size_t> PairPlaces(const std::string& text,
                                    const std::vector<PairAnchor>& pairs,
                                    std::size_t to) {
  std::vector<std::size_t> places;
  for (std::size_t at = 0; at < to; ++at) {
    bool passes = true;
    for (const PairAnchor& pair : pairs) {
      bool any = false;
      for (const Spelling& s : pair.spellings) {
        any |= static_cast<unsigned char>(text[at + pair.offset]) == s.lead() &&
               static_cast<unsigned char>(
                   text[at + pair.offset + s.length - 1]) == s.tail();
      }
      passes &= any;
    }
    if (passes) places.push_back(at);
  }
  return places;
}

Spelling SpellingOf(std::string bytes) {
  Spelling s;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    s.bytes |= std::uint32_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    s.mask |= std::uint32_t{0xFF} << (8 * k);
  }
  s.length = bytes.size();
  return s;
}

// Texts of the bytes of ё (D1 91), Ё (D0 81) and the letters that share
// one of them (с D1 81, Б D0 91, б D0 B1, С D0 A1), so that a test of lead
// or tail alone, or folded, would let many more places through; pairs of
// every shape the scans are compiled for.
TEST(ScanPairs, HandsOverEveryPlaceWhereASpellingStandsWhole) {
  std::mt19937 random(34);
  const std::string alphabet = "\xd0\xd1\x81\x91\xb1\xa1 a";
  const Spelling yo = SpellingOf("\xd1\x91"),
                 yo_capital = SpellingOf("\xd0\x81");
  const Spelling a = SpellingOf("a"), kelvin = SpellingOf("\xe2\x84\xaa");
  const Spelling es = SpellingOf("\xd1\x81"), be = SpellingOf("\xd0\x91");
  const std::vector<std::vector<PairAnchor>> shapes = {
      {{0, {yo}}},
      {{0, {yo, yo_capital}}},
      {{0, {a, kelvin, yo}}},
      {{0, {yo, yo_capital, es, be}}},
      {{0, {yo, yo_capital}}, {2, {a}}},
      {{0, {yo}}, {2, {es, be}}},
      {{0, {a}}, {1, {a, kelvin, es}}},
      {{0, {es, be}}, {2, {yo, yo_capital, a, kelvin}}},
  };
  for (const std::vector<PairAnchor>& pairs : shapes) {
    for (std::size_t size : {0u, 20u, 63u, 64u, 100u, 1000u}) {
      std::string text;
      for (std::size_t k = 0; k < size; ++k) {
        text += alphabet[random() % alphabet.size()];
      }
      const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
      std::vector<std::size_t> handed;
      auto record = [&](std::size_t place) {
        handed.push_back(place);
        return false;
      };
      PairBytes prepared = PreparePairBytes(pairs);
      std::size_t stopped = 0;
      const std::size_t found =
          WithSpellingCounts(prepared, [&]<int kSpellings0, int kSpellings1>() {
            return ScanPairsSse2<kSpellings0, kSpellings1>(
                begin, 0, text.size(), prepared, record, &stopped);
          });
      EXPECT_EQ(found, std::string_view::npos);
      EXPECT_GT(stopped + prepared.reach + 16, text.size());
      EXPECT_EQ(handed, PairPlaces(text, pairs, stopped)) << "size " << size;
#if defined(NIMBREL_AVX2)
      if (!HasAvx2()) continue;
      handed.clear();
      std::size_t stopped_avx2 = 0;
      WithSpellingCounts(prepared, [&]<int kSpellings0, int kSpellings1>() {
        return ScanPairsAvx2<kSpellings0, kSpellings1>(
            begin, 0, text.size(), prepared, record, &stopped_avx2);
      });
      EXPECT_GT(stopped_avx2 + prepared.reach + 32, text.size());
      EXPECT_EQ(handed, PairPlaces(text, pairs, stopped_avx2))
          << "size " << size;
#endif
    }
  }
}

}  // namespace
}  // namespace nimbrel
