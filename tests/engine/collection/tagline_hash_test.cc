// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/tagline_hash.h"

#include <cstdint>
#include <set>
#include <string>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// Pins HashBytes to fixed 64-bit results for inputs from 0 to 69 bytes, then checks that about a
// hundred thousand similar texts all hash differently.
TEST(TaglineHash, KnownValues) {
  struct Case {
    std::string bytes;
    std::uint64_t hash;
  };
  // Rotation states hold these hashes: they must never change.
  const Case cases[] = {
      {"", 0x0409638ee2bde459},
      {"a", 0x28d2053309d28531},
      {"abc", 0x02a4f1d7cb516c72},
      {"abcdefgh", 0x333d6907eca8bd83},
      {"0123456789abcdef", 0xc304e72c387cd229},
      {"Nobody expects the Spanish Inquisition!", 0x3fedbf055527d425},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefXYZ12",
       0xfdc2dc8e32680c07},
  };
  for (const Case& c : cases) EXPECT_EQ(HashBytes(c.bytes), c.hash) << c.bytes;
  // The same bytes with a second argument of 1 hash differently from the one-argument "abc" above,
  // so both forms are pinned.
  EXPECT_EQ(HashBytes("abc", 1), 0xdbe5b1e5823255b7);
}

TEST(TaglineHash, NearTextsHashApart) {
  std::set<std::uint64_t> hashes;
  std::size_t texts = 0;
  // Every length to 40, and every one-byte change of a 40-byte text.
  const std::string base = "The quick brown fox jumps over the dog..";
  for (std::size_t n = 0; n <= base.size(); ++n, ++texts) {
    hashes.insert(HashBytes(base.substr(0, n)));
  }
  for (std::size_t at = 0; at < base.size(); ++at) {
    // Flips a single bit at a time: 40 bytes by 8 bits gives 320 texts, none equal to the base.
    for (int bit = 0; bit < 8; ++bit, ++texts) {
      std::string changed = base;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      hashes.insert(HashBytes(changed));
    }
  }
  for (int k = 0; k < 100000; ++k, ++texts) {
    hashes.insert(HashBytes("tagline " + std::to_string(k)));
  }
  // The set drops repeats, so one collision makes it smaller than the count of 41 + 320 + 100000 =
  // 100361. This needs the texts themselves to be distinct.
  EXPECT_EQ(hashes.size(), texts);
}

}  // namespace
}  // namespace nimbrel
