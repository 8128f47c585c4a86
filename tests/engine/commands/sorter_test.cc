// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace nimbrel {
namespace {

using testing::FakeStatus;

// Texts that sort in index order: "a00", "a01", ...
std::string Text(int k) {
  std::string text = "a00";
  text[1] = static_cast<char>('a' + k / 26);
  text[2] = static_cast<char>('a' + k % 26);
  return text;
}

TagList Ascending(int count) {
  TagList tags;
  for (int k = 0; k < count; ++k) tags.push_back(Text(k));
  return tags;
}

// Runs QuickSort over the whole list with a bar that never fills up and
// returns the number of progress steps.
int Steps(TagList& tags) {
  FakeStatus status;
  status.max = 1e6f;
  status.record_calls = false;
  QuickSort(tags, 0, static_cast<std::int32_t>(tags.size()) - 1, status);
  return static_cast<int>(status.values.size());
}

TEST(MiddleIndex, RoundsHalfToEven) {
  EXPECT_EQ(MiddleIndex(0, 16), 8);
  EXPECT_EQ(MiddleIndex(0, 17), 8);
  EXPECT_EQ(MiddleIndex(0, 19), 10);
  EXPECT_EQ(MiddleIndex(1, 18), 10);
  for (std::int32_t lowest = 0; lowest < 40; ++lowest) {
    for (std::int32_t highest = lowest; highest < 80; ++highest) {
      double middle = lowest + (highest - lowest) / 2.0;
      EXPECT_EQ(MiddleIndex(lowest, highest),
                static_cast<std::int32_t>(std::nearbyint(middle)))
          << lowest << ".." << highest;
    }
  }
  EXPECT_EQ(MiddleIndex(1, 65535), 32768);
  EXPECT_EQ(MiddleIndex(65534, 65535), 65534);
}

// Hand-worked partitions: which ranges reach BubbleSort decides the count.
struct StepCase {
  const char* name;
  TagList tags;
  int steps;
};

TagList Reversed(TagList tags) {
  std::reverse(tags.begin(), tags.end());
  return tags;
}

TagList WithAt(TagList tags, int index, std::string text) {
  tags[index] = std::move(text);
  return tags;
}

TEST(QuickSort, ProgressStepsOfCraftedRanges) {
  const std::vector<StepCase> cases = {
      // 16 entries go straight to BubbleSort.
      {"16 ascending", Ascending(16), 1},
      {"16 reversed", Reversed(Ascending(16)), 1},
      {"one entry", Ascending(1), 1},
      // 17 ascending: pivot 8 splits into 0..7 and 9..16.
      {"17 ascending", Ascending(17), 2},
      // 17 reversed: the scans exchange pairs and meet at 8: 0..7, 9..16.
      {"17 reversed", Reversed(Ascending(17)), 2},
      // The pivot is the greatest text: only 0..15 is left.
      {"17, greatest in the middle", WithAt(Ascending(17), 8, "zzz"), 1},
      // The pivot is the least text: only 1..16 is left.
      {"17, least in the middle", WithAt(Ascending(17), 8, ""), 1},
      // 33: pivot 16 leaves 0..15 and 17..32, sixteen each.
      {"33 ascending", Ascending(33), 2},
      // 34: pivot 16 leaves 0..15 and 17..33; the latter splits at 25.
      {"34 ascending", Ascending(34), 3},
      // Equal texts shrink the range by one per level: only the last 16
      // reach BubbleSort.
      {"17 equal", TagList(17, "same"), 1},
      {"1000 equal", TagList(1000, "same"), 1},
  };
  for (const StepCase& c : cases) {
    TagList tags = c.tags;
    TagList expected = c.tags;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Steps(tags), c.steps) << c.name;
    EXPECT_EQ(tags, expected) << c.name;
  }
}

TEST(QuickSort, OrdersByUnsignedBytes) {
  TagList tags = {"", "b", "B", "a", "ab", "a", " z", "\xc3\xa9", "\x7f", "Ab"};
  Steps(tags);
  EXPECT_EQ(tags, (TagList{"", " z", "Ab", "B", "a", "a", "ab", "b", "\x7f",
                           "\xc3\xa9"}));
}

