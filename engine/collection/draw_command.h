// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/collection/collection_env.h"
#include "engine/collection/tagline_sources.h"
#include "engine/commands/random_source.h"

namespace nimbrel {

// What a draw is asked for: its FILEs ("-" standard input; with `fortune`
// a folder stands for its databases) and its choices.
struct DrawRequest {
  std::vector<std::string> files;
  std::size_t count = 1;             // how many, without replacement
  std::optional<std::string> match;  // only taglines holding this text
  std::size_t max_width = 0;         // at most this many columns; 0 any
  bool no_repeat = false;            // none again before all were drawn
  bool fortune = false;              // fortune databases' entries
  bool daily = false;                // the tagline of the day
  // fortune's choices. `percents`, when not empty, holds for each FILE the
  // percentage given before it; a FILE without one shares what they leave
  // by its number of taglines, or alike with `equal`.
  std::vector<std::optional<double>> percents;
  bool equal = false;          // every FILE the same chance (fortune -e)
  bool list_chances = false;   // write each FILE's chance, draw nothing
  bool name_source = false;    // "(FILE)" and "%" before each tagline
  std::size_t max_length = 0;  // at most this many characters; 0 any
  std::size_t min_length = 0;  // at least this many characters; 0 any
  OffensiveSet offensive = OffensiveSet::kLeftOut;  // a folder's off/
  bool signature = false;  // "-- " and a line end before the taglines
};

// Draws taglines from all the FILEs' taglines, numbers from `entropy`
// (the day's own for `daily`), and writes them out in the first file's
// line end. With no choices it is one tagline in one pass over the files
// as they come; with any, the sampler's draw. As grep takes its FILEs,
// each that cannot be read is named and the others are still drawn from.
// With shares, `equal`, `list_chances` or `name_source` each source is
// sampled on its own in the same pass, and the draw then takes from the
// sources by their chances (ShareChances).
Outcome DrawTaglines(const DrawRequest& request, CollectionEnv& env,
                     RandomSource& entropy);

}  // namespace nimbrel
