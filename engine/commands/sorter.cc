// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/sorter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/commands/rounding.h"
#include "engine/text/vector_code.h"

namespace nimbrel {

namespace {

struct Range {
  std::int32_t lowest;
  std::int32_t highest;
};

using Rank = std::int32_t;

// CompareBinary's order (unsigned bytes, a proper prefix first), inlined.
inline int Order(std::string_view a, std::string_view b) {
  return a.compare(b);
}

template <typename Texts>
bool Less(const Texts& SubTags, std::int32_t x, std::int32_t y) {
  return Order(SubTags[x], SubTags[y]) < 0;
}

// Moves, never copies. An entry exchanged with itself stays as it is.
void Exchange(TagList& SubTags, std::int32_t x, std::int32_t y) {
  if (x != y) std::swap(SubTags[x], SubTags[y]);
}

void ProgressStep(StatusWindow& status) {
  const float max = status.Max();
  const float value = status.Value();
  if (max >= value + 1.0f) {
    status.SetValue(status.Value() + 1.0f);
  }
}

// The comparisons only decide the order, so the sort runs on each text's
// rank among the distinct texts of the range: equal texts get equal ranks,
// and rank x < rank y exactly when text x sorts before text y. A run of
// equal texts costs the partition one comparison per entry and level, which
// is cheap on integers and very dear on texts.
//
// The ranking sorts the entries by eight-byte keys (radix sort), then each
// group of entries whose keys agree by the next key, and so on; the bytes
// that a whole group shares are passed over at once. A key holds seven
// bytes of the text from the group's depth on, padded with zero bytes, and
// in its lowest byte how many bytes the text has from there, at most 8: two
// texts whose keys differ differ in the same order (a text that ends first
// is a proper prefix of the other, or holds a smaller byte); equal keys
// with a length below 8 are equal texts; equal keys with a length of 8
// agree on seven bytes and both go on.
struct Keyed {
  std::uint64_t key;
  std::int32_t index;
};

constexpr std::uint64_t kGoesOn = 8;

std::uint64_t KeyAt(std::string_view text, std::size_t depth) {
  const std::size_t rest = text.size() - depth;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data() + depth);
  std::uint64_t key = 0;
  if (rest >= 8) {
    for (int k = 0; k < 7; ++k) key |= std::uint64_t{p[k]} << (56 - 8 * k);
    return key | kGoesOn;
  }
  for (std::size_t k = 0; k < rest && k < 7; ++k) {
    key |= std::uint64_t{p[k]} << (56 - 8 * k);
  }
  return key | rest;
}

// How many bytes a and b share from the start, at most `limit`.
std::size_t CommonPrefix(std::string_view a, std::string_view b,
                         std::size_t limit) {
  const std::size_t n = std::min({limit, a.size(), b.size()});
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + k, 8);
    std::memcpy(&y, b.data() + k, 8);
    if (x != y) break;
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// Sorts keyed[0..count) by key: by the most significant byte that the keys
// do not all share, then each part of equal bytes by the bytes below it;
// parts of a few entries by insertion.
void SortByKey(Keyed* keyed, std::size_t count, Keyed* spare, int byte = 7) {
  if (count <= 32) {
    for (std::size_t k = 1; k < count; ++k) {
      const Keyed entry = keyed[k];
      std::size_t at = k;
      for (; at > 0 && keyed[at - 1].key > entry.key; --at) {
        keyed[at] = keyed[at - 1];
      }
      keyed[at] = entry;
    }
    return;
  }
  std::size_t counts[256];
  auto digit = [&](const Keyed& k) { return (k.key >> (8 * byte)) & 0xFF; };
  for (;; --byte) {
    if (byte < 0) return;  // all keys are equal
    std::fill(std::begin(counts), std::end(counts), 0);
    for (std::size_t k = 0; k < count; ++k) ++counts[digit(keyed[k])];
    if (counts[digit(keyed[0])] != count) break;
  }
  std::size_t starts[256];
  std::size_t total = 0;
  for (int d = 0; d < 256; ++d) {
    starts[d] = total;
    total += counts[d];
  }
  for (std::size_t k = 0; k < count; ++k)
    spare[starts[digit(keyed[k])]++] = keyed[k];
  std::copy(spare, spare + count, keyed);
  std::size_t begin = 0;
  for (int d = 0; d < 256; ++d) {
    if (counts[d] > 1) SortByKey(keyed + begin, counts[d], spare, byte - 1);
    begin += counts[d];
  }
}

// Puts the entries of a range in the order of their texts and marks where a
// text differs from the one before it.
template <typename Texts>
class Ranking {
 public:
  Ranking(const Texts& texts, std::int32_t lowest, std::int32_t highest)
      : texts_(texts) {
    for (std::int32_t k = lowest; k <= highest; ++k) order_.push_back({0, k});
    differs_.assign(order_.size(), false);
    if (!order_.empty()) groups_.push_back({0, order_.size(), 0});
    while (!groups_.empty()) {
      Group group = groups_.back();
      groups_.pop_back();
      Arrange(group);
    }
  }

