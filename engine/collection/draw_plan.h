// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/random_source.h"

// How a draw shares its chances among its FILEs, as fortune shares them:
// "random 70% work 30% fun", "random -e work fun".
namespace nimbrel {

// One FILE of a draw as the user gave it, and what it stands for.
struct SharedFile {
  std::string shown;
  std::optional<double> percent;       // the "N%" before it; none: a share of
                                       // what the percentages leave
  bool folder = false;                 // a folder of databases, listed by -f
  std::vector<std::string> members;    // its sources, named as -f lists
                                       // them (a folder's relative to it)
  std::vector<std::int64_t> taglines;  // how many each source holds that
                                       // the choice takes
};

// Each source's chance, in percent, member by member. A FILE with a
// percentage has it; the FILEs without one share the rest by how many
// taglines they hold, or alike when `equal` (-e); inside a FILE its
// members share its chance the same way. Without percentages and
// without `equal` every tagline has the same chance.
std::vector<std::vector<double>> ShareChances(
    const std::vector<SharedFile>& files, bool equal);

// What is wrong with the percentages given, as fortune refuses them:
// more than 100 in all, a rest with no FILE to take it, or none left for
// the FILEs without one; empty when nothing is.
std::string PercentagesProblem(const std::vector<std::optional<double>>& given);

// fortune -f's listing: each FILE's chance and its name, and under a
// folder each member's, indented; each line ended by `line_end`.
std::string ChancesListing(const std::vector<SharedFile>& files,
                           const std::vector<std::vector<double>>& chances,
                           std::string_view line_end);

// An index into `weights` drawn in proportion to them, from one uniform
// number; the weights are not all 0.
std::size_t DrawWeighted(RandomSource& random,
                         const std::vector<double>& weights);

}  // namespace nimbrel
