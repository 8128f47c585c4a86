// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/random_source.h"

#include <time.h>

#include <bit>
#include <chrono>

#include "engine/system/local_time.h"

namespace nimbrel {

void StandardRandom::SeedRandom(float seed) {
  // The seed is the float's bit pattern, not its value cut to a whole number, so times within one
  // second can seed differently; 1.0f seeds with 0x3F800000.
  engine_.seed(std::bit_cast<std::uint32_t>(seed));
}

double StandardRandom::NextRandom() { return UniformFromBits(engine_()); }

float StandardRandom::SecondsSinceMidnight() {
  using std::chrono::system_clock;
  auto now = system_clock::now();
  time_t seconds = system_clock::to_time_t(now);
  struct tm local;
  LocalTime(seconds, &local);
  auto fraction = now - system_clock::from_time_t(seconds);
  double micro =
      std::chrono::duration_cast<std::chrono::microseconds>(fraction).count();
  // Summed in double and narrowed last; from 65536 (18:12:16) on, a float resolves only steps of
  // 1/128 second.
  return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 +
                            local.tm_sec + micro / 1e6);
}

}  // namespace nimbrel
