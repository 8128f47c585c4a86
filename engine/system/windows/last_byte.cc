// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: its C library has no memrchr.
#include "engine/system/last_byte.h"

namespace nimbrel {

const void* FindLastByte(const void* data, unsigned char byte,
                         std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (bytes[--size] == byte) return bytes + size;
  }
  return nullptr;
}

}  // namespace nimbrel