TEST(QuickSort, SortsOnlyItsRange) {
  TagList tags = Reversed(Ascending(40));
  FakeStatus status;
  status.max = 100;
  QuickSort(tags, 5, 30, status);
  TagList expected = Reversed(Ascending(40));
  std::sort(expected.begin() + 5, expected.begin() + 31);
  EXPECT_EQ(tags, expected);
}

TEST(BubbleSort, FullBarStaysFull) {
  FakeStatus status;
  status.max = 1;
  status.value = 1;
  TagList tags = {"b", "a"};
  BubbleSort(tags, 0, 1, status);
  EXPECT_EQ(tags, (TagList{"a", "b"}));
  EXPECT_TRUE(status.values.empty());
  EXPECT_EQ(status.value, 1);

  // A bar of 2 takes two of three steps and then stays at 2.
  status.max = 2;
  status.value = 0;
  for (int k = 0; k < 3; ++k) BubbleSort(tags, 0, 0, status);
  EXPECT_EQ(status.values, (std::vector<float>{1, 2}));
}

// The algorithm as a plain recursion, the way it reads, for comparing the
// sequence of BubbleSort calls and exchanges with the library's loop.
class Reference {
 public:
  explicit Reference(std::function<void()> step) : step_(std::move(step)) {}

  void QuickSort(TagList& s, std::int32_t lowest, std::int32_t highest) {
    if (highest - lowest > 15) {
      auto mid = static_cast<std::int32_t>(
          std::nearbyint(lowest + (highest - lowest) / 2.0));
      std::swap(s[mid], s[lowest]);
      std::int32_t p = lowest, i = lowest + 1, j = highest;
      while (i < j) {
        while (i < j && s[i] < s[p]) ++i;
        while (j >= i && !(s[j] < s[p])) --j;
        if (i < j) std::swap(s[i], s[j]);
      }
      std::swap(s[p], s[j]);
      if (j != p && j != highest) {
        QuickSort(s, lowest, j - 1);
        QuickSort(s, i, highest);
      } else {
        if (j == p) QuickSort(s, lowest + 1, highest);
        if (j == highest) QuickSort(s, lowest, highest - 1);
      }
    }
    if (highest - lowest <= 15) BubbleSort(s, lowest, highest);
  }

 private:
  void BubbleSort(TagList& s, std::int32_t lowest, std::int32_t highest) {
    for (std::int32_t i = highest; i >= lowest + 1; --i) {
      std::int32_t m = lowest;
      for (std::int32_t k = lowest; k <= i - 1; ++k) {
        if (s[m] < s[k]) m = k;
      }
      if (s[i] < s[m]) std::swap(s[i], s[m]);
    }
    step_();
  }

  std::function<void()> step_;
};

// A bar that records the whole list at every progress step.
class SnapshotStatus : public FakeStatus {
 public:
  explicit SnapshotStatus(const TagList& tags) : tags_(tags) { max = 1e6f; }
  void SetValue(float v) override {
    FakeStatus::SetValue(v);
    snapshots.push_back(tags_);
  }
  std::vector<TagList> snapshots;

 private:
  const TagList& tags_;
};

TagList RandomTags(std::mt19937& rng, int count, int alphabet) {
  std::uniform_int_distribution<int> length(0, 4);
  std::uniform_int_distribution<int> byte(0, alphabet - 1);
  TagList tags(count);
  for (std::string& tag : tags) {
    int n = length(rng);
    for (int k = 0; k < n; ++k) {
      // Spread the alphabet over the whole byte range, high bytes included.
      tag.push_back(static_cast<char>(byte(rng) * 255 / (alphabet - 1)));
    }
  }
  return tags;
}

TEST(QuickSort, SameStepsAndExchangesAsThePlainRecursion) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 200; ++round) {
    int count = std::uniform_int_distribution<int>(1, 300)(rng);
    int alphabet = round % 2 == 0 ? 3 : 200;  // many duplicates, or few
    TagList tags = RandomTags(rng, count, alphabet);
    if (round % 10 == 0) std::sort(tags.begin(), tags.end());
    if (round % 10 == 1) std::sort(tags.rbegin(), tags.rend());

    TagList expected = tags;
    std::vector<TagList> expected_snapshots;
    Reference reference([&] { expected_snapshots.push_back(expected); });
    reference.QuickSort(expected, 0, count - 1);

    SnapshotStatus status(tags);
    QuickSort(tags, 0, count - 1, status);
    ASSERT_EQ(status.snapshots, expected_snapshots) << "round " << round;
    ASSERT_EQ(tags, expected);
  }
}

