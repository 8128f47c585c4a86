// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The vector scans of the search: each finds the places where a find
// text's chosen bytes stand, a vector of places at a time, and hands them
// in order to a check that decides; the first place it accepts is the
// scan's answer. Templates over the check, so that it is inlined.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/text/case_fold.h"
#include "engine/text/search_plan.h"
#include "engine/text/vector_code.h"

namespace nimbrel {

#if defined(__SSE2__)
// One byte of the part at every place of 16: the text's bytes there, with
// letters folded to small ones when the part's byte is a letter (x | 0x20
// equals a small letter only for that letter and its capital), compared.
struct ByteTest {
  __m128i want;
  __m128i fold;

  ByteTest(unsigned char lower)
      : want(_mm_set1_epi8(static_cast<char>(lower))),
        fold(_mm_set1_epi8(IsAsciiLetter(lower) ? 0x20 : 0)) {}

  __m128i At(const unsigned char* p) const {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, fold), want);
  }
};
#endif

#if defined(NIMBREL_AVX2)
constexpr std::size_t kMaxVectorSpellings = 8;

// The first place from `at` on where `check` holds, testing only the
// places where the first and the last byte of one of the spellings stand,
// 32 places a step; stops where fewer than 32 places (reading 3 bytes
// beyond) are left before `size`, and returns that place in `*stopped`.
// At most kMaxVectorSpellings spellings.
template <typename Check>
NIMBREL_TARGET_AVX2 std::size_t ScanSpellingsAvx2(
    const unsigned char* begin, std::size_t at, std::size_t size,
    const std::vector<Spelling>& spellings, Check check, std::size_t* stopped) {
  __m256i leads[kMaxVectorSpellings];
  __m256i tails[kMaxVectorSpellings];
  std::size_t tail_at[kMaxVectorSpellings];
  const std::size_t count = spellings.size();
  for (std::size_t k = 0; k < count; ++k) {
    leads[k] = _mm256_set1_epi8(static_cast<char>(spellings[k].lead()));
    tails[k] = _mm256_set1_epi8(static_cast<char>(spellings[k].tail()));
    tail_at[k] = spellings[k].length - 1;
  }
  for (; at + 35 <= size; at += 32) {
    const __m256i here =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + at));
    __m256i any = _mm256_setzero_si256();
    for (std::size_t k = 0; k < count; ++k) {
      const __m256i there = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(begin + at + tail_at[k]));
      any = _mm256_or_si256(
          any, _mm256_and_si256(_mm256_cmpeq_epi8(here, leads[k]),
                                _mm256_cmpeq_epi8(there, tails[k])));
    }
    for (auto agree = static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
         agree != 0; agree &= agree - 1) {
      std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(agree));
      if (check(place)) return place;
    }
  }
  *stopped = at;
  return std::string_view::npos;
}
#endif

#if defined(NIMBREL_AVX2)
// From `at` on, in steps of 64 places, the first 64 places where both rare
// bytes agree somewhere (at offsets `first_at` and `second_at` from a place,
// folded as ByteTest folds them); stops where fewer than 64 places are left
// up to `last`.
NIMBREL_TARGET_AVX2 std::size_t SkipQuietAvx2(const unsigned char* begin,
                                              std::size_t at, std::size_t last,
                                              std::size_t first_at,
                                              unsigned char first,
                                              std::size_t second_at,
                                              unsigned char second);
#endif

// The general search's anchors, tested a vector at a time: the places
// from `at` on where the byte at each anchor's offset passes one of its
// tests; each in turn is handed to `check`, and the first it accepts is
// returned. Stops where the vectors would reach past `size`, and returns
// that place in `*stopped`.
//
// Every byte is folded as a letter (x | 0x20) before it is compared, so a
// test also lets its byte's partner through (0xE5 with 0xC5): the places
// are candidates, which `check` decides; and the long s (C5 BF) and the
// Kelvin sign (E2 84 AA) cost one test more, not two. Up to three anchors:
// the first two of one or two tests, the third of up to four. The loop is
// compiled for each number of tests, so that its values stay in registers.
struct AnchorBytes {
  std::size_t offset[3] = {};
  int count[3] = {};         // tests of each anchor; 0 for none
  unsigned char want[3][4];  // each test's byte, folded
  std::size_t reach = 0;     // the greatest offset
};

