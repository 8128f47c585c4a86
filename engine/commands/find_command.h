// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/text/line_ends.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

// Calls `write(line)` for every line of `bytes` (whole lines) that holds
// the find text, in order, the line without its end. The whole run is
// searched at once, and each match's line found around it. No line holds
// a CR or LF, so a find text holding one matches nothing.
template <typename Write>
void ForEachMatchingLine(std::string_view bytes, const TextFinder& finder,
                         Write write) {
  if (!finder.SearchesLines()) return;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t hit = finder.FindFrom(bytes, from);
    if (hit == std::string_view::npos) return;
    from = LineStart(bytes, from, hit);
    const std::size_t end = NextLineEnd(bytes, hit);
    write(bytes.substr(from, end - from));
    from = AfterLineEnd(bytes, end);
  }
}

// Find's progress after a line: the characters of the lines read so far
// (`total`, terminators not counted) as a percentage of the file's `size` in
// bytes, rounded half to even. A file that grew while it was read could
// exceed its size; the bar then stays full rather than run past it.
std::int16_t FindProgress(std::int64_t total, std::int64_t size);

}  // namespace nimbrel
