// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/line_ends.h"

#include <string.h>

#include "engine/utf8.h"
#include "engine/vector_code.h"

namespace nimbrel {

std::string_view LineEndText(LineEnd end) {
  return end == LineEnd::kLf ? std::string_view("\n")
                             : std::string_view("\r\n");
}

std::size_t NextLineEnd(std::string_view bytes, std::size_t from) {
  return FindEither(bytes, from, '\r', '\n');
}

std::size_t PreviousLineEnd(std::string_view bytes, std::size_t from,
                            std::size_t to) {
  // The last LF, then the last CR after it: memrchr reads a vector at a
  // time, and the second search stops where the first found one.
  if (to <= from) return std::string_view::npos;
  const char* base = bytes.data();
  const void* lf = ::memrchr(base + from, '\n', to - from);
  const std::size_t after =
      lf == nullptr
          ? from
          : static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
  const void* cr =
      after < to ? ::memrchr(base + after, '\r', to - after) : nullptr;
  if (cr != nullptr) {
    return static_cast<std::size_t>(static_cast<const char*>(cr) - base);
  }
  return lf == nullptr ? std::string_view::npos : after - 1;
}

std::size_t AfterLineEnd(std::string_view bytes, std::size_t end) {
  if (end >= bytes.size()) return bytes.size();
  if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
    return end + 2;
  }
  return end + 1;
}

std::size_t LineStart(std::string_view bytes, std::size_t from,
                      std::size_t at) {
  // The last line end before `at` is the LF of a CR LF rather than its CR
  // whenever the pair stands whole before `at`, so the line begins right
  // after it.
  const std::size_t end = PreviousLineEnd(bytes, from, at);
  return end == std::string_view::npos ? from : end + 1;
}

std::size_t FinalLineEnd(std::string_view lines) {
  if (lines.empty() || !IsLineEndByte(lines.back())) return 0;
  return lines.ends_with("\r\n") ? 2 : 1;
}

std::int64_t LinesIn(std::string_view lines) {
  const std::size_t ends = CountLineEnds(lines);
  return static_cast<std::int64_t>(ends) + (FinalLineEnd(lines) == 0 ? 1 : 0);
}

std::string_view LastLine(std::string_view lines) {
  lines.remove_suffix(FinalLineEnd(lines));
  const std::size_t end = PreviousLineEnd(lines, 0, lines.size());
  return end == std::string_view::npos ? lines : lines.substr(end + 1);
}

std::int64_t LineCharacters(std::string_view lines) {
  return CharactersBesides(lines, '\r', '\n');
}

std::size_t WholeLinesEnd(std::string_view bytes, bool more) {
  std::size_t end = PreviousLineEnd(bytes, 0, bytes.size());
  if (end == std::string_view::npos) return 0;
  if (more && end + 1 == bytes.size() && bytes[end] == '\r') {
    end = PreviousLineEnd(bytes, 0, end);
    if (end == std::string_view::npos) return 0;
  }
  return end + 1;
}

std::string_view FirstLineEndText(std::string_view lines) {
  const std::size_t at = NextLineEnd(lines, 0);
  return lines.substr(at, AfterLineEnd(lines, at) - at);
}

}  // namespace nimbrel