AnchorBytes PrepareAnchorBytes(const std::vector<Anchor>& anchors);

#if defined(NIMBREL_AVX2)
// The loop of the AVX2 scans below: `agree(place)` marks the places of 32
// from `place` on that pass the scan's tests, and each marked place in
// turn is handed to `check`; the first it accepts is returned. 64 places
// a step, then 32; stops where a vector would reach past `size` (with the
// tests' greatest offset `reach`), and returns that place in `*stopped`.
template <typename Agree, typename Check>
NIMBREL_TARGET_AVX2 std::size_t ScanAgreeingAvx2(std::size_t at,
                                                 std::size_t size,
                                                 std::size_t reach, Agree agree,
                                                 Check check,
                                                 std::size_t* stopped) {
  auto first = [&](std::size_t place, __m256i agreed) NIMBREL_TARGET_AVX2 {
    for (auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(agreed));
         bits != 0; bits &= bits - 1) {
      const std::size_t candidate =
          place + static_cast<std::size_t>(__builtin_ctz(bits));
      if (check(candidate)) return candidate;
    }
    return std::string_view::npos;
  };
  for (; at + reach + 64 <= size; at += 64) {
    // Every test everywhere: a branch on the first tests alone would go
    // either way about as often, in text, as common letters meet.
    const __m256i low = agree(at);
    const __m256i high = agree(at + 32);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;
    // One after the other: `check` may keep what it found.
    std::size_t found = first(at, low);
    if (found == std::string_view::npos) found = first(at + 32, high);
    if (found != std::string_view::npos) return found;
  }
  for (; at + reach + 32 <= size; at += 32) {
    const std::size_t found = first(at, agree(at));
    if (found != std::string_view::npos) return found;
  }
  *stopped = at;
  return std::string_view::npos;
}
#endif

#if defined(NIMBREL_AVX2)
template <int kTests0, int kTests1, int kTests2, typename Check>
NIMBREL_TARGET_AVX2 std::size_t ScanAnchorsAvx2(
    const unsigned char* begin, std::size_t at, std::size_t size,
    const AnchorBytes& prepared, Check check, std::size_t* stopped) {
  const __m256i fold = _mm256_set1_epi8(0x20);
  __m256i want[3][4];
  for (int a = 0; a < 3; ++a) {
    for (int t = 0; t < 4; ++t) {
      want[a][t] = _mm256_set1_epi8(static_cast<char>(prepared.want[a][t]));
    }
  }
  // The places of 32 from `place` on whose byte at anchor a's offset
  // passes one of its kTests tests.
  auto passes = [&](int a, int tests, std::size_t place) NIMBREL_TARGET_AVX2 {
    const __m256i bytes =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                            begin + place + prepared.offset[a])),
                        fold);
    __m256i any = _mm256_cmpeq_epi8(bytes, want[a][0]);
    for (int t = 1; t < tests; ++t) {
      any = _mm256_or_si256(any, _mm256_cmpeq_epi8(bytes, want[a][t]));
    }
    return any;
  };
  auto agree = [&](std::size_t place) NIMBREL_TARGET_AVX2 {
    __m256i agreed = passes(0, kTests0, place);
    if (kTests1 > 0) {
      agreed = _mm256_and_si256(agreed, passes(1, kTests1, place));
    }
    if (kTests2 > 0) {
      agreed = _mm256_and_si256(agreed, passes(2, kTests2, place));
    }
    return agreed;
  };
  return ScanAgreeingAvx2(at, size, prepared.reach, agree, check, stopped);
}
#endif

