// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/byte_order_sort.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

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

// Fewer bytes sort faster on one thread than threads start.
constexpr std::size_t kSortedAlone = std::size_t{1} << 20;
constexpr unsigned kMostThreads = 8;

unsigned SortThreads(std::size_t bytes) {
  if (bytes < kSortedAlone) return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(cores, kMostThreads);
}

// Runs work(0) .. work(parts - 1), each on a thread of its own where the
// system gives one, and on this thread those it does not.
template <typename Work>
void OnThreads(std::size_t parts, const Work& work) {
  std::vector<std::jthread> helpers;
  std::size_t started = 1;
  try {
    for (; started < parts; ++started) helpers.emplace_back(work, started);
  } catch (const std::system_error&) {
  }
  for (std::size_t k = started; k < parts; ++k) work(k);
  work(0);
}

// The lines' first two bytes, which pick their bucket: every line of a
// bucket sorts after every line of the buckets before it.
constexpr std::size_t kBuckets = std::size_t{1} << 16;
std::size_t BucketOf(std::uint64_t prefix) { return prefix >> 48; }

// Where the text is cut into `parts` runs of whole lines: each cut just
// past a LF (after which a line always begins, be it a LF or a CR LF),
// so each run holds the lines that listing the whole would give there.
std::vector<std::size_t> CutsAtLines(std::string_view bytes, unsigned parts) {
  std::vector<std::size_t> cuts = {0};
  for (unsigned k = 1; k < parts; ++k) {
    const std::size_t from = std::max(cuts.back(), bytes.size() / parts * k);
    const std::size_t lf = bytes.find('\n', from);
    if (lf == std::string_view::npos) break;
    if (lf + 1 > cuts.back()) cuts.push_back(lf + 1);
  }
  if (cuts.back() != bytes.size()) cuts.push_back(bytes.size());
  return cuts;
}

// A run of lines that sorts on its own: every line before it sorts
// before its lines, and every line after it after them.
struct Span {
  SortedLine* first;
  SortedLine* last;
};

// Puts [first, last), whose lines share their first two bytes, in order of
// their third (an American flag sort: each line exchanged into its part's
// next place) and adds the parts to `spans`.
void SplitByThirdByte(SortedLine* first, SortedLine* last,
                      std::vector<Span>& spans) {
  auto digit = [](const SortedLine& line) {
    return (line.prefix >> 40) & 0xFF;
  };
  std::size_t ends[256] = {};
  for (SortedLine* line = first; line < last; ++line) ++ends[digit(*line)];
  std::size_t next[256];
  std::size_t total = 0;
  for (int d = 0; d < 256; ++d) {
    next[d] = total;
    total += ends[d];
    ends[d] = total;
  }
  for (std::size_t d = 0, begin = 0; d < 256; begin = ends[d++]) {
    if (ends[d] - begin > 1) spans.push_back({first + begin, first + ends[d]});
    while (next[d] < ends[d]) {
      SortedLine moved = first[next[d]];
      for (std::size_t to = digit(moved); to != d; to = digit(moved)) {
        std::swap(moved, first[next[to]++]);
      }
      first[next[d]++] = moved;
    }
  }
}

// The buckets to sort, each of two lines or more, the largest first so
// that no thread is left with a large one at the end. A bucket that would
// take much of one thread's share (English lines begin with "Th" by the
// sixth) is split by its third byte first.
std::vector<Span> Spans(SortedLine* lines,
                        const std::vector<std::size_t>& starts,
                        unsigned threads) {
  const std::size_t large = starts.back() / (4 * threads);
  std::vector<Span> spans;
  for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
    SortedLine* first = lines + starts[bucket];
    SortedLine* last = lines + starts[bucket + 1];
    if (static_cast<std::size_t>(last - first) > large) {
      SplitByThirdByte(first, last, spans);
    } else if (last - first > 1) {
      spans.push_back({first, last});
    }
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.last - a.first > b.last - b.first;
  });
  return spans;
}

// The non-empty lines of a large text on several threads: each run of
// lines counted by bucket, then listed straight into its bucket's places
// (a counting sort on the first two bytes, so the list is allocated once,
// to its size), then each bucket sorted on its own.
std::vector<SortedLine> SortOnThreads(std::string_view bytes,
                                      unsigned threads) {
  const std::vector<std::size_t> cuts = CutsAtLines(bytes, threads);
  const std::size_t parts = cuts.size() - 1;
  auto run = [&](std::size_t part) {
    return bytes.substr(cuts[part], cuts[part + 1] - cuts[part]);
  };
  // places[part][bucket]: the bucket's lines of that run, then where the
  // next of them goes.
  std::vector<std::vector<std::size_t>> places(parts);
  OnThreads(parts, [&](std::size_t part) {
    std::vector<std::size_t>& counts = places[part];
    counts.assign(kBuckets, 0);
    ForEachLine(run(part), [&](std::string_view line) {
      if (!line.empty()) ++counts[BucketOf(PrefixOf(line.data(), line.size()))];
    });
  });
  std::vector<std::size_t> starts(kBuckets + 1);
  std::size_t total = 0;
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    starts[bucket] = total;
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t count = places[part][bucket];
      places[part][bucket] = total;
      total += count;
    }
  }
  starts[kBuckets] = total;
  std::vector<SortedLine> lines(total);
  OnThreads(parts, [&](std::size_t part) {
    std::vector<std::size_t>& next = places[part];
    ForEachLine(run(part), [&](std::string_view line) {
      if (line.empty()) return;
      const std::uint64_t prefix = PrefixOf(line.data(), line.size());
      lines[next[BucketOf(prefix)]++] = {prefix, line.data(), line.size()};
    });
  });
  std::vector<Span> spans = Spans(lines.data(), starts, threads);
  std::atomic<std::size_t> taken{0};
  OnThreads(threads, [&](std::size_t) {
    for (std::size_t k = taken++; k < spans.size(); k = taken++) {
      SortFrom(spans[k].first, spans[k].last, 0);
    }
  });
  return lines;
}

}  // namespace

std::vector<SortedLine> SortLinesByBytes(std::string_view bytes) {
  const unsigned threads = SortThreads(bytes.size());
  if (threads > 1) return SortOnThreads(bytes, threads);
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
