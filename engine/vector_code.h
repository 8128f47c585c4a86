#pragma once

// Which vector instructions the block-wise loops may use. SSE2 is part of
// every x86-64 processor; AVX2 is used where the processor has it, in
// functions compiled for it alone. Elsewhere the loops fall back to plain
// code.

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// NIMBREL_NO_AVX2 builds the SSE2 paths alone (to test them on a processor
// that has AVX2).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(NIMBREL_NO_AVX2)
#define NIMBREL_AVX2 1
#include <immintrin.h>
#define NIMBREL_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace nimbrel {

// How many bytes of `bytes` equal `byte`.
std::size_t CountByte(std::string_view bytes, char byte);

inline bool HasAvx2() {
#if defined(NIMBREL_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace nimbrel
