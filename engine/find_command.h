#pragma once

#include <cstdint>
#include <string_view>

namespace nimbrel {

// Find's progress after a line: the characters of the lines read so far
// (`total`, terminators not counted) as a percentage of the file's `size` in
// bytes, rounded half to even. A file that grew while it was read could
// exceed its size; the bar then stays full rather than run past it.
std::int16_t FindProgress(std::int64_t total, std::int64_t size);

// The length of a line in characters as the running total counts it: each
// character of valid UTF-8 is one, and so is each byte that is not part of
// one.
std::int64_t CharacterCount(std::string_view line);

}  // namespace nimbrel
