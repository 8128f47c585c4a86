// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/last_byte.h"

#include <string.h>

namespace nimbrel {

// Hands the search to memrchr, which scans back from the end.
const void* FindLastByte(const void* data, unsigned char byte,
                         std::size_t size) {
  return ::memrchr(data, byte, size);
}

}  // namespace nimbrel
