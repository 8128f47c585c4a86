// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/vector_code.h"

#include "engine/text/vector_lanes.h"

namespace nimbrel {

namespace {

using lanes::AnyHighBit;
using lanes::Bytes;
using lanes::CountLanes;
using lanes::Load;
using lanes::Splat;
using lanes::SumLanes;
using lanes::U;
using lanes::V;

// The tests CountLanes counts with; the lanes where they hold are -1.
template <std::size_t W>
struct ByteHits {
  V<W> want;
  NIMBREL_INLINE V<W> operator()(const unsigned char* at) const {
    return Load<W>(at) == want;
  }
};

// Both comparisons are joined by OR within a lane, so a byte counts once even when `first` and
// `second` hold the same value.
template <std::size_t W>
struct EitherHits {
  V<W> first;
  V<W> second;
  NIMBREL_INLINE V<W> operator()(const unsigned char* at) const {
    const V<W> v = Load<W>(at);
    return (v == first) | (v == second);
  }
};

// Reads one byte further than the vector.
template <std::size_t W>
struct PairHits {
  V<W> first;
  V<W> second;
  NIMBREL_INLINE V<W> operator()(const unsigned char* at) const {
    // The second load is shifted by one byte, so lane i tests bytes i and i + 1 of the text. A
    // pair whose `b` is the first byte of the next vector is still found here.
    return (Load<W>(at) == first) & (Load<W>(at + 1) == second);
  }
};

template <std::size_t W>
NIMBREL_INLINE std::size_t CountByteWith(const unsigned char* p, std::size_t n,
                                         char byte, std::size_t* done) {
  return CountLanes<W>(p, n, W, ByteHits<W>{Splat<W>(byte)}, done);
}

template <std::size_t W>
NIMBREL_INLINE std::size_t CountEitherWith(const unsigned char* p,
                                           std::size_t n, char a, char b,
                                           std::size_t* done) {
  return CountLanes<W>(p, n, W, EitherHits<W>{Splat<W>(a), Splat<W>(b)}, done);
}

template <std::size_t W>
NIMBREL_INLINE std::size_t CountPairWith(const unsigned char* p, std::size_t n,
                                         char a, char b, std::size_t* done) {
  // A reach of W + 1 keeps the shifted load inside the text: with W = 16 and n = 16 no step is
  // taken, with n = 17 one is. Steps still advance by W, so each starting place is tested once.
  return CountLanes<W>(p, n, W + 1, PairHits<W>{Splat<W>(a), Splat<W>(b)},
                       done);
}

// The ASCII test is made once for every 255 steps, on the bytes of all of
// them at once; `done` stops short of the first run that is not ASCII.
template <std::size_t W>
NIMBREL_INLINE bool AsciiCountEitherWith(const unsigned char* p, std::size_t n,
                                         char a, char b, std::size_t* either,
                                         std::size_t* done) {
  const V<W> first = Splat<W>(a);
  const V<W> second = Splat<W>(b);
  std::size_t count = 0;
  std::size_t k = 0;
  while (k + W <= n) {
    U<W> lanes = {};
    V<W> any = {};
    std::size_t step_end = k;
    // A byte counter holds at most 255, and each step adds at most 1 to a lane. `k` stays at the
    // start of the run while `step_end` moves, so a failed run can be dropped whole.
    for (int step = 0; step < 255 && step_end + W <= n; ++step, step_end += W) {
      const V<W> v = Load<W>(p + step_end);
      any |= v;
      lanes -= (U<W>)((v == first) | (v == second));
    }
    // The counts of this run may include bytes after the first one that is not ASCII, so they are
    // not added. `count` and `k` both describe only the finished runs before it.
    if (AnyHighBit<W>(any)) {
      *either = count;
      *done = k;
      return false;
    }
    count += SumLanes<W>(lanes);
    k = step_end;
  }
  *either = count;
  *done = k;
  return true;
}

#if defined(NIMBREL_AVX2)
// These instantiations may run only after HasAvx2() has returned true, as a processor without AVX2
// cannot execute their instructions.
NIMBREL_TARGET_AVX2 std::size_t CountByteAvx2(const unsigned char* p,
                                              std::size_t n, char byte,
                                              std::size_t* done) {
  return CountByteWith<32>(p, n, byte, done);
}
NIMBREL_TARGET_AVX2 std::size_t CountEitherAvx2(const unsigned char* p,
                                                std::size_t n, char a, char b,
                                                std::size_t* done) {
  return CountEitherWith<32>(p, n, a, b, done);
}
NIMBREL_TARGET_AVX2 std::size_t CountPairAvx2(const unsigned char* p,
                                              std::size_t n, char a, char b,
                                              std::size_t* done) {
  return CountPairWith<32>(p, n, a, b, done);
}
NIMBREL_TARGET_AVX2 bool AsciiCountEitherAvx2(const unsigned char* p,
                                              std::size_t n, char a, char b,
                                              std::size_t* either,
                                              std::size_t* done) {
  return AsciiCountEitherWith<32>(p, n, a, b, either, done);
}
#endif

}  // namespace

std::size_t CountByte(std::string_view bytes, char byte) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t k = 0;
  std::size_t count = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) count = CountByteAvx2(p, n, byte, &k);
