// SPDX-License-Identifier: GPL-3.0-or-later
// The line reader against a plain reference splitter. The input becomes a
// file's bytes; every line the file table reads must be the reference's,
// and so must the count (and last line) of the block-wise CountLines, the
// lines SkipLines passes over, the runs of whole lines ReadBlock gives, and
// the vector byte count.
//
// The first byte chooses a layout: most inputs are read as they are, but
// some are put behind a long run of filler so that their bytes straddle the
// reader's block boundary or make its buffer grow, where the tricky cases
// (a CR as the last byte of a block, a line longer than a block) live. The
// reader's block is 1 MiB.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/text/vector_code.h"
#include "tests/fuzz/reference_lines.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "line reader: %s\n", what);
  std::abort();
}

// One memory file reused for every input, reached by its /proc path so the
// file table opens it like any other file.
const std::string& MemoryFilePath(int* fd_out) {
  static int fd = -1;
  static std::string path;
  if (fd < 0) {
    fd = memfd_create("nimbrel-fuzz-lines", MFD_CLOEXEC);
    if (fd < 0) Fail("memfd_create");
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  *fd_out = fd;
  return path;
}

// Inputs whose first byte has its top three bits set are put behind
// filler: one long line, or lines of 1000 bytes ending in CR LF or in LF,
// ending a little before one or two blocks (by an offset the input gives),
// and optionally with a CR as the filler's last byte.
std::string Layout(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const std::uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((mode & 0xE0) != 0xE0 || rest.empty()) return std::string(rest);
  const std::size_t blocks = (mode & 0x10) ? 2 : 1;
  const char* unit = (mode & 0x08) ? "\r\n" : (mode & 0x04) ? "\n" : "x";
  const std::size_t back =
      (static_cast<std::size_t>(static_cast<std::uint8_t>(rest[0])) << 1) |
      (mode & 0x01);
  const std::size_t length = blocks * kBlock - back;
  const std::size_t unit_length = std::strlen(unit);
  std::string bytes;
  bytes.reserve(length + rest.size());
  while (bytes.size() < length) {
    bytes.append(
        std::min<std::size_t>(1000 - unit_length, length - bytes.size()), 'x');
    bytes.append(unit, std::min(unit_length, length - bytes.size()));
  }
  if (mode & 0x02) bytes.back() = '\r';
  bytes.append(rest.substr(1));
  return bytes;
}

// Reads the file again with ReadLine, SkipLines, ReadBlock and CountLines
// mixed in an order drawn from the input, checking each against the line
// spans: a block must be the file's bytes from where reading stands to the
// end of some line.
void MixedReading(nimbrel::FileTable& files, const std::string& path,
                  const std::string& bytes, const std::uint8_t* data,
                  std::size_t size) {
  const std::vector<nimbrel::fuzz::LineSpan> spans =
      nimbrel::fuzz::ReferenceSpans(bytes);
  const std::string line_end = nimbrel::fuzz::ReferenceLineEnd(bytes);
  std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < size && i < 64; ++i) {
    state = state * 16777619u ^ data[i];
  }
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  auto text = [&](std::size_t k) {
    return std::string_view(bytes).substr(spans[k].begin,
                                          spans[k].end - spans[k].begin);
  };

  files.OpenInput(path, 1);
  std::size_t at = 0;  // lines read so far
  while (!files.AtEnd(1)) {
    if (at >= spans.size()) Fail("more lines than the reference (mixed)");
    switch (next() % 4) {
      case 0:
        if (files.ReadLine(1) != text(at)) Fail("a line differs (mixed)");
        ++at;
        break;
      case 1: {
        const std::int64_t want = next() % 6;
        std::string last = "unchanged";
        const std::int64_t got = files.SkipLines(1, want, last);
        const auto left = static_cast<std::int64_t>(spans.size() - at);
        if (got != std::min(want, left)) Fail("SkipLines skipped wrongly");
        if (got > 0 ? last != text(at + got - 1) : last != "unchanged") {
          Fail("SkipLines kept a different last line");
        }
        at += static_cast<std::size_t>(got);
        break;
      }
      case 2: {
        const nimbrel::LineBlock block = files.ReadBlock(1);
        const std::size_t from = spans[at].begin;
        std::size_t end = at;
        while (end < spans.size() &&
               spans[end].next < from + block.bytes.size()) {
          ++end;
        }
        if (block.bytes.empty() || end == spans.size() ||
            spans[end].next != from + block.bytes.size()) {
          Fail("ReadBlock ended inside a line");
        }
        if (block.bytes !=
            std::string_view(bytes).substr(from, block.bytes.size())) {
          Fail("ReadBlock's bytes differ from the file's");
        }
        at = end + 1;
        break;
      }
      default: {
        std::string last = "unchanged";
        const std::int64_t got = files.CountLines(1, last);
        if (got != static_cast<std::int64_t>(spans.size() - at)) {
          Fail("CountLines counted wrongly (mixed)");
        }
        if (got > 0 ? last != text(spans.size() - 1) : last != "unchanged") {
          Fail("CountLines kept a different last line (mixed)");
        }
        at = spans.size();
        break;
      }
    }
  }
  if (at != spans.size()) Fail("fewer lines than the reference (mixed)");
  if (nimbrel::LineEndText(files.InputLineEnd(1)) != line_end) {
    Fail("the output line end differs from the reference");
  }
  files.CloseAll();
}

