// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/daily_draw.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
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
                       const Texts& taglines, DrawChoice choice = {}) {
  choice.daily = true;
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

// A thousand-line file edited within one day: the day's tagline stays
// unless the edit removes it or adds the one that wins instead (about one
// day in a thousand), on every one of 60 days.
TEST(DailyDraw, EditsKeepTheDaysTagline) {
  const Texts taglines = Numbered(1000);
  const std::string key = DayKey({"/home/a/tags.txt"}, "lines");
  int added_won = 0;
  for (std::int64_t day = 20541; day < 20541 + 60; ++day) {
    const std::string tagline = DayTagline(day, key, taglines);
    // Lines added at the end, at the start, in the middle, and a repeat of
    // another line (its second occurrence is a tagline of its own).
    for (const auto& [where, text] :
         std::vector<std::pair<std::size_t, std::string>>{
             {1000, "appended by grab"},
             {0, "put first"},
             {500, "put in the middle"},
             {700, "t3"}}) {
      Texts edited = taglines;
      edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(where), text);
      const std::string now = DayTagline(day, key, edited);
      if (now != tagline) {
        EXPECT_EQ(now, text) << day;
        ++added_won;
      }
    }
    // Lines removed, the day's own aside; and the lines sorted.
    Texts removed;
    for (const std::string& text : taglines) {
      if (text == tagline || (text.back() - '0') % 3 != 0) {
        removed.push_back(text);
      }
    }
    EXPECT_EQ(DayTagline(day, key, removed), tagline) << day;
    Texts sorted = taglines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(DayTagline(day, key, sorted), tagline) << day;
  }
  // 240 edits, each won by its added line with a chance of 1/1001.
  EXPECT_LE(added_won, 4);
}

// Every line has the same chance: a text twice in the file has two.
TEST(DailyDraw, EachLineItsOwnChance) {
  const Texts taglines = {"twice", "once", "twice"};
  const std::string key = DayKey({"/t"}, "lines");
  std::map<std::string, int> counts;
  for (std::int64_t day = 0; day < 3000; ++day) {
    ++counts[DayTagline(day, key, taglines)];
  }
  // 2000 and 1000 expected; 100 is over four standard deviations.
  EXPECT_NEAR(counts["twice"], 2000, 100);
  EXPECT_NEAR(counts["once"], 1000, 100);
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