#endif
  // `k` is still 0 when the wide path did not run or the text was shorter than its vector. With 20
  // bytes, this pass counts 16 and the loop below the last 4.
  if (k == 0) count = CountByteWith<16>(p, n, byte, &k);
  // The cast matters where char is signed: a `byte` of 0x80 or above would be negative and never
  // equal the unsigned p[k].
  for (; k < n; ++k) count += p[k] == static_cast<unsigned char>(byte);
  return count;
}

std::size_t CountEither(std::string_view bytes, char a, char b) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t k = 0;
  std::size_t count = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) count = CountEitherAvx2(p, n, a, b, &k);
#endif
  if (k == 0) count = CountEitherWith<16>(p, n, a, b, &k);
  for (; k < n; ++k) {
    count += p[k] == static_cast<unsigned char>(a) ||
             p[k] == static_cast<unsigned char>(b);
  }
  return count;
}

std::size_t CountPair(std::string_view bytes, char a, char b) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t k = 0;
  std::size_t count = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) count = CountPairAvx2(p, n, a, b, &k);
#endif
  if (k == 0) count = CountPairWith<16>(p, n, a, b, &k);
  // Written as k + 1 < n because n - 1 would wrap round for an empty text. Pairs may overlap:
  // "aaa" holds two of 'a' followed by 'a'.
  for (; k + 1 < n; ++k) {
    count += p[k] == static_cast<unsigned char>(a) &&
             p[k + 1] == static_cast<unsigned char>(b);
  }
  return count;
}

std::size_t AsciiPrefixCountEither(std::string_view bytes, char a, char b,
                                   std::size_t* either) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t k = 0;
  std::size_t count = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) AsciiCountEitherAvx2(p, n, a, b, &count, &k);
  // A byte that is not ASCII in the first wide run also leaves `k` and `count` at 0, and the
  // shorter 16-byte runs may still get past part of it. With such a byte at 5000 of 10000, the
  // wide run of 8160 bytes fails, the first narrow run of 4080 succeeds, and the loop below goes
  // from 4080 to 5000.
  if (k == 0) AsciiCountEitherWith<16>(p, n, a, b, &count, &k);
#else
  AsciiCountEitherWith<16>(p, n, a, b, &count, &k);
#endif
  // The rest, or the run of steps whose bytes were not all ASCII, byte by
  // byte up to the first that is not.
  for (; k < n && p[k] < 0x80; ++k) {
    count += p[k] == static_cast<unsigned char>(a) ||
             p[k] == static_cast<unsigned char>(b);
  }
  *either = count;
  return k;
}

// A `from` at or past the end finds nothing and gives bytes.size().
std::size_t FindEither(std::string_view bytes, std::size_t from, char a,
                       char b) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t k = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  auto hits = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second)));
  };
  for (; k + 32 <= n; k += 32) {
    const unsigned low = static_cast<unsigned>(hits(k));
    const unsigned high = static_cast<unsigned>(hits(k + 16));
    // Bit i of the mask stands for byte k + i, so the lowest set bit is the earliest hit: hits at
    // 18 and 25 give 18. The test for zero must come first, since __builtin_ctz(0) is undefined.
    const unsigned mask = low | (high << 16);
    if (mask != 0) return k + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; k < n; ++k) {
    if (p[k] == static_cast<unsigned char>(a) ||
        p[k] == static_cast<unsigned char>(b)) {
      return k;
    }
  }
  return n;
}

}  // namespace nimbrel