#if defined(__SSE2__)
// ScanAnchorsAvx2, 16 places a step.
template <int kTests0, int kTests1, int kTests2, typename Check>
std::size_t ScanAnchorsSse2(const unsigned char* begin, std::size_t at,
                            std::size_t size, const AnchorBytes& prepared,
                            Check check, std::size_t* stopped) {
  const __m128i fold = _mm_set1_epi8(0x20);
  __m128i want[3][4];
  for (int a = 0; a < 3; ++a) {
    for (int t = 0; t < 4; ++t) {
      want[a][t] = _mm_set1_epi8(static_cast<char>(prepared.want[a][t]));
    }
  }
  auto passes = [&](int a, int tests, std::size_t place) {
    const __m128i bytes =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                         begin + place + prepared.offset[a])),
                     fold);
    __m128i any = _mm_cmpeq_epi8(bytes, want[a][0]);
    for (int t = 1; t < tests; ++t) {
      any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, want[a][t]));
    }
    return any;
  };
  const std::size_t reach = prepared.reach;
  for (; at + reach + 16 <= size; at += 16) {
    __m128i agreed = passes(0, kTests0, at);
    if (kTests1 > 0) agreed = _mm_and_si128(agreed, passes(1, kTests1, at));
    if (_mm_movemask_epi8(agreed) == 0) continue;
    if (kTests2 > 0) agreed = _mm_and_si128(agreed, passes(2, kTests2, at));
    for (int bits = _mm_movemask_epi8(agreed); bits != 0; bits &= bits - 1) {
      const std::size_t candidate =
          at + static_cast<std::size_t>(__builtin_ctz(bits));
      if (check(candidate)) return candidate;
    }
  }
  *stopped = at;
  return std::string_view::npos;
}
#endif

// The pair anchors' bytes, as the pair scans test them: for each of one or
// two characters, each spelling's first byte at `lead_at` and last byte at
// its `tail_at`, exactly (no folding).
struct PairBytes {
  int count[2] = {};  // spellings of each character; 0 for none
  std::size_t lead_at[2] = {};
  std::size_t tail_at[2][kPairSpellings] = {};
  unsigned char lead[2][kPairSpellings] = {};
  unsigned char tail[2][kPairSpellings] = {};
  std::size_t reach = 0;  // the greatest offset
};

PairBytes PreparePairBytes(const std::vector<PairAnchor>& pairs);

#if defined(NIMBREL_AVX2)
// The places from `at` on where the pairs pass, each handed in turn to
// `check`; the first it accepts is returned. Stops where the vectors would
// reach past `size`, and returns that place in `*stopped`. Compiled for
// each number of spellings, over ScanAgreeingAvx2 as ScanAnchorsAvx2.
template <int kSpellings0, int kSpellings1, typename Check>
NIMBREL_TARGET_AVX2 std::size_t ScanPairsAvx2(const unsigned char* begin,
                                              std::size_t at, std::size_t size,
                                              const PairBytes& prepared,
                                              Check check,
                                              std::size_t* stopped) {
  __m256i lead[2][kPairSpellings];
  __m256i tail[2][kPairSpellings];
  for (int c = 0; c < 2; ++c) {
    for (std::size_t s = 0; s < kPairSpellings; ++s) {
      lead[c][s] = _mm256_set1_epi8(static_cast<char>(prepared.lead[c][s]));
      tail[c][s] = _mm256_set1_epi8(static_cast<char>(prepared.tail[c][s]));
    }
  }
  auto load = [&](std::size_t place) NIMBREL_TARGET_AVX2 {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + place));
  };
  auto passes = [&](int c, int spellings,
                    std::size_t place) NIMBREL_TARGET_AVX2 {
    const __m256i leads = load(place + prepared.lead_at[c]);
    __m256i any = _mm256_setzero_si256();
    for (int s = 0; s < spellings; ++s) {
      any = _mm256_or_si256(
          any, _mm256_and_si256(
                   _mm256_cmpeq_epi8(leads, lead[c][s]),
                   _mm256_cmpeq_epi8(load(place + prepared.tail_at[c][s]),
                                     tail[c][s])));
    }
    return any;
  };
  auto agree = [&](std::size_t place) NIMBREL_TARGET_AVX2 {
    __m256i agreed = passes(0, kSpellings0, place);
    if (kSpellings1 > 0) {
      agreed = _mm256_and_si256(agreed, passes(1, kSpellings1, place));
    }
    return agreed;
  };
  return ScanAgreeingAvx2(at, size, prepared.reach, agree, check, stopped);
}
#endif