  // The ranks, indexed as the texts are.
  std::vector<Rank> Ranks(std::int32_t highest) const {
    std::vector<Rank> ranks(static_cast<std::size_t>(highest) + 1);
    Rank rank = 0;
    for (std::size_t k = 0; k < order_.size(); ++k) {
      if (differs_[k]) ++rank;
      ranks[order_[k].index] = rank;
    }
    return ranks;
  }

 private:
  // Entries order_[begin..end) whose texts agree on their first `depth`
  // bytes.
  struct Group {
    std::size_t begin;
    std::size_t end;
    std::size_t depth;
  };

  // Few entries are ordered by comparing their texts.
  static constexpr std::size_t kCompared = 16;

  std::string_view Text(std::size_t k) const {
    return std::string_view(texts_[order_[k].index]);
  }

  // Below the top level the entries' texts lie all over memory: each is
  // fetched a few entries ahead of its turn, so that the fetches overlap.
  static constexpr std::size_t kAhead = 8;
  void Prefetch(std::size_t k, Group group, std::size_t depth = 0) const {
#if defined(__GNUC__) || defined(__clang__)
    if (k < group.end) {
      __builtin_prefetch(Text(k).data() + std::max(depth, group.depth));
    }
#endif
  }

  void Arrange(Group group) {
    const std::size_t count = group.end - group.begin;
    if (count < 2) return;
    if (count <= kCompared) return Compare(group);
    // The bytes that every text of the group has alike.
    const std::string_view first = Text(group.begin).substr(group.depth);
    std::size_t shared = first.size();
    bool same_length = true;
    for (std::size_t k = group.begin + 1; k < group.end; ++k) {
      Prefetch(k + kAhead, group);
      const std::string_view text = Text(k).substr(group.depth);
      shared = CommonPrefix(first, text, shared);
      same_length = same_length && text.size() == first.size();
    }
    if (same_length && shared == first.size()) return;  // all equal
    const std::size_t depth = group.depth + shared;
    for (std::size_t k = group.begin; k < group.end; ++k) {
      Prefetch(k + kAhead, group, depth);
      order_[k].key = KeyAt(Text(k), depth);
    }
    spare_.resize(std::max(spare_.size(), count));
    SortByKey(order_.data() + group.begin, count, spare_.data());
    for (std::size_t run = group.begin; run < group.end;) {
      const std::uint64_t key = order_[run].key;
      std::size_t past = run + 1;
      while (past < group.end && order_[past].key == key) ++past;
      if (run > group.begin) differs_[run] = true;
      if (past - run > 1 && (key & 0xFF) == kGoesOn) {
        groups_.push_back({run, past, depth + 7});
      }
      run = past;
    }
  }

