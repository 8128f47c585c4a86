// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace nimbrel {

// The last byte `byte` among the `size` bytes at `data`, or nullptr: the C
// library's memrchr, a vector at a time, where it has one.
const void* FindLastByte(const void* data, unsigned char byte,
                         std::size_t size);

}  // namespace nimbrel
