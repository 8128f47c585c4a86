// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/tagline_draw.h"

#include <errno.h>
#include <sys/random.h>

#include <array>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "engine/line_ends.h"

namespace nimbrel::cli {

// Keeps one line of a stream as a uniform draw, and supplies random numbers seeded from the
// system. Add and AddLines advance the same count_ towards next_, so calls to them can be mixed;
// when the two meet, Keep stores the line and moves next_ further on.
TaglineDraw::TaglineDraw(std::function<double()> uniform)
    : uniform_(std::move(uniform)) {}

void TaglineDraw::Keep(std::string_view line) {
  kept_.assign(line);
  // With u uniform in (0, 1], floor(n / u) is at least m with chance n/m:
  // exactly the chance that none of taglines n+1 to m replaces this one.
  const double u = 1.0 - uniform_();
  // With count_ 3 and u 0.4, 3 / 0.4 is 7.5, so tagline 8 is kept next.
  const double beyond = std::floor(static_cast<double>(count_) / u);
  constexpr auto kLast = std::numeric_limits<std::int64_t>::max();
  // Converting a double beyond the int64 range is undefined, so a huge result is capped first.
  next_ = beyond >= static_cast<double>(kLast)
              ? kLast
              : static_cast<std::int64_t>(beyond) + 1;
}

void TaglineDraw::AddLines(std::string_view lines) {
  const std::int64_t taglines = NonEmptyLinesIn(lines);
  // Strictly less: on equality the block's last tagline is the one to keep.
  if (count_ + taglines < next_) {
    count_ += taglines;
    return;
  }
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = NextLineEnd(lines, at);
    Add(lines.substr(at, end - at));
    at = AfterLineEnd(lines, end);
  }
}

EntropyRandom::EntropyRandom() {
  std::array<std::uint32_t, 8> words{};
  auto* bytes = reinterpret_cast<unsigned char*>(words.data());
  std::size_t filled = 0;
  while (filled < sizeof words) {
    ssize_t got = ::getrandom(bytes + filled, sizeof words - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(),
                              "cannot read the system's entropy source");
    }
    filled += static_cast<std::size_t>(got);
  }
  std::seed_seq seed(words.begin(), words.end());
  engine_.seed(seed);
}

double EntropyRandom::Next() {
  // The top 53 bits fit a double exactly, so the result never rounds up to 1.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

}  // namespace nimbrel::cli
