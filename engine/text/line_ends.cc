// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/line_ends.h"

#include <string.h>

#include <algorithm>
#include <bit>

#include "engine/system/last_byte.h"
#include "engine/text/utf8.h"
#include "engine/text/vector_code.h"
#include "engine/text/vector_lanes.h"

namespace nimbrel {

namespace {

using lanes::Bytes;
using lanes::CountLanes;
using lanes::Load;
using lanes::Splat;
using lanes::V;

// The rule a vector at a time, each beside its byte-wise form below.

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

#if defined(NIMBREL_AVX2)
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
#endif

}  // namespace

namespace {

// The LF and CR bits of 64 bytes, one bit a byte.
struct WordBits {
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;
};

// A CR ends a line unless a LF follows, maybe the first byte of the next
// 64 (`next_lf`).
NIMBREL_INLINE std::uint64_t EndBits(WordBits bits, std::uint64_t next_lf) {
  return bits.lf | (bits.cr & ~((bits.lf >> 1) | (next_lf << 63)));
}

// Lists the places of the set bits of `bits`, each plus `base`, at
// `ends`; returns how many. The first four are written whatever their
// number, so most masks take no branch.
NIMBREL_INLINE std::size_t ListBits(std::uint64_t bits, std::uint32_t base,
                                    std::uint32_t* ends) {
  const auto found = static_cast<std::size_t>(std::popcount(bits));
  for (int k = 0; k < 4; ++k) {
    ends[k] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
    // Hides from the compiler that `bits` may now be 0, which it would
    // test for with a branch the processor cannot foresee.
    asm("" : "+r"(bits));
  }
  for (int k = 4; bits != 0; ++k) {
    ends[k] = base + static_cast<std::uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  return found;
}

#if defined(NIMBREL_AVX2)
#define NIMBREL_TARGET_LIST __attribute__((target("avx2,bmi,popcnt")))

NIMBREL_INLINE NIMBREL_TARGET_LIST WordBits
WordBitsAvx2(const unsigned char* p) {
  WordBits bits;
  for (int half = 0; half < 2; ++half) {
    const __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
    const auto lf = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
    const auto cr = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
    bits.lf |= std::uint64_t{lf} << (32 * half);
    bits.cr |= std::uint64_t{cr} << (32 * half);
  }
  return bits;
}

// The whole 64s of `p`, `count` of them, and the byte after them when
// `more`.
NIMBREL_TARGET_LIST std::size_t ListWholeAvx2(const unsigned char* p,
                                              std::size_t count, bool more,
                                              std::uint32_t* ends) {
  std::size_t listed = 0;
  WordBits bits = count > 0 ? WordBitsAvx2(p) : WordBits{};
  for (std::size_t j = 0; j < count; ++j) {
    const WordBits next =
        j + 1 < count ? WordBitsAvx2(p + 64 * (j + 1)) : WordBits{};
    const std::uint64_t next_lf =
        j + 1 < count ? next.lf & 1 : (more && p[64 * count] == '\n');
    listed += ListBits(EndBits(bits, next_lf),
                       static_cast<std::uint32_t>(64 * j), ends + listed);
    bits = next;
  }
  return listed;
}
#endif

WordBits WordBitsPlain(const unsigned char* p) {
  WordBits bits;
#if defined(__SSE2__)
  for (int quarter = 0; quarter < 4; ++quarter) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * quarter));
    const auto lf = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    const auto cr = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    bits.lf |= std::uint64_t{lf} << (16 * quarter);
    bits.cr |= std::uint64_t{cr} << (16 * quarter);
  }
#else
  for (int k = 0; k < 64; ++k) {
    bits.lf |= std::uint64_t{p[k] == '\n'} << k;
    bits.cr |= std::uint64_t{p[k] == '\r'} << k;
  }
#endif
  return bits;
}

}  // namespace

std::size_t ListLineEnds(std::string_view lines, std::size_t word,
                         std::size_t count, std::uint32_t* ends) {
  const unsigned char* p = Bytes(lines) + 64 * word;
  const std::size_t size = lines.size() - 64 * word;
  const std::size_t whole = std::min(count, size / 64);
  std::size_t listed = 0;
  std::size_t j = 0;
#if defined(NIMBREL_AVX2)
  static const bool vector = HasAvx2() && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("popcnt");
  if (vector) {
    listed = ListWholeAvx2(p, whole, 64 * whole < size, ends);
    j = whole;
  }
#endif
  for (; j < count; ++j) {
    WordBits bits;
    if (j < whole) {
      bits = WordBitsPlain(p + 64 * j);
    } else {
      // The end of the run, copied so as to read no byte past it.
      unsigned char tail[64] = {};
      std::memcpy(tail, p + 64 * j, std::min<std::size_t>(size - 64 * j, 64));
      bits = WordBitsPlain(tail);
    }
    const std::uint64_t next_lf =
        64 * (j + 1) < size && p[64 * (j + 1)] == '\n';
    listed += ListBits(EndBits(bits, next_lf),
                       static_cast<std::uint32_t>(64 * j), ends + listed);
  }
  return listed;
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
  // Each step reads the byte before its own through a pointer: an index of
  // k - 1 would wrap round at k = 0.
  for (; k < n; ++k) {
    count += IsLineEndByte(static_cast<char>(p[k])) &&
             !IsLineEndByte(static_cast<char>(*(p + k - 1)));
  }
  return count;
}

