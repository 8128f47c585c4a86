// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/entropy.h"

#include <errno.h>
#include <sys/random.h>
#include <sys/types.h>

namespace nimbrel {

// Asks getrandom for the rest until the buffer is full, since one call may give fewer bytes than
// asked or be interrupted by a signal.
bool FillFromEntropy(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace nimbrel
