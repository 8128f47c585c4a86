// SPDX-License-Identifier: GPL-3.0-or-later
// The clock that seeds Random Tagline, against the system's own.

#include <time.h>

#include <cmath>

#include "engine/commands/random_source.h"
#include "gtest/gtest.h"
#include "tests/support/scoped_env.h"

namespace nimbrel {
namespace {

// How far the clock's seconds since local midnight are from the system's.
double SecondsOff() {
  StandardRandom random;
  const time_t now = ::time(nullptr);
  const float seconds = random.SecondsSinceMidnight();
  struct tm local;
  if (::localtime_r(&now, &local) == nullptr) return 1e9;
  const double expected =
      local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  // Measured either side of midnight, the two are a day apart.
  const double apart = std::fabs(seconds - expected);
  return std::fmin(apart, std::fabs(apart - 86400));
}

// The seconds since local midnight are the system's, within a second, in
// a zone on the hour and in one half an hour off it (so that the minutes
// are not 0 in both).
TEST(Clock, SecondsSinceMidnightAreTheSystems) {
  {
    ScopedTimeZone utc("UTC0");
    EXPECT_LT(SecondsOff(), 1.5);
  }
  {
    ScopedTimeZone india("XXX-5:30");
    EXPECT_LT(SecondsOff(), 1.5);
  }
}

}  // namespace
}  // namespace nimbrel
