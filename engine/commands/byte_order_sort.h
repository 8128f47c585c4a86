// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nimbrel {

// One line of a text held in memory, with eight of its bytes as a number
// whose order is their byte order, so that the sort compares numbers and
// reads no text but to fill them.
struct SortedLine {
  // Left unset, so that a list of millions is not zeroed before it is
  // filled.
  SortedLine() {}
  SortedLine(std::uint64_t prefix, const char* data, std::size_t size)
      : prefix(prefix), data(data), size(size) {}

  std::uint64_t prefix;  // scratch of the sort
  const char* data;
  std::size_t size;

  std::string_view text() const { return {data, size}; }
};

// The non-empty lines of `bytes` (the line rule of engine/text/line_ends.h), in
// ascending unsigned byte order, as views into it: any number of them, at
// 24 bytes a line beside the text. Equal lines stand together. This is
// nimbrel-cli's sort; the window's Sort keeps its own sorter and limit.
std::vector<SortedLine> SortLinesByBytes(std::string_view bytes);

}  // namespace nimbrel
