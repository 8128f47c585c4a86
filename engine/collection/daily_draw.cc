// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/daily_draw.h"

#include <algorithm>
#include <chrono>

#include "engine/collection/tagline_hash.h"
#include "engine/commands/random_source.h"
#include "engine/system/local_time.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

// Turns a date and a set of files into a repeatable sequence of random numbers. LocalDay gives the
// day's number and DayKey the key; DailyRandom hashes the two into one seed. After that each
// NextRandom only advances the engine, so a draw repeats only if its calls come in the same order.
std::int64_t LocalDay(std::time_t when) {
  struct tm local;
  if (!LocalTime(when, &local)) return when / 86400;
  // tm counts years from 1900 and months from 0: tm_year 100 and tm_mon 0 are January 2000.
  const std::chrono::year_month_day date{
      std::chrono::year(local.tm_year + 1900),
      std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
      std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string DayKey(std::vector<std::string> real_paths,
                   std::string_view choice) {
  std::sort(real_paths.begin(), real_paths.end(),
            [](const std::string& a, const std::string& b) {
              return CompareBinary(a, b) < 0;
            });
  std::string key;
  for (const std::string& path : real_paths) {
    key += path;
    key += '\0';  // no path holds it, so no two sets give one key
  }
  // The empty field ends the paths: "a", "b" and choice "c" give a, NUL, b, NUL, NUL, c.
  key += '\0';
  key += choice;
  return key;
}

DailyRandom::DailyRandom(std::int64_t day, std::string_view key) {
  // The day seeds the hash, so neighbouring days give unrelated seeds.
  const std::uint64_t low = HashBytes(key, static_cast<std::uint64_t>(day));
  // The complemented day yields a second 64 bits from the same key.
  const std::uint64_t high = HashBytes(key, ~static_cast<std::uint64_t>(day));
  std::seed_seq seed{
      static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
      static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
  engine_.seed(seed);
}

double DailyRandom::NextRandom() { return UniformFromBits(engine_()); }

}  // namespace nimbrel
