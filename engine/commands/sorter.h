// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/status_window.h"

namespace nimbrel {

using TagList = std::vector<std::string>;
// The same list as views of texts held elsewhere (the Sort command keeps
// all its taglines in one buffer).
using TagViews = std::vector<std::string_view>;

// Sorts SubTags[lowest..highest] ascending under CompareBinary, in place:
// ranges of 17 or more entries are partitioned around a middle pivot, and
// every range of at most 16 goes to BubbleSort.
void QuickSort(TagList& SubTags, std::int32_t lowest, std::int32_t highest,
               StatusWindow& status);
void QuickSort(TagViews& SubTags, std::int32_t lowest, std::int32_t highest,
               StatusWindow& status);

// The good old bubble sort! Sorts SubTags[lowest..highest] by repeated
// selection of the maximum, then advances the progress bar by one step
// unless it is full.
void BubbleSort(TagList& SubTags, std::int32_t lowest, std::int32_t highest,
                StatusWindow& status);

// The pivot's index for QuickSort: lowest + (highest - lowest) / 2, rounded
// half to even, so an even-sized range takes the even one of its two middle
// entries (0..17 takes 8, 0..19 takes 10).
std::int32_t MiddleIndex(std::int32_t lowest, std::int32_t highest);

}  // namespace nimbrel
