#include "engine/sorter.h"

#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel {

namespace {

struct Range {
  std::int32_t lowest;
  std::int32_t highest;
};

// CompareBinary's order (unsigned bytes, a proper prefix first), inlined:
// a run of equal texts costs the partition one comparison per entry and
// level, so this is the sort's inner loop.
inline int Order(std::string_view a, std::string_view b) {
  return a.compare(b);
}

bool Less(const TagList& SubTags, std::int32_t x, std::int32_t y) {
  return Order(SubTags[x], SubTags[y]) < 0;
}

// Moves, never copies. An entry exchanged with itself stays as it is.
void Exchange(TagList& SubTags, std::int32_t x, std::int32_t y) {
  if (x != y) std::swap(SubTags[x], SubTags[y]);
}

// Partitions SubTags[lowest..highest] (17 entries or more) around its middle
// entry and pushes the parts still to sort so that the one sorted first is
// popped first.
void Partition(TagList& SubTags, Range range, std::vector<Range>& pending) {
  const std::int32_t lowest = range.lowest;
  const std::int32_t highest = range.highest;
  Exchange(SubTags, MiddleIndex(lowest, highest), lowest);
  const std::int32_t p = lowest;
  std::int32_t i = lowest + 1;
  std::int32_t j = highest;
  // The pivot stays at p, untouched by the exchanges below (they never
  // reach p), so its view stays valid throughout the scans.
  const std::string_view pivot = SubTags[p];
  while (i < j) {
    // Both halves of each condition are always evaluated (`&`, not `&&`):
    // every entry read lies within the range, so this costs only the
    // comparison and keeps the comparisons exactly those of the algorithm.
    while ((i < j) & (Order(SubTags[i], pivot) < 0)) ++i;
    while ((j >= i) & (Order(SubTags[j], pivot) >= 0)) --j;
    if (i < j) Exchange(SubTags, i, j);
  }
  Exchange(SubTags, p, j);

  if (j != p && j != highest) {
    pending.push_back({i, highest});
    pending.push_back({lowest, j - 1});
  } else {
    // At most one of the two holds for a range of 17 or more.
    if (j == highest) pending.push_back({lowest, highest - 1});
    if (j == p) pending.push_back({lowest + 1, highest});
  }
}

void ProgressStep(StatusWindow& status) {
  const float max = status.Max();
  const float value = status.Value();
  if (max >= value + 1.0f) {
    status.SetValue(status.Value() + 1.0f);
  }
}

}  // namespace

std::int32_t MiddleIndex(std::int32_t lowest, std::int32_t highest) {
  std::int32_t below = lowest + (highest - lowest) / 2;
  if ((highest - lowest) % 2 == 0) return below;
  return (below & 1) == 0 ? below : below + 1;
}

// Each call does all of its own work before it recurses, and nothing after,
// so the calls form a pre-order walk. A stack of pending ranges replaces the
// recursion (a run of equal texts would otherwise nest one call per entry)
// and keeps the order of partitions and BubbleSort calls exactly.
void QuickSort(TagList& SubTags, std::int32_t lowest, std::int32_t highest,
               StatusWindow& status) {
  std::vector<Range> pending{{lowest, highest}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    if (range.highest - range.lowest > 15) {
      Partition(SubTags, range, pending);
    } else {
      BubbleSort(SubTags, range.lowest, range.highest, status);
    }
  }
}

void BubbleSort(TagList& SubTags, std::int32_t lowest, std::int32_t highest,
                StatusWindow& status) {
  for (std::int32_t i = highest; i >= lowest + 1; --i) {
    std::int32_t m = lowest;
    for (std::int32_t k = lowest; k <= i - 1; ++k) {
      if (Less(SubTags, m, k)) m = k;
    }
    if (Less(SubTags, i, m)) Exchange(SubTags, i, m);
  }
  ProgressStep(status);
}

}  // namespace nimbrel
