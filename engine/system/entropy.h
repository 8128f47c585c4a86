// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace nimbrel {

// Fills `size` bytes at `data` from the system's entropy source, waiting
// for it to be ready at boot; false, with errno set, when it cannot.
bool FillFromEntropy(void* data, std::size_t size);

}  // namespace nimbrel
