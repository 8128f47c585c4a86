// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/byte_order_sort.h"

#include <algorithm>
#include <cstring>

#include "engine/text/line_ends.h"

namespace nimbrel {

namespace {

std::uint64_t PrefixOf(const char* data, std::size_t size) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, data, std::min<std::size_t>(size, 8));
  std::uint64_t prefix = 0;
  for (unsigned char byte : bytes) prefix = (prefix << 8) | byte;
  return prefix;
}

// Sorts [first, last), whose lines agree on their first `depth` bytes and
// whose `prefix` holds their next eight (zeros past a line's end), by
// eight bytes at a time: the numbers are sorted, and each run of equal
// ones holds the lines that agree on eight bytes more. In a run, a line
// that ends within those eight bytes is the start of every longer one, so
// those come first, shorter before longer; the rest go on to the next
// eight bytes. Only numbers are compared, and each line's bytes are read
// once for every eight that it shares with another.
// The ranges still to sort are kept in a list, not on the call stack, as
// two equal lines of a megabyte each take 131072 rounds.
void SortFrom(SortedLine* first, SortedLine* last, std::size_t depth) {
  struct Range {
    SortedLine* first;
    SortedLine* last;
    std::size_t depth;
  };
  std::vector<Range> ranges = {{first, last, depth}};
  while (!ranges.empty()) {
    const Range range = ranges.back();
    ranges.pop_back();
    std::sort(range.first, range.last,
              [](const SortedLine& a, const SortedLine& b) {
                return a.prefix < b.prefix;
              });
    const std::size_t next = range.depth + 8;
    for (SortedLine* run = range.first; run < range.last;) {
      SortedLine* end = run + 1;
      while (end < range.last && end->prefix == run->prefix) ++end;
      if (end - run > 1) {
        SortedLine* ended = std::partition(
            run, end,
            [next](const SortedLine& line) { return line.size <= next; });
        std::sort(run, ended, [](const SortedLine& a, const SortedLine& b) {
          return a.size < b.size;
        });
        for (SortedLine* line = ended; line < end; ++line) {
          line->prefix = PrefixOf(line->data + next, line->size - next);
        }
        if (end - ended > 1) ranges.push_back({ended, end, next});
      }
      run = end;
    }
  }
}

}  // namespace

std::vector<SortedLine> SortLinesByBytes(std::string_view bytes) {
  std::vector<SortedLine> lines;
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t end = NextLineEnd(bytes, from);
    if (end > from) {
      const char* data = bytes.data() + from;
      lines.push_back({PrefixOf(data, end - from), data, end - from});
    }
    from = AfterLineEnd(bytes, end);
  }
  SortFrom(lines.data(), lines.data() + lines.size(), 0);
  return lines;
}

}  // namespace nimbrel
