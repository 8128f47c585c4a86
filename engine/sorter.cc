#include "engine/sorter.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/vector_code.h"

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
// The ranking sorts the entries by their first eight bytes as a big-endian
// number (a shorter text padded with zero bytes) and compares whole texts
// only where those agree: when the numbers differ, so does a byte among the
// first eight (or one text is a proper prefix of the other), in the same
// order.
struct Keyed {
  std::uint64_t prefix;
  std::int32_t index;
};

std::uint64_t PrefixKey(std::string_view text) {
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(text.size(), 8);
  for (std::size_t k = 0; k < n; ++k) {
    key |= std::uint64_t{static_cast<unsigned char>(text[k])} << (56 - 8 * k);
  }
  return key;
}

// Sorts by the prefixes alone: least significant byte first, one stable
// counting pass per byte, passing over bytes that all keys share.
void SortByPrefix(std::vector<Keyed>& keyed) {
  std::vector<Keyed> spare(keyed.size());
  for (int shift = 0; shift < 64; shift += 8) {
    std::size_t counts[257] = {};
    for (const Keyed& k : keyed) ++counts[((k.prefix >> shift) & 0xFF) + 1];
    if (std::find(std::begin(counts), std::end(counts), keyed.size()) !=
        std::end(counts)) {
      continue;  // every key has the same byte here
    }
    for (int digit = 0; digit < 256; ++digit)
      counts[digit + 1] += counts[digit];
    for (const Keyed& k : keyed)
      spare[counts[(k.prefix >> shift) & 0xFF]++] = k;
    keyed.swap(spare);
  }
}

template <typename Texts>
std::vector<Rank> RankTexts(const Texts& SubTags, std::int32_t lowest,
                            std::int32_t highest) {
  std::vector<Keyed> order;
  order.reserve(static_cast<std::size_t>(highest - lowest) + 1);
  for (std::int32_t k = lowest; k <= highest; ++k) {
    order.push_back({PrefixKey(SubTags[k]), k});
  }
  SortByPrefix(order);
  // Entries with equal prefixes are ordered by their whole texts.
  auto by_text = [&](const Keyed& x, const Keyed& y) {
    return Less(SubTags, x.index, y.index);
  };
  for (auto run = order.begin(); run != order.end();) {
    auto past = std::find_if(run, order.end(), [&](const Keyed& k) {
      return k.prefix != run->prefix;
    });
    if (past - run > 1) std::sort(run, past, by_text);
    run = past;
  }
  std::vector<Rank> ranks(static_cast<std::size_t>(highest) + 1);
  Rank rank = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && (order[k - 1].prefix != order[k].prefix ||
                  by_text(order[k - 1], order[k]))) {
      ++rank;
    }
    ranks[order[k].index] = rank;
  }
  return ranks;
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
    if (j == p) pending.push_back({lowest + 1, highest});
  }
}

// BubbleSort on the ranks: the same selections and exchanges.
template <typename List>
void BubbleSortRanks(List& list, std::int32_t lowest, std::int32_t highest,
                     StatusWindow& status) {
  const Rank* r = list.ranks.data();
  for (std::int32_t i = highest; i >= lowest + 1; --i) {
    std::int32_t m = lowest;
    for (std::int32_t k = lowest; k <= i - 1; ++k) {
      if (r[m] < r[k]) m = k;
    }
    if (r[i] < r[m]) list.Exchange(i, m);
  }
  ProgressStep(status);
}

}  // namespace

std::int32_t MiddleIndex(std::int32_t lowest, std::int32_t highest) {
  std::int32_t below = lowest + (highest - lowest) / 2;
  if ((highest - lowest) % 2 == 0) return below;
  return (below & 1) == 0 ? below : below + 1;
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
