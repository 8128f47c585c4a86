// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/byte_order_sort.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/line_ends.h"

namespace nimbrel {

namespace {

std::uint64_t PrefixOf(const char* data, std::size_t size) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, data, std::min<std::size_t>(size, 8));
  std::uint64_t prefix = 0;
  for (unsigned char byte : bytes) prefix = (prefix << 8) | byte;
  return prefix;
}

// Byte order: the prefixes first; past them the rest of the bytes, and a
// line that is the start of another comes before it. Two prefixes that are
// equal hold the same bytes up to the shorter line's end (or all eight),
// since both are padded with zeros.
bool Before(const SortedLine& a, const SortedLine& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const std::size_t common = std::min(a.size, b.size);
  if (common > 8) {
    const int order = std::memcmp(a.data + 8, b.data + 8, common - 8);
    if (order != 0) return order < 0;
  }
  return a.size < b.size;
}

// Sorts [first, last) on up to `threads` threads: halves sorted apart and
// merged.
void SortRange(SortedLine* first, SortedLine* last, unsigned threads) {
  constexpr std::ptrdiff_t kAlone = 1 << 16;
  if (threads < 2 || last - first < kAlone) {
    std::sort(first, last, Before);
    return;
  }
  SortedLine* middle = first + (last - first) / 2;
  std::thread other([=] { SortRange(first, middle, threads / 2); });
  SortRange(middle, last, threads - threads / 2);
  other.join();
  std::inplace_merge(first, middle, last, Before);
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
  // A few threads, as GNU sort takes them, where the machine has them.
  const unsigned threads =
      std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  SortRange(lines.data(), lines.data() + lines.size(), threads);
  return lines;
}

}  // namespace nimbrel
