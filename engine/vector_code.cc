// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/vector_code.h"

#include <cstdint>
#include <cstring>

// The 32-byte vectors pass only between functions that are always inlined
// into ones compiled for AVX2, so the compilers' warning that passing them
// elsewhere would change the ABI does not apply (-Wno-psabi, in the top
// CMakeLists.txt). Clang rejects a call that would pass one from an AVX2
// function into a plain one: each AVX2 function below calls only a ...With
// template, inlined whole.

namespace nimbrel {

namespace {

// W bytes as one generic vector. Its operations compile for whatever the
// function they are inlined into is compiled for, so each loop below is
// written once and instantiated for 16 bytes (any processor) and for 32
// inside functions compiled for AVX2.
// Bytes compare as signed lanes (a hit is -1); counters are unsigned lanes,
// which wrap rather than overflow.
template <std::size_t W>
struct Vec {
  typedef signed char Type __attribute__((vector_size(W)));
  typedef unsigned char Counters __attribute__((vector_size(W)));
};
template <std::size_t W>
using V = typename Vec<W>::Type;
template <std::size_t W>
using U = typename Vec<W>::Counters;

#define NIMBREL_INLINE [[gnu::always_inline]] inline

template <std::size_t W>
NIMBREL_INLINE V<W> Load(const unsigned char* p) {
  V<W> v;
  std::memcpy(&v, p, W);
  return v;
}

template <std::size_t W>
NIMBREL_INLINE V<W> Splat(char byte) {
  V<W> v;
  std::memset(&v, byte, W);
  return v;
}

// The sum of the byte lanes, each read unsigned.
template <std::size_t W>
NIMBREL_INLINE std::size_t SumLanes(U<W> lanes) {
  std::uint64_t words[W / 8];
  std::memcpy(words, &lanes, W);
  std::size_t sum = 0;
  for (std::uint64_t word : words) {
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFu;
    word = (word & kEven) + ((word >> 8) & kEven);
    sum += static_cast<std::size_t>((word * 0x0001000100010001u) >> 48);
  }
  return sum;
}

// True when some lane has its high bit set.
template <std::size_t W>
NIMBREL_INLINE bool AnyHighBit(V<W> lanes) {
  std::uint64_t words[W / 8];
  std::memcpy(words, &lanes, W);
  std::uint64_t any = 0;
  for (std::uint64_t word : words) any |= word;
  return (any & 0x8080808080808080u) != 0;
}

// Counts, over whole vectors from the start, the places where `Hits` finds
// something: each lane of a counter takes at most 1 a step, so it is summed
// after 255 steps at most. `reach` is how far past a vector's start one
// step reads. `done` gets how many bytes were counted.
template <std::size_t W, typename Hits>
NIMBREL_INLINE std::size_t CountLanes(const unsigned char* p, std::size_t n,
                                      std::size_t reach, Hits hits,
                                      std::size_t* done) {
  std::size_t count = 0;
  std::size_t k = 0;
  while (k + reach <= n) {
    U<W> lanes = {};
    for (int step = 0; step < 255 && k + reach <= n; ++step, k += W) {
      lanes -= (U<W>)hits(p + k);
    }
    count += SumLanes<W>(lanes);
  }
  *done = k;
  return count;
}

// The tests CountLanes counts with; the lanes where they hold are -1.
template <std::size_t W>
struct ByteHits {
  V<W> want;
  NIMBREL_INLINE V<W> operator()(const unsigned char* at) const {
    return Load<W>(at) == want;
  }
};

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
    return (Load<W>(at) == first) & (Load<W>(at + 1) == second);
  }
};

// The line ends of the rule: every LF, and every CR that no LF follows.
// Reads one byte further than the vector.
template <std::size_t W>
struct LineEndHits {
  V<W> cr;
  V<W> lf;
  NIMBREL_INLINE V<W> operator()(const unsigned char* at) const {
    const V<W> v = Load<W>(at);
    return (v == lf) | ((v == cr) & ~(Load<W>(at + 1) == lf));
  }
};