#if defined(__SSE2__)
// ScanPairsAvx2, 16 places a step.
template <int kSpellings0, int kSpellings1, typename Check>
std::size_t ScanPairsSse2(const unsigned char* begin, std::size_t at,
                          std::size_t size, const PairBytes& prepared,
                          Check check, std::size_t* stopped) {
  __m128i lead[2][kPairSpellings];
  __m128i tail[2][kPairSpellings];
  for (int c = 0; c < 2; ++c) {
    for (std::size_t s = 0; s < kPairSpellings; ++s) {
      lead[c][s] = _mm_set1_epi8(static_cast<char>(prepared.lead[c][s]));
      tail[c][s] = _mm_set1_epi8(static_cast<char>(prepared.tail[c][s]));
    }
  }
  auto load = [&](std::size_t place) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + place));
  };
  auto passes = [&](int c, int spellings, std::size_t place) {
    const __m128i leads = load(place + prepared.lead_at[c]);
    __m128i any = _mm_setzero_si128();
    for (int s = 0; s < spellings; ++s) {
      any = _mm_or_si128(
          any,
          _mm_and_si128(_mm_cmpeq_epi8(leads, lead[c][s]),
                        _mm_cmpeq_epi8(load(place + prepared.tail_at[c][s]),
                                       tail[c][s])));
    }
    return any;
  };
  const std::size_t reach = prepared.reach;
  for (; at + reach + 16 <= size; at += 16) {
    __m128i agreed = passes(0, kSpellings0, at);
    if (kSpellings1 > 0) {
      agreed = _mm_and_si128(agreed, passes(1, kSpellings1, at));
    }
    for (int bits = _mm_movemask_epi8(agreed); bits != 0; bits &= bits - 1) {
      const std::size_t candidate =
          at + static_cast<std::size_t>(__builtin_ctz(bits));
      if (check(candidate)) return candidate;
    }
  }
  *stopped = at;
  return std::string_view::npos;
}
#endif

// Runs `scan` compiled for the pairs' numbers of spellings: 1, 2 or 4 for
// the first character, 0 (none), 1, 2 or 4 for the second (a spelling is
// tested again to fill them).
template <typename Scan>
std::size_t WithSpellingCounts(PairBytes& prepared, Scan scan) {
  for (int c = 0; c < 2; ++c) {
    const int wanted = prepared.count[c] == 3 ? 4 : prepared.count[c];
    for (int s = prepared.count[c]; s < wanted; ++s) {
      prepared.lead[c][s] = prepared.lead[c][0];
      prepared.tail[c][s] = prepared.tail[c][0];
      prepared.tail_at[c][s] = prepared.tail_at[c][0];
    }
    prepared.count[c] = wanted;
  }
  auto second = [&]<int kSpellings0>() {
    switch (prepared.count[1]) {
      case 0:
        return scan.template operator()<kSpellings0, 0>();
      case 1:
        return scan.template operator()<kSpellings0, 1>();
      case 2:
        return scan.template operator()<kSpellings0, 2>();
      default:
        return scan.template operator()<kSpellings0, 4>();
    }
  };
  switch (prepared.count[0]) {
    case 1:
      return second.template operator()<1>();
    case 2:
      return second.template operator()<2>();
    default:
      return second.template operator()<4>();
  }
}

// Runs `scan` compiled for the anchors' numbers of tests: the first two
// anchors one or two (0 for the second: none), the third 0, 2 or 4 (a
// test is made again to fill them).
template <typename Scan>
std::size_t WithTestCounts(AnchorBytes& prepared, Scan scan) {
  for (int a = 0; a < 3; ++a) {
    const int wanted = a < 2                    ? std::min(prepared.count[a], 2)
                       : prepared.count[a] == 0 ? 0
                       : prepared.count[a] <= 2 ? 2
                                                : 4;
    for (int t = prepared.count[a]; t < wanted; ++t) {
      prepared.want[a][t] = prepared.want[a][0];
    }
    prepared.count[a] = wanted;
  }
  auto third = [&]<int kTests0, int kTests1>() {
    switch (prepared.count[2]) {
      case 0:
        return scan.template operator()<kTests0, kTests1, 0>();
      case 2:
        return scan.template operator()<kTests0, kTests1, 2>();
      default:
        return scan.template operator()<kTests0, kTests1, 4>();
    }
  };
  auto second = [&]<int kTests0>() {
    switch (prepared.count[1]) {
      case 0:
        return third.template operator()<kTests0, 0>();
      case 1:
        return third.template operator()<kTests0, 1>();
      default:
        return third.template operator()<kTests0, 2>();
    }
  };
  return prepared.count[0] == 1 ? second.template operator()<1>()
                                : second.template operator()<2>();
}

}  // namespace nimbrel
