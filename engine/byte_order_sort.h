// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nimbrel {

// One line of a text held in memory, with its first eight bytes as a
// number whose order is their byte order, so that most comparisons read no
// text at all.
struct SortedLine {
  std::uint64_t prefix;
  const char* data;
  std::size_t size;

  std::string_view text() const { return {data, size}; }
};

// The non-empty lines of `bytes` (the line rule of engine/line_ends.h), in
// ascending unsigned byte order, as views into it: any number of them, at
// 24 bytes a line beside the text. Equal lines stand together. This is
// nimbrel-cli's sort; the window's Sort keeps its own sorter and limit.
std::vector<SortedLine> SortLinesByBytes(std::string_view bytes);

}  // namespace nimbrel