std::string_view LineEndText(LineEnd end) {
  return end == LineEnd::kLf ? std::string_view("\n")
                             : std::string_view("\r\n");
}

std::size_t NextLineEnd(std::string_view bytes, std::size_t from) {
  return FindEither(bytes, from, '\r', '\n');
}

bool HoldsLineEnd(std::string_view bytes) {
  return NextLineEnd(bytes, 0) < bytes.size();
}

std::size_t PreviousLineEnd(std::string_view bytes, std::size_t from,
                            std::size_t to) {
  // The last LF, then the last CR after it: FindLastByte reads a vector at a
  // time, and the second search stops where the first found one.
  if (to <= from) return std::string_view::npos;
  const char* base = bytes.data();
  const void* lf = FindLastByte(base + from, '\n', to - from);
  const std::size_t after =
      lf == nullptr
          ? from
          : static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
  const void* cr =
      after < to ? FindLastByte(base + after, '\r', to - after) : nullptr;
  if (cr != nullptr) {
    return static_cast<std::size_t>(static_cast<const char*>(cr) - base);
  }
  return lf == nullptr ? std::string_view::npos : after - 1;
}

std::size_t AfterLineEnd(std::string_view bytes, std::size_t end) {
  if (end >= bytes.size()) return bytes.size();
  if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
    return end + 2;
  }
  return end + 1;
}

std::size_t LineStart(std::string_view bytes, std::size_t from,
                      std::size_t at) {
  // The last line end before `at` is the LF of a CR LF rather than its CR
  // whenever the pair stands whole before `at`, so the line begins right
  // after it.
  const std::size_t end = PreviousLineEnd(bytes, from, at);
  return end == std::string_view::npos ? from : end + 1;
}

std::size_t FinalLineEnd(std::string_view lines) {
  if (lines.empty() || !IsLineEndByte(lines.back())) return 0;
  return lines.ends_with("\r\n") ? 2 : 1;
}

std::int64_t LinesIn(std::string_view lines) {
  const std::size_t ends = CountLineEnds(lines);
  return static_cast<std::int64_t>(ends) + (FinalLineEnd(lines) == 0 ? 1 : 0);
}

std::string_view LastLine(std::string_view lines) {
  lines.remove_suffix(FinalLineEnd(lines));
  const std::size_t end = PreviousLineEnd(lines, 0, lines.size());
  return end == std::string_view::npos ? lines : lines.substr(end + 1);
}

std::int64_t LineCharacters(std::string_view lines) {
  return CharactersBesides(lines, '\r', '\n');
}

std::int64_t NonEmptyLinesIn(std::string_view lines) {
  if (lines.empty()) return 0;
  // A line ends where a run of line end bytes begins after something else
  // (one pass); a run at the very start ends only empty lines. A last line
  // without a line end is one more.
  const std::size_t ended = CountLineEndRunStarts(lines);
  const std::size_t unended = IsLineEndByte(lines.back()) ? 0 : 1;
  return static_cast<std::int64_t>(ended + unended);
}

std::size_t LineBoundaryNear(std::string_view lines, std::size_t at) {
  // The LF of a CR LF belongs to the line its CR ends.
  if (at > 0 && at < lines.size() && lines[at] == '\n' &&
      lines[at - 1] == '\r') {
    --at;
  }
  const std::size_t cut = AfterLineEnd(lines, NextLineEnd(lines, at));
  if (cut < lines.size()) return cut;
  return LineStart(lines, 0, at);
}

std::size_t WholeLinesEnd(std::string_view bytes, bool more) {
  std::size_t end = PreviousLineEnd(bytes, 0, bytes.size());
  if (end == std::string_view::npos) return 0;
  if (more && end + 1 == bytes.size() && UndecidedTail(bytes) == 1) {
    end = PreviousLineEnd(bytes, 0, end);
    if (end == std::string_view::npos) return 0;
  }
  return end + 1;
}

std::string_view FirstLineEndText(std::string_view lines) {
  const std::size_t at = NextLineEnd(lines, 0);
  return lines.substr(at, AfterLineEnd(lines, at) - at);
}

}  // namespace nimbrel
