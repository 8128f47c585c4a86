// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the system's preferred generator (BCryptGenRandom).
#include "engine/system/entropy.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cerrno>

namespace nimbrel {

bool FillFromEntropy(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ULONG part =
        static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, part,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      errno = EIO;
      return false;
    }
    bytes += part;
    size -= part;
  }
  return true;
}

}  // namespace nimbrel
