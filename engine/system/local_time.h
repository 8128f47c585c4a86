// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>

namespace nimbrel {

// The calendar time `when` is in the user's time zone (localtime_r); false
// when the system cannot say.
bool LocalTime(std::time_t when, std::tm* local);

}  // namespace nimbrel
