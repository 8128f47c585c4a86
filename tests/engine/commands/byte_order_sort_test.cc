// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/byte_order_sort.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fuzz/reference_lines.h"

namespace nimbrel {
namespace {

std::vector<std::string> Texts(const std::vector<SortedLine>& lines) {
  std::vector<std::string> texts;
  for (const SortedLine& line : lines) texts.emplace_back(line.text());
  return texts;
}

// Every line end, empty lines left out, and the order std::string gives
// bytes (unsigned): around the eight-byte prefix, with NULs, with one line
// the start of another.
TEST(SortLinesByBytes, OrdersAsUnsignedBytes) {
  using Texts_ = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Texts_ sorted;
  };
  const Case cases[] = {
      {"", {}},
      {"\r\n\n\r", {}},
      {"b\r\na\rc\nab", {"a", "ab", "b", "c"}},
      {std::string("a\0\nab\na\n", 8), {"a", std::string("a\0", 2), "ab"}},
      {"12345678b\n12345678\n12345678a\n1234567\n",
       {"1234567", "12345678", "12345678a", "12345678b"}},
      {"\xC3\xA9\nz\n\x7F\n\xFF\n", {"z", "\x7F", "\xC3\xA9", "\xFF"}},
      {"same tagline x\nsame tagline\nsame tagline x\n",
       {"same tagline", "same tagline x", "same tagline x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts(SortLinesByBytes(c.bytes)), c.sorted) << c.bytes;
  }
}

// Two equal lines of a megabyte share 131072 rounds of eight bytes: the
// sort goes through them without a call per round.
TEST(SortLinesByBytes, LongEqualLines) {
  const std::string long_line(1 << 20, 'x');
  const std::string bytes = long_line + "\n" + long_line + "y\n" + long_line +
                            "\n" + long_line.substr(1) + "\n";
  const std::vector<SortedLine> sorted = SortLinesByBytes(bytes);
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].size, long_line.size() - 1);
  EXPECT_EQ(sorted[1].text(), long_line);
  EXPECT_EQ(sorted[2].text(), long_line);
  EXPECT_EQ(sorted[3].text(), long_line + "y");
}

TEST(SortLinesByBytes, ManyLinesAsStdSort) {
  std::mt19937 random(7);
  std::string bytes;
  std::vector<std::string> lines;
  for (int k = 0; k < 300000; ++k) {
    std::string line(k % 5 == 0 ? "common prefix " : "");
    const int size = 1 + static_cast<int>(random() % 20);
    for (int b = 0; b < size; ++b) {
      line += static_cast<char>("aAz\x00\x80\xFF 9"[random() % 8]);
    }
    lines.push_back(line);
    bytes += line + "\n";
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_TRUE(Texts(SortLinesByBytes(bytes)) == lines);
}

// The non-empty lines of `bytes` by the line rule, sorted by std::sort.
std::vector<std::string> Reference(const std::string& bytes) {
  std::vector<std::string> lines = fuzz::ReferenceLines(bytes);
  std::erase(lines, std::string());
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Texts of some megabytes, which are sorted on several threads: every line
// end (and CR LF pairs wherever the text is cut), runs of empty lines, many
// lines on the same first bytes (which are split further), lines of one
// or two bytes beside NULs and 0xFF, long lines, one line again and again,
// and no LF at all.
TEST(SortLinesByBytes, LargeTextsAsOneLineAtATime) {
  std::mt19937 random(11);
  auto word = [&](int most) {
    std::string text;
    const int size = 1 + static_cast<int>(random() % most);
    for (int b = 0; b < size; ++b) {
      text += static_cast<char>("aThe \x00\xFF\x80z"[random() % 9]);
    }
    return text;
  };
  auto text = [&](auto&& line, auto&& end) {
    std::string bytes;
    while (bytes.size() < (std::size_t{3} << 19)) bytes += line() + end();
    return bytes;
  };
  auto any_end = [&] {
    return std::string(
        std::vector<const char*>{"\n", "\r\n", "\r"}[random() % 3]);
  };
  auto lf = [] { return std::string("\n"); };
  const std::string cases[] = {
      text([&] { return word(30); }, any_end),
      text([&] { return random() % 3 ? word(12) : ""; },
           [&] { return random() % 4 ? any_end() : "\r\n\r\n\n"; }),
      text([&] { return (random() % 2 ? "The " : "Th") + word(6); }, lf),
      text([&] { return word(2); }, any_end),
      text(
          [&] {
            return random() % 50 ? word(8) : std::string(100000, 'T') + word(3);
          },
          lf),
      text([] { return std::string("Same tagline"); }, any_end),
      text([&] { return word(20); }, [] { return std::string("\r"); }),
      text([&] { return word(20); }, lf) + "last without a line end",
  };
  for (const std::string& bytes : cases) {
    EXPECT_TRUE(Texts(SortLinesByBytes(bytes)) == Reference(bytes))
        << bytes.substr(0, 80);
  }
}

}  // namespace
}  // namespace nimbrel
