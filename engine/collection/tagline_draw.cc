// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/tagline_draw.h"

#include <errno.h>
#include <sys/random.h>

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/text/line_ends.h"

namespace nimbrel {

TaglineDraw::TaglineDraw(std::function<double()> uniform)
    : source_(std::move(uniform)), reservoir_(1, source_) {}

const std::string& TaglineDraw::tagline() const {
  static const std::string kNone;
  return reservoir_.kept().empty() ? kNone : reservoir_.kept().front().text;
}

std::string TaglineDraw::TakeTagline() {
  std::vector<Reservoir::Item> kept = reservoir_.Take();
  return kept.empty() ? std::string() : std::move(kept.front().text);
}

void TaglineDraw::AddLines(std::string_view lines) {
  const std::int64_t taglines = NonEmptyLinesIn(lines);
  if (taglines <= reservoir_.Passable()) {
    reservoir_.Pass(taglines);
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

double EntropyRandom::Next() { return UniformFromBits(engine_()); }

}  // namespace nimbrel
