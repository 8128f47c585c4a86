// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/draw_plan.h"

#include <cmath>
#include <cstdio>
#include <numeric>

#include "engine/messages/message_table.h"

namespace nimbrel {

namespace {

double Sum(const std::vector<std::int64_t>& taglines) {
  return static_cast<double>(
      std::accumulate(taglines.begin(), taglines.end(), std::int64_t{0}));
}

// `share` split among the members: by their taglines, or alike.
std::vector<double> SplitShare(const SharedFile& file, double share,
                               bool equal) {
  std::vector<double> parts(file.taglines.size(), 0.0);
  const double total = Sum(file.taglines);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // A FILE of no taglines passes its share to its members alike, so
    // that -f still adds up; none of them can be drawn.
    parts[k] = equal || total == 0
                   ? share / static_cast<double>(parts.size())
                   : share * static_cast<double>(file.taglines[k]) / total;
  }
  return parts;
}

// The sum of percentages the user wrote as decimals, rounded back to what
// they add up to as written (33.4 + 33.3 + 33.3 is 100, not just under).
double SumOfPercents(double sum) { return std::round(sum * 1e6) / 1e6; }

// "70", "12.5": a percentage as the user wrote it.
std::string PercentText(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", percent);
  return text;
}

}  // namespace

std::vector<std::vector<double>> ShareChances(
    const std::vector<SharedFile>& files, bool equal) {
  double given = 0;
  double rest_weight = 0;
  for (const SharedFile& file : files) {
    if (file.percent) {
      given += *file.percent;
    } else {
      rest_weight += equal ? 1.0 : Sum(file.taglines);
    }
  }
  given = SumOfPercents(given);
  const double rest = given < 100 ? 100 - given : 0;
  std::vector<std::vector<double>> chances;
  for (const SharedFile& file : files) {
    double share = 0;
    if (file.percent) {
      share = *file.percent;
    } else if (rest_weight > 0) {
      share = rest * (equal ? 1.0 : Sum(file.taglines)) / rest_weight;
    }
    chances.push_back(SplitShare(file, share, equal));
  }
  return chances;
}

std::string PercentagesProblem(
    const std::vector<std::optional<double>>& given) {
  double sum = 0;
  bool rest = false;
  for (const std::optional<double>& percent : given) {
    if (percent) {
      sum += *percent;
    } else {
      rest = true;
    }
  }
  sum = SumOfPercents(sum);
  if (sum > 100) {
    return PhraseText(PhraseId::kPercentagesOver, {PercentText(sum)});
  }
  if (!rest && sum < 100) {
    return PhraseText(PhraseId::kPercentagesLeaveRest,
                      {PercentText(100 - sum)});
  }
  if (rest && sum == 100) return PhraseText(PhraseId::kPercentagesLeaveNone);
  return {};
}

std::string ChancesListing(const std::vector<SharedFile>& files,
                           const std::vector<std::vector<double>>& chances,
                           std::string_view line_end) {
  std::string listing;
  auto line = [&](std::string_view indent, double percent,
                  std::string_view name) {
    char number[32];
    std::snprintf(number, sizeof number, "%5.2f%%", percent);
    listing.append(indent).append(number).append(" ").append(name);
    listing.append(line_end);
  };
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<double>& parts = chances[f];
    line("", std::accumulate(parts.begin(), parts.end(), 0.0), files[f].shown);
    if (!files[f].folder) continue;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      line("    ", parts[k], files[f].members[k]);
    }
  }
  return listing;
}

std::size_t DrawWeighted(RandomSource& random,
                         const std::vector<double>& weights) {
  const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  double at = random.NextRandom() * total;
  std::size_t last = 0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    if (weights[k] <= 0) continue;
    last = k;
    if (at < weights[k]) return k;
    at -= weights[k];
  }
  // Rounding may leave `at` just past the last weight: that one it is.
  return last;
}

}  // namespace nimbrel