// Long texts that share prefixes of up to twelve bytes, zero bytes and high
// bytes included, so the order is often decided beyond the first eight
// bytes, or by a zero byte against the end of a shorter text.
TagList SharedPrefixTags(std::mt19937& rng, int count) {
  const std::vector<std::string> prefixes = {
      "", "The same ", "The same tag", std::string("ab\0", 3),
      std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)};
  std::uniform_int_distribution<std::size_t> pick(0, prefixes.size() - 1);
  std::uniform_int_distribution<int> length(0, 3);
  const std::string tail_bytes("\0a\xffZ", 4);
  std::uniform_int_distribution<std::size_t> byte(0, tail_bytes.size() - 1);
  TagList tags(count);
  for (std::string& tag : tags) {
    tag = prefixes[pick(rng)];
    for (int k = length(rng); k > 0; --k) tag.push_back(tail_bytes[byte(rng)]);
  }
  return tags;
}

// QuickSort takes the reference's steps and exchanges on `tags`, and views
// of the same texts take the same steps to the same order.
void ExpectSameSteps(TagList tags) {
  const int count = static_cast<int>(tags.size());
  TagList expected = tags;
  std::vector<TagList> expected_snapshots;
  Reference reference([&] { expected_snapshots.push_back(expected); });
  reference.QuickSort(expected, 0, count - 1);

  const TagList texts = tags;
  TagViews views(texts.begin(), texts.end());
  FakeStatus view_status;
  view_status.max = 1e6f;
  view_status.record_calls = false;
  QuickSort(views, 0, count - 1, view_status);

  SnapshotStatus status(tags);
  QuickSort(tags, 0, count - 1, status);
  ASSERT_EQ(status.snapshots, expected_snapshots);
  ASSERT_EQ(tags, expected);
  ASSERT_EQ(view_status.values.size(), expected_snapshots.size());
  ASSERT_EQ(TagList(views.begin(), views.end()), expected);
}

TEST(QuickSort, SameStepsAndExchangesOnSharedPrefixes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    int count = std::uniform_int_distribution<int>(1, 2000)(rng);
    TagList tags = SharedPrefixTags(rng, count);
    ExpectSameSteps(tags);
    if (::testing::Test::HasFatalFailure()) FAIL() << "round " << round;
  }
}

// Mostly one text, the least or one in the middle, among a few others, all
// behind a common prefix of up to 300 bytes: pivots that are the least of
// their range for many levels on end, until its copies run out, and an
// order decided far beyond the first bytes.
TEST(QuickSort, SameStepsAndExchangesOnRunsOfEqualTexts) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    const int count = std::uniform_int_distribution<int>(17, 3000)(rng);
    const std::string prefix(
        std::uniform_int_distribution<std::size_t>(0, 300)(rng), 'p');
    const std::string common = prefix + (round % 2 == 0 ? "a" : "m");
    const int percent = std::uniform_int_distribution<int>(50, 100)(rng);
    TagList tags = RandomTags(rng, count, 30);
    for (std::string& tag : tags) {
      tag = std::uniform_int_distribution<int>(1, 100)(rng) <= percent
                ? common
                : prefix + tag;
    }
    ExpectSameSteps(tags);
    if (::testing::Test::HasFatalFailure()) FAIL() << "round " << round;
  }
}

TEST(QuickSort, AgreesWithStdSort) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    int count = std::uniform_int_distribution<int>(1, 20000)(rng);
    TagList tags = RandomTags(rng, count, round % 3 == 0 ? 2 : 256);
    TagList expected = tags;
    std::sort(expected.begin(), expected.end());
    Steps(tags);
    ASSERT_EQ(tags, expected) << "round " << round;
  }
}

// As SortFile hands it over: entry 0 empty, then 65535 equal taglines. The
// first partition puts the empty text back at 0 alone (one step); the rest
// shrinks by one entry per level down to 16 (one more step), nesting 65519
// levels deep: the sort must not run out of stack.
TEST(QuickSort, SixtyFiveThousandEqualTaglines) {
  TagList tags(65536, "x");
  tags[0].clear();
  EXPECT_EQ(Steps(tags), 2);
  EXPECT_EQ(tags[0], "");
  EXPECT_EQ(std::count(tags.begin(), tags.end(), "x"), 65535);
}

}  // namespace
}  // namespace nimbrel