  void Compare(Group group) {
    const std::size_t depth = group.depth;
    auto suffix = [&](const Keyed& k) {
      return std::string_view(texts_[k.index]).substr(depth);
    };
    std::sort(order_.begin() + group.begin, order_.begin() + group.end,
              [&](const Keyed& x, const Keyed& y) {
                return Order(suffix(x), suffix(y)) < 0;
              });
    for (std::size_t k = group.begin + 1; k < group.end; ++k) {
      differs_[k] = suffix(order_[k - 1]) != suffix(order_[k]);
    }
  }

  const Texts& texts_;
  std::vector<Keyed> order_;
  std::vector<Keyed> spare_;
  std::vector<bool> differs_;  // the entry's text differs from the last one
  std::vector<Group> groups_;
};

template <typename Texts>
std::vector<Rank> RankTexts(const Texts& SubTags, std::int32_t lowest,
                            std::int32_t highest) {
  return Ranking<Texts>(SubTags, lowest, highest).Ranks(highest);
}

// The list's texts and their ranks, exchanged together, so the texts are in
// their algorithm's order at every moment (a progress step shows the list
// as the text-comparing sort would have it).
template <typename Texts>
struct RankedList {
  Texts& texts;
  std::vector<Rank> ranks;

  void Exchange(std::int32_t x, std::int32_t y) {
    if (x == y) return;
    std::swap(ranks[x], ranks[y]);
    std::swap(texts[x], texts[y]);
  }
};

// Upward scan: while i < j and entry i is less than the pivot, i = i + 1.
// Returns where it stops: the first k in i..j-1 not less than the pivot, or
// j. Testing the index first changes nothing the algorithm can observe:
// comparing ranks has no effect.
std::int32_t ScanUp(const Rank* r, std::int32_t i, std::int32_t j, Rank pivot) {
  // Mostly the scan stops within a few entries: those go one by one.
  for (const std::int32_t stop = std::min(j, i + 8); i < stop; ++i) {
    if (r[i] >= pivot) return i;
  }
#if defined(__SSE2__)
  const __m128i p = _mm_set1_epi32(pivot);
  while (j - i >= 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
    int less = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(v, p)));
    if (less != 0xF) return i + __builtin_ctz(~less & 0xF);
    i += 4;
  }
#endif
  while (i < j && r[i] < pivot) ++i;
  return i;
}

// Downward scan: while j >= i and entry j is not less than the pivot,
// j = j - 1. Returns the last k in i..j less than the pivot, or i - 1. Four
// vectors a step: on a run of equal texts this is the whole sort's work.
std::int32_t ScanDown(const Rank* r, std::int32_t i, std::int32_t j,
                      Rank pivot) {
  for (const std::int32_t stop = std::max(i - 1, j - 8); j > stop; --j) {
    if (r[j] < pivot) return j;
  }
#if defined(__SSE2__)
  const __m128i p = _mm_set1_epi32(pivot);
  auto load = [&](std::int32_t at) {
    return _mm_cmplt_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at)), p);
  };
  while (j - i + 1 >= 16) {
    __m128i any = _mm_or_si128(_mm_or_si128(load(j - 3), load(j - 7)),
                               _mm_or_si128(load(j - 11), load(j - 15)));
    if (_mm_movemask_epi8(any) != 0) break;
    j -= 16;
  }
  while (j - i + 1 >= 4) {
    int less = _mm_movemask_ps(_mm_castsi128_ps(load(j - 3)));
    if (less != 0) return j - 3 + (31 - __builtin_clz(less));
    j -= 4;
  }
#endif
  while (j >= i && r[j] >= pivot) --j;
  return j;
}

