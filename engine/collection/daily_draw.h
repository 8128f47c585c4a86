// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/random_source.h"

namespace nimbrel {

// The calendar day that `when` falls on in local time (the TZ of the
// process), counted in days from 1970-01-01: the same number from
// midnight to midnight, one more each day, across changes of the clock.
std::int64_t LocalDay(std::time_t when);

// What names one set of files and one choice of taglines for the tagline
// of the day: the files' real paths in byte order (the order they are
// given in does not count), and the choice.
std::string DayKey(std::vector<std::string> real_paths,
                   std::string_view choice);

// The random numbers of one day's draw: the same sequence for the same day
// and key in every run, and for other days or keys sequences that have
// nothing to do with it, so that a draw from them is uniform over the days.
class DailyRandom : public RandomSource {
 public:
  DailyRandom(std::int64_t day, std::string_view key);

  void SeedRandom(float) override {}
  double NextRandom() override;
  float SecondsSinceMidnight() override { return 0; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace nimbrel
