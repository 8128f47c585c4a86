// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

#include "engine/text/unicode_tables.h"

// The character properties case folding and the terminal widths ask for,
// from one source chosen when the engine is built: ICU (NIMBREL_ICU=ON) or
// the tables generated from the Unicode Character Database
// (unicode_tables.h), which need no library. Code points here are below
// U+110000 and no surrogates.

namespace nimbrel::unicode {

using unicode_tables::FoldPair;

// The simple case folding of `cp`.
char32_t SimpleFold(char32_t cp);

// Every character whose simple case folding is another, in code point
// order.
std::vector<FoldPair> FoldPairs();

// The columns of `cp` (from U+0300 on) alone: 0 for a nonspacing or
// enclosing mark, a format character and a Hangul vowel or final consonant,
// 2 for East Asian wide and fullwidth, else 1.
std::size_t Columns(char32_t cp);

bool IsSpacingMark(char32_t cp);  // general category Mc
bool IsRegionalIndicator(char32_t cp);
bool IsEmoji(char32_t cp);
bool IsExtendedPictographic(char32_t cp);

// Calls visit(data, from, to) for each extended grapheme cluster, the bytes
// [from, to) of the run, of `size` bytes of valid UTF-8 from `p`.
using ClusterVisit = void (*)(void* data, std::size_t from, std::size_t to);
void ForEachClusterOf(const unsigned char* p, std::size_t size,
                      ClusterVisit visit, void* data);

template <typename Visit>
void ForEachCluster(const unsigned char* p, std::size_t size, Visit visit) {
  ForEachClusterOf(
      p, size,
      [](void* data, std::size_t from, std::size_t to) {
        (*static_cast<Visit*>(data))(from, to);
      },
      &visit);
}

}  // namespace nimbrel::unicode
