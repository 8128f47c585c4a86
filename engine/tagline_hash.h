#pragma once

#include <cstdint>
#include <string_view>

namespace nimbrel {

// XXH64 of `bytes`: a fast 64-bit hash that stays the same from one run,
// build and version to the next, so hashes may be stored in files.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t seed = 0);

}  // namespace nimbrel