// A CR or LF after a byte that is neither (the first of a run of them).
// Reads one byte before the vector.
template <std::size_t W>
struct RunStartHits {
  V<W> cr;
  V<W> lf;
  NIMBREL_INLINE V<W> operator()(const unsigned char* at) const {
    const V<W> v = Load<W>(at);
    const V<W> before = Load<W>(at - 1);
    return ((v == cr) | (v == lf)) & ~((before == cr) | (before == lf));
  }
};

template <std::size_t W>
NIMBREL_INLINE std::size_t CountLineEndsWith(const unsigned char* p,
                                             std::size_t n, std::size_t* done) {
  return CountLanes<W>(p, n, W + 1,
                       LineEndHits<W>{Splat<W>('\r'), Splat<W>('\n')}, done);
}

template <std::size_t W>
NIMBREL_INLINE std::size_t CountRunStartsWith(const unsigned char* p,
                                              std::size_t n,
                                              std::size_t* done) {
  return CountLanes<W>(p, n, W, RunStartHits<W>{Splat<W>('\r'), Splat<W>('\n')},
                       done);
}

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
    for (int step = 0; step < 255 && step_end + W <= n; ++step, step_end += W) {
      const V<W> v = Load<W>(p + step_end);
      any |= v;
      lanes -= (U<W>)((v == first) | (v == second));
    }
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
NIMBREL_TARGET_AVX2 std::size_t CountLineEndsAvx2(const unsigned char* p,
                                                  std::size_t n,
                                                  std::size_t* done) {
  return CountLineEndsWith<32>(p, n, done);
}
NIMBREL_TARGET_AVX2 std::size_t CountRunStartsAvx2(const unsigned char* p,
                                                   std::size_t n,
                                                   std::size_t* done) {
  return CountRunStartsWith<32>(p, n, done);
}
NIMBREL_TARGET_AVX2 bool AsciiCountEitherAvx2(const unsigned char* p,
                                              std::size_t n, char a, char b,
                                              std::size_t* either,
                                              std::size_t* done) {
  return AsciiCountEitherWith<32>(p, n, a, b, either, done);
}
#endif

const unsigned char* Bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

std::size_t CountByte(std::string_view bytes, char byte) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t k = 0;
  std::size_t count = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) count = CountByteAvx2(p, n, byte, &k);
#endif
  if (k == 0) count = CountByteWith<16>(p, n, byte, &k);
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
  for (; k + 1 < n; ++k) {
    count += p[k] == static_cast<unsigned char>(a) &&
             p[k + 1] == static_cast<unsigned char>(b);
  }
  return count;
}

std::size_t CountLineEnds(std::string_view bytes) {
  const unsigned char* p = Bytes(bytes);
  const std::size_t n = bytes.size();
  std::size_t k = 0;
  std::size_t count = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) count = CountLineEndsAvx2(p, n, &k);
#endif
  if (k == 0) count = CountLineEndsWith<16>(p, n, &k);
  for (; k < n; ++k) {
    count += p[k] == '\n' || (p[k] == '\r' && (k + 1 == n || p[k + 1] != '\n'));
  }
  return count;
}

std::size_t CountLineEndRunStarts(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  // From the second byte on, each step reading the byte before it.
  const unsigned char* p = Bytes(bytes) + 1;
  const std::size_t n = bytes.size() - 1;
  std::size_t k = 0;
  std::size_t count = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) count = CountRunStartsAvx2(p, n, &k);
#endif
  if (k == 0) count = CountRunStartsWith<16>(p, n, &k);
  auto end_byte = [](unsigned char c) { return c == '\r' || c == '\n'; };
  // Each step reads the byte before its own through a pointer: an index of
  // k - 1 would wrap round at k = 0.
  for (; k < n; ++k) count += end_byte(p[k]) && !end_byte(*(p + k - 1));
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