// The vector byte counts and search against plain ones, from every
// alignment the input chooses.
void CheckCountByte(const std::string& bytes, const std::uint8_t* data,
                    std::size_t size) {
  if (size == 0) return;
  const std::size_t from = std::min<std::size_t>(data[0] % 64, bytes.size());
  const std::string_view rest = std::string_view(bytes).substr(from);
  const char other = static_cast<char>(data[size - 1]);
  // Counted with memchr, which is not instrumented, so that a long file
  // costs little.
  auto plain_count = [&rest](char c) {
    std::size_t count = 0;
    for (const char* p = rest.data();
         const void* hit = std::memchr(
             p, c, static_cast<std::size_t>(rest.data() + rest.size() - p));
         p = static_cast<const char*>(hit) + 1) {
      ++count;
    }
    return count;
  };
  for (char c : {'\n', '\r', other}) {
    if (nimbrel::CountByte(rest, c) != plain_count(c)) {
      Fail("CountByte differs from a plain count");
    }
  }
  const std::size_t either =
      plain_count('\r') + (other == '\r' ? 0 : plain_count(other));
  if (nimbrel::CountEither(rest, '\r', other) != either) {
    Fail("CountEither differs from a plain count");
  }
  std::size_t pairs = 0;
  for (std::size_t k = rest.find("\r\n"); k != std::string_view::npos;
       k = rest.find("\r\n", k + 1)) {
    ++pairs;
  }
  if (nimbrel::CountPair(rest, '\r', '\n') != pairs) {
    Fail("CountPair differs from a plain count");
  }
  if (nimbrel::CountLineEnds(rest) !=
      plain_count('\r') + plain_count('\n') - pairs) {
    Fail("CountLineEnds differs from the CRs and LFs less the CR LFs");
  }
  std::size_t run_starts = 0;
  for (std::size_t k = 1; k < rest.size(); ++k) {
    run_starts += (rest[k] == '\r' || rest[k] == '\n') && rest[k - 1] != '\r' &&
                  rest[k - 1] != '\n';
  }
  if (nimbrel::CountLineEndRunStarts(rest) != run_starts) {
    Fail("CountLineEndRunStarts differs from a plain count");
  }
  std::vector<std::string> visited;
  nimbrel::ForEachLine(
      rest, [&](std::string_view line) { visited.emplace_back(line); });
  if (visited != nimbrel::fuzz::ReferenceLines(rest)) {
    Fail("ForEachLine differs from the plain line rule");
  }
  const std::size_t first = rest.find_first_of("\r\n");
  if (nimbrel::FindEither(rest, 0, '\r', '\n') !=
      (first == std::string_view::npos ? rest.size() : first)) {
    Fail("FindEither differs from find_first_of");
  }
  std::size_t ascii = 0;
  std::size_t ascii_either = 0;
  while (ascii < rest.size() &&
         static_cast<unsigned char>(rest[ascii]) < 0x80) {
    ascii_either += rest[ascii] == '\r' || rest[ascii] == '\n';
    ++ascii;
  }
  std::size_t got_either = 0;
  if (nimbrel::AsciiPrefixCountEither(rest, '\r', '\n', &got_either) != ascii ||
      got_either != ascii_either) {
    Fail("AsciiPrefixCountEither differs from a plain count");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes = Layout(data, size);
  int fd;
  const std::string& path = MemoryFilePath(&fd);
  if (ftruncate(fd, 0) != 0) Fail("ftruncate");
  if (!bytes.empty() && pwrite(fd, bytes.data(), bytes.size(), 0) !=
                            static_cast<ssize_t>(bytes.size())) {
    Fail("pwrite");
  }
  const std::vector<std::string> expected =
      nimbrel::fuzz::ReferenceLines(bytes);

  nimbrel::FileTable files;
  files.OpenInput(path, 1);
  if (files.FileSize(1) != static_cast<std::int64_t>(bytes.size())) {
    Fail("FileSize differs from the byte count");
  }
  std::size_t count = 0;
  while (!files.AtEnd(1)) {
    std::string_view line = files.ReadLine(1);
    if (count >= expected.size()) Fail("more lines than the reference");
    if (line != expected[count]) Fail("a line differs from the reference");
    ++count;
  }
  if (count != expected.size()) Fail("fewer lines than the reference");
  try {
    files.ReadLine(1);
    Fail("reading past the end did not fail");
  } catch (const nimbrel::FileError& error) {
    if (error.number() != nimbrel::kInputPastEnd) Fail("wrong past-end error");
  }
  files.CloseAll();

  // Counting the rest block by block, after a few lines read one by one,
  // must agree too: the count of the remaining lines, and the last of them
  // (the text given is kept when none remain).
  const std::size_t read_first = std::min<std::size_t>(
      size == 0 ? 0 : data[size - 1] % 4, expected.size());
  files.OpenInput(path, 1);
  for (std::size_t k = 0; k < read_first; ++k) {
    if (files.ReadLine(1) != expected[k]) Fail("a line differs (recount)");
  }
  std::string last = "kept when nothing remains";
  const std::int64_t remaining = files.CountLines(1, last);
  if (remaining != static_cast<std::int64_t>(expected.size() - read_first)) {
    Fail("CountLines counted a different number of lines");
  }
  if (remaining > 0 ? last != expected.back()
                    : last != "kept when nothing remains") {
    Fail("CountLines kept a different last line");
  }
  if (!files.AtEnd(1)) Fail("not at the end after CountLines");
  files.CloseAll();

  MixedReading(files, path, bytes, data, size);
  if (files.OpenCount() != 0) Fail("a file stayed open");
  CheckCountByte(bytes, data, size);
  return 0;
}
