// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace nimbrel {

// A fast 64-bit hash of `bytes` (of the wyhash kind: 16 bytes a step, each
// mixed by one 64 x 64 -> 128-bit multiplication) that stays the same from
// one run, build and version to the next, so hashes may be stored in files.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t seed = 0);

}  // namespace nimbrel
