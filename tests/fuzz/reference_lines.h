// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::fuzz {

// One line of a file: its text is bytes [begin, end), and the next line
// starts at `next` (after the terminator, if any).
struct LineSpan {
  std::size_t begin;
  std::size_t end;
  std::size_t next;
};

// The line rule written as plainly as possible: CR LF, a lone CR and a lone
// LF each end a line. A last line without a line end is whole; a line end
// at the very end gives no extra line.
inline std::vector<LineSpan> ReferenceSpans(std::string_view bytes) {
  std::vector<LineSpan> spans;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      spans.push_back({start, bytes.size(), bytes.size()});
      break;
    }
    std::size_t next = end + 1;
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') {
      ++next;
    }
    spans.push_back({start, end, next});
    start = next;
  }
  return spans;
}

// The line end an output of these bytes takes: LF when the first line end
// is a lone LF, CR LF for the other two, and the system's own (LF, CR LF on
// Windows) when there is none.
inline std::string ReferenceLineEnd(std::string_view bytes) {
  const std::size_t first = bytes.find_first_of("\r\n");
#ifdef _WIN32
  if (first == std::string_view::npos) return "\r\n";
#else
  if (first == std::string_view::npos) return "\n";
#endif
  return bytes[first] == '\n' ? "\n" : "\r\n";
}

inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const LineSpan& span : ReferenceSpans(bytes)) {
    lines.emplace_back(bytes.substr(span.begin, span.end - span.begin));
  }
  return lines;
}

// What Sort writes for a file of these bytes: the non-empty lines in byte
// order, each followed by the file's output line end.
inline std::string ReferenceSorted(std::string_view bytes) {
  std::vector<std::string> lines = ReferenceLines(bytes);
  std::erase(lines, "");
  std::sort(lines.begin(), lines.end());
  const std::string end = ReferenceLineEnd(bytes);
  std::string out;
  for (const auto& line : lines) out += line + end;
  return out;
}

}  // namespace nimbrel::fuzz
