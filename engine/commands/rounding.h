// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

// Half to even, the rounding of the progress figures, the sort's progress
// range and its pivots: a value halfway between two whole numbers goes to
// the even one.

namespace nimbrel {

// `x` rounded half to even, without depending on the floating-point
// environment's rounding mode.
inline double RoundHalfEven(double x) {
  const double floor = std::floor(x);
  const double fraction = x - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Half of `count` (not negative), rounded half to even: 7 gives 4, 5 gives
// 2. RoundHalfEven(count / 2.0) in whole numbers, as the sorter picks every
// pivot by it.
inline std::int32_t HalfRoundedToEven(std::int32_t count) {
  const std::int32_t half = count / 2;
  return count % 2 == 0 || half % 2 == 0 ? half : half + 1;
}

}  // namespace nimbrel