// A partition whose pivot is the least entry of its range (its equals
// allowed) finds no entry less than it: it moves the middle entry to the
// front, exchanges nothing else, and leaves the rest of the range, which
// comes next. Over a run of equal texts that happens at every level, each
// costing a scan of the whole range; here each costs one exchange, for as
// long as the middle entry is the least. `range` is what such a partition
// left; returns what is left after those that follow it.
template <typename List>
Range PassLeastPivots(List& list, Range range) {
  const std::vector<Rank>& r = list.ranks;
  Rank least = 0;
  std::int32_t copies = 0;
  auto count_least = [&] {
    least = *std::min_element(r.begin() + range.lowest,
                              r.begin() + range.highest + 1);
    copies = static_cast<std::int32_t>(std::count(
        r.begin() + range.lowest, r.begin() + range.highest + 1, least));
  };
  if (range.highest - range.lowest > 15) count_least();
  while (range.highest - range.lowest > 15) {
    const std::int32_t middle = MiddleIndex(range.lowest, range.highest);
    if (r[middle] != least) break;
    list.Exchange(middle, range.lowest);
    ++range.lowest;
    if (--copies == 0 && range.highest - range.lowest > 15) count_least();
  }
  return range;
}

// Partitions entries lowest..highest (17 or more) around the middle entry
// and pushes the parts still to sort so that the one sorted first is
// popped first.
template <typename List>
void Partition(List& list, Range range, std::vector<Range>& pending) {
  const std::int32_t lowest = range.lowest;
  const std::int32_t highest = range.highest;
  list.Exchange(MiddleIndex(lowest, highest), lowest);
  const std::int32_t p = lowest;
  const Rank pivot = list.ranks[p];
  const Rank* r = list.ranks.data();
  std::int32_t i = lowest + 1;
  std::int32_t j = highest;
  while (i < j) {
    i = ScanUp(r, i, j, pivot);
    j = ScanDown(r, i, j, pivot);
    if (i < j) list.Exchange(i, j);
  }
  list.Exchange(p, j);

  if (j != p && j != highest) {
    pending.push_back({i, highest});
    pending.push_back({lowest, j - 1});
  } else {
    // At most one of the two holds for a range of 17 or more.
    if (j == highest) pending.push_back({lowest, highest - 1});
    if (j == p) pending.push_back(PassLeastPivots(list, {lowest + 1, highest}));
  }
}

// BubbleSort on the ranks: the same selections and exchanges.
template <typename List>
void BubbleSortRanks(List& list, std::int32_t lowest, std::int32_t highest,
                     StatusWindow& status) {
  const Rank* r = list.ranks.data();
  for (std::int32_t i = highest; i >= lowest + 1; --i) {
    // The first of the greatest, kept with its rank and chosen without a
    // branch: which entry is greater is anybody's guess.
    std::int32_t m = lowest;
    Rank greatest = r[lowest];
    for (std::int32_t k = lowest; k <= i - 1; ++k) {
      const bool greater = greatest < r[k];
      m = greater ? k : m;
      greatest = greater ? r[k] : greatest;
    }
    if (r[i] < greatest) list.Exchange(i, m);
  }
  ProgressStep(status);
}

}  // namespace

std::int32_t MiddleIndex(std::int32_t lowest, std::int32_t highest) {
  // lowest + (highest - lowest) / 2 is half their sum.
  return HalfRoundedToEven(lowest + highest);
}

namespace {

// Each call does all of its own work before it recurses, and nothing after,
// so the calls form a pre-order walk. A stack of pending ranges replaces the
// recursion (a run of equal texts would otherwise nest one call per entry)
// and keeps the order of partitions and BubbleSort calls exactly.
template <typename Texts>
void QuickSortRanked(Texts& SubTags, std::int32_t lowest, std::int32_t highest,
                     StatusWindow& status) {
  RankedList<Texts> list{SubTags, RankTexts(SubTags, lowest, highest)};
  std::vector<Range> pending{{lowest, highest}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    if (range.highest - range.lowest > 15) {
      Partition(list, range, pending);
    } else {
      BubbleSortRanks(list, range.lowest, range.highest, status);
    }
  }
}

}  // namespace

void QuickSort(TagList& SubTags, std::int32_t lowest, std::int32_t highest,
               StatusWindow& status) {
  QuickSortRanked(SubTags, lowest, highest, status);
}

void QuickSort(TagViews& SubTags, std::int32_t lowest, std::int32_t highest,
               StatusWindow& status) {
  QuickSortRanked(SubTags, lowest, highest, status);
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
