// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The generic vectors the counting loops are written over, for the .cc
// files that hold such loops (engine/text/vector_code.cc, and the line rule's
// in engine/text/line_ends.cc): not for other code.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/text/vector_code.h"

// The 32-byte vectors pass only between functions that are always inlined
// into ones compiled for AVX2, so the compilers' warning that passing them
// elsewhere would change the ABI does not apply (-Wno-psabi, in the top
// CMakeLists.txt). Clang rejects a call that would pass one from an AVX2
// function into a plain one: each AVX2 function calls only a ...With
// template, inlined whole.

namespace nimbrel::lanes {

// W bytes as one generic vector. Its operations compile for whatever the
// function they are inlined into is compiled for, so each loop over them is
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

inline const unsigned char* Bytes(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace nimbrel::lanes
