// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the C run-time's localtime_s, which takes its arguments the
// other way round.
#include "engine/system/local_time.h"

#include <time.h>

namespace nimbrel {

bool LocalTime(std::time_t when, std::tm* local) {
  return ::localtime_s(local, &when) == 0;
}

}  // namespace nimbrel
