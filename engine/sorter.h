#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/status_window.h"

namespace nimbrel {

using TagList = std::vector<std::string>;

// Sorts SubTags[lowest..highest] ascending under CompareBinary, in place:
// ranges of 17 or more entries are partitioned around a middle pivot, and
// every range of at most 16 goes to BubbleSort.
void QuickSort(TagList& SubTags, std::int32_t lowest, std::int32_t highest,
               StatusWindow& status);

// The good old bubble sort! Sorts SubTags[lowest..highest] by repeated
// selection of the maximum, then advances the progress bar by one step
// unless it is full.
void BubbleSort(TagList& SubTags, std::int32_t lowest, std::int32_t highest,
                StatusWindow& status);

}  // namespace nimbrel
