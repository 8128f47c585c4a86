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

// The line rules written as plainly as possible. No CR anywhere: LF ends a
// line. Otherwise CR LF or a lone CR ends a line and LF is an ordinary
// byte. A last line without terminator is whole; a terminator at the very
// end gives no extra line.
inline std::vector<LineSpan> ReferenceSpans(std::string_view bytes) {
  std::vector<LineSpan> spans;
  const bool unix_lines = bytes.find('\r') == std::string_view::npos;
  const char terminator = unix_lines ? '\n' : '\r';
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find(terminator, start);
    if (end == std::string_view::npos) {
      spans.push_back({start, bytes.size(), bytes.size()});
      break;
    }
    std::size_t next = end + 1;
    if (!unix_lines && next < bytes.size() && bytes[next] == '\n') ++next;
    spans.push_back({start, end, next});
    start = next;
  }
  return spans;
}

inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const LineSpan& span : ReferenceSpans(bytes)) {
    lines.emplace_back(bytes.substr(span.begin, span.end - span.begin));
  }
  return lines;
}

// What Sort writes for a file of these bytes: the non-empty lines in byte
// order, each followed by CR LF.
inline std::string ReferenceSorted(std::string_view bytes) {
  std::vector<std::string> lines = ReferenceLines(bytes);
  std::erase(lines, "");
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace nimbrel::fuzz
