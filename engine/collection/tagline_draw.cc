// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/tagline_draw.h"

#include <errno.h>

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/messages/message_table.h"
#include "engine/system/entropy.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

// Feeds lines to a one-place reservoir and hands back the line it keeps. A block is either counted
// and passed over whole, or split into lines that go through Add one by one. EntropyRandom turns
// the output of a generator, seeded once at construction, into uniform numbers.
TaglineDraw::TaglineDraw(std::function<double()> uniform)
    : source_(std::move(uniform)), reservoir_(1, source_) {}

const std::string& TaglineDraw::tagline() const {
  // Static, since the caller gets a reference that must outlive this call.
  static const std::string kNone;
  return reservoir_.kept().empty() ? kNone : reservoir_.kept().front().text;
}

std::string TaglineDraw::TakeTagline() {
  std::vector<Reservoir::Item> kept = reservoir_.Take();
  return kept.empty() ? std::string() : std::move(kept.front().text);
}

void TaglineDraw::AddLines(std::string_view lines) {
  const std::int64_t taglines = NonEmptyLinesIn(lines);
  // With 5 taglines here and 7 passable, the next one to keep lies beyond this block, so only the
  // count moves on.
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
  if (!FillFromEntropy(words.data(), sizeof words)) {
    throw std::system_error(errno, std::generic_category(),
                            PhraseText(PhraseId::kNoEntropy));
  }
  std::seed_seq seed(words.begin(), words.end());
  engine_.seed(seed);
}

double EntropyRandom::Next() { return UniformFromBits(engine_()); }

}  // namespace nimbrel
