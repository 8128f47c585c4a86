// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace nimbrel {

// Find's progress after a line: the characters of the lines read so far
// (`total`, terminators not counted) as a percentage of the file's `size` in
// bytes, rounded half to even. A file that grew while it was read could
// exceed its size; the bar then stays full rather than run past it.
std::int16_t FindProgress(std::int64_t total, std::int64_t size);

}  // namespace nimbrel
