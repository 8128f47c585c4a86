// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte counting and searching over whole vectors. The loops are written
// once over the vector's width with the compiler's generic vectors: 16
// bytes for every processor (SSE2 on x86-64), and 32 bytes in functions
// compiled for AVX2 alone, used where the processor has it.

#include <cstddef>
#include <string_view>

// NIMBREL_NO_AVX2 builds the 16-byte paths alone (to test them on a
// processor that has AVX2).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(NIMBREL_NO_AVX2)
#define NIMBREL_AVX2 1
#include <immintrin.h>
#define NIMBREL_TARGET_AVX2 __attribute__((target("avx2")))
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nimbrel {

// How many bytes of `bytes` equal `byte`.
std::size_t CountByte(std::string_view bytes, char byte);

// How many bytes of `bytes` equal `a` or `b`.
std::size_t CountEither(std::string_view bytes, char a, char b);

// At how many places of `bytes` an `a` is followed by a `b`.
std::size_t CountPair(std::string_view bytes, char a, char b);

// How many of the first bytes of `bytes` are ASCII (below 0x80): all of
// them up to the first that is not. `either` gets how many of those equal
// `a` or `b`.
std::size_t AsciiPrefixCountEither(std::string_view bytes, char a, char b,
                                   std::size_t* either);

// Where the first byte equal to `a` or `b` stands at or after `from`;
// bytes.size() when there is none.
std::size_t FindEither(std::string_view bytes, std::size_t from, char a,
                       char b);

inline bool HasAvx2() {
#if defined(NIMBREL_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace nimbrel
