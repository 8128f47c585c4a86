// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/local_time.h"

#include <time.h>

namespace nimbrel {

// Uses localtime_r, which fills the caller's tm, not a shared static one.
bool LocalTime(std::time_t when, std::tm* local) {
  return ::localtime_r(&when, local) != nullptr;
}

}  // namespace nimbrel
