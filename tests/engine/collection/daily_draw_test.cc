// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/daily_draw.h"

#include <stdlib.h>
#include <time.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/collection/sampling.h"
#include "gtest/gtest.h"
#include "tests/support/scoped_env.h"

namespace nimbrel {
namespace {

using Texts = std::vector<std::string>;

// The day's tagline of `taglines` under `choice`.
std::string DayTagline(std::int64_t day, const std::string& key,
                       const Texts& taglines, const DrawChoice& choice = {}) {
  DailyRandom random(day, key);
  TaglineSampler sampler(choice, random, nullptr);
  for (const std::string& tagline : taglines) sampler.OfferLine(tagline);
  const Texts drawn = sampler.Finish();
  return drawn.empty() ? std::string() : drawn.front();
}

Texts Numbered(int count) {
  Texts texts;
  for (int k = 0; k < count; ++k) texts.push_back("t" + std::to_string(k));
  return texts;
}

TEST(DailyDraw, LocalDayRunsFromMidnightToMidnight) {
  {
    ScopedTimeZone utc("UTC0");
    EXPECT_EQ(LocalDay(0), 0);
    EXPECT_EQ(LocalDay(86399), 0);
    EXPECT_EQ(LocalDay(86400), 1);
    EXPECT_EQ(LocalDay(-1), -1);
  }
  {
    // Twelve hours behind: the first hours of 1970 in UTC are its eve here.
    ScopedTimeZone behind("XXX12");
    EXPECT_EQ(LocalDay(0), -1);
    EXPECT_EQ(LocalDay(12 * 3600), 0);
  }
  {
    // Central Europe on 2026-03-29, the day of 23 hours: 00:30 and 23:30
    // local time are one day, 00:30 the next day another.
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::time_t day_start = 1774740600;  // 2026-03-28 23:30 UTC
    const std::int64_t day = LocalDay(day_start);
    EXPECT_EQ(day, 20541);  // 2026-03-29
    EXPECT_EQ(LocalDay(day_start + 22 * 3600 - 1), day);
    EXPECT_EQ(LocalDay(day_start + 22 * 3600 + 3600), day + 1);
  }
}

TEST(DailyDraw, TheSameAllDayInEveryRun) {
  const Texts taglines = Numbered(1000);
  const std::string key = DayKey({"/home/a/tags.txt"}, "lines");
  const std::string first = DayTagline(20541, key, taglines);
  for (int run = 0; run < 50; ++run) {
    EXPECT_EQ(DayTagline(20541, key, taglines), first);
  }
  // Another day, set of files or choice is another draw (among 1000
  // taglines these would all agree by chance once in a million).
  int same = 0;
  same += DayTagline(20542, key, taglines) == first;
  same += DayTagline(20541, DayKey({"/home/a/other.txt"}, "lines"), taglines) ==
          first;
  same += DayTagline(20541, DayKey({"/home/a/tags.txt"}, "lines\nholding t"),
                     taglines) == first;
  EXPECT_LT(same, 2);
}

TEST(DailyDraw, TheKeyIsASetOfFiles) {
  EXPECT_EQ(DayKey({"/b", "/a"}, "lines"), DayKey({"/a", "/b"}, "lines"));
  EXPECT_NE(DayKey({"/a", "/b"}, "lines"), DayKey({"/a/b"}, "lines"));
  EXPECT_NE(DayKey({"/a"}, "lines"), DayKey({"/a"}, "fortune entries"));
}

TEST(DailyDraw, UniformOverASimulatedYear) {
  // Ten years of days, so each of ten taglines is expected 365 times.
  const Texts taglines = Numbered(10);
  const std::string key = DayKey({"/home/a/tags.txt"}, "lines");
  std::map<std::string, int> counts;
  int repeats = 0;  // days whose tagline is the day before's
  std::string before;
  const int days = 3650;
  for (std::int64_t day = 20454; day < 20454 + days; ++day) {
    const std::string tagline = DayTagline(day, key, taglines);
    ++counts[tagline];
    repeats += tagline == before;
    before = tagline;
  }
  ASSERT_EQ(counts.size(), 10u);
  double chi_square = 0;
  for (const auto& [tagline, observed] : counts) {
    chi_square += (observed - 365.0) * (observed - 365.0) / 365.0;
  }
  EXPECT_LT(chi_square, 27.88);  // chi-square, 9 degrees, at 0.1%
  // Neighbouring days are independent: a repeat one day in ten.
  EXPECT_GT(repeats, 280);
  EXPECT_LT(repeats, 450);
}

TEST(DailyDraw, TheChoiceStillHolds) {
  const Texts taglines = {"cat one", "dog", "CAT two", "bird", "cat three"};
  DrawChoice choice;
  choice.match = "cat";
  const std::string key = DayKey({"/t"}, DescribeChoice(choice));
  std::map<std::string, int> counts;
  for (std::int64_t day = 0; day < 300; ++day) {
    ++counts[DayTagline(day, key, taglines, choice)];
  }
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts.count("dog") + counts.count("bird"), 0u);
}

}  // namespace
}  // namespace nimbrel
