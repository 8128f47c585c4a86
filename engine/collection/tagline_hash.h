// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nimbrel {

// A fast 64-bit hash of `bytes` (of the wyhash kind: 16 bytes a step, each
// mixed by one 64 x 64 -> 128-bit multiplication) that stays the same from
// one run, build and version to the next, so hashes may be stored in files.
// Inline: the draws hash every line of their files.
inline std::uint64_t HashBytes(std::string_view bytes, std::uint64_t seed = 0);

namespace tagline_hash_detail {

inline constexpr std::uint64_t kSecret0 = 0xa0761d6478bd642fULL;
inline constexpr std::uint64_t kSecret1 = 0xe7037ed1a0b428dbULL;

// Little-endian reads of a word of 4 or 8 bytes, so a hash does not depend
// on the machine's order.
template <typename Word>
inline std::uint64_t ReadLittle(const unsigned char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = sizeof word == 8 ? __builtin_bswap64(word) : __builtin_bswap32(word);
  }
  return word;
}
inline std::uint64_t Read64(const unsigned char* p) {
  return ReadLittle<std::uint64_t>(p);
}
inline std::uint64_t Read32(const unsigned char* p) {
  return ReadLittle<std::uint32_t>(p);
}

// The full 128-bit product (a GCC and Clang extension).
__extension__ typedef unsigned __int128 Product;

// The two halves of the full product, folded into one.
inline std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
  const Product product = static_cast<Product>(a) * b;
  return static_cast<std::uint64_t>(product) ^
         static_cast<std::uint64_t>(product >> 64);
}

}  // namespace tagline_hash_detail

inline std::uint64_t HashBytes(std::string_view bytes, std::uint64_t seed) {
  using namespace tagline_hash_detail;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t length = bytes.size();
  seed ^= Mix(seed ^ kSecret0, kSecret1);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (length <= 16) {
    if (length >= 4) {
      // Two overlapping pairs of 4-byte reads cover 4 to 16 bytes.
      const std::size_t step = (length >> 3) << 2;
      a = (Read32(p) << 32) | Read32(p + step);
      b = (Read32(p + length - 4) << 32) | Read32(p + length - 4 - step);
    } else if (length > 0) {
      a = std::uint64_t{p[0]} << 16 | std::uint64_t{p[length >> 1]} << 8 |
          p[length - 1];
    }
  } else {
    std::size_t left = length;
    for (; left > 16; left -= 16, p += 16) {
      seed = Mix(Read64(p) ^ kSecret1, Read64(p + 8) ^ seed);
    }
    // The last 16 bytes, which may overlap those already mixed.
    a = Read64(p + left - 16);
    b = Read64(p + left - 8);
  }
  const Product product = static_cast<Product>(a ^ kSecret1) * (b ^ seed);
  a = static_cast<std::uint64_t>(product);
  b = static_cast<std::uint64_t>(product >> 64);
  return Mix(a ^ kSecret0 ^ length, b ^ kSecret1);
}

}  // namespace nimbrel
