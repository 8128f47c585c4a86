// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/line_ends.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lines/line_files.h"
#include "gtest/gtest.h"
#include "tests/fuzz/reference_lines.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using namespace std::string_literals;

// A run of whole lines: its line count, its last line, the bytes of the
// line end that closes it, and its characters without line ends.
struct RunCase {
  std::string lines;
  std::int64_t count;
  std::string last;
  std::size_t final_end;
  std::int64_t characters;
};

TEST(LineEnds, RunsOfWholeLines) {
  const std::vector<RunCase> cases = {
      {"a", 1, "a", 0, 1},
      {"a\r\n", 1, "a", 2, 1},
      {"a\n", 1, "a", 1, 1},
      {"a\r", 1, "a", 1, 1},
      {"a\n\r", 2, "", 1, 1},         // LF CR: two line ends
      {"a\r\r\n", 2, "", 2, 1},       // lone CR, then CR LF
      {"\r\n\n\r\r\n", 4, "", 2, 0},  // empty lines of every kind
      {"one\ntwo\r\nthree\rfour", 4, "four", 0, 15},
      {"caf\xc3\xa9\r\n\xff\n", 2, "\xff", 1, 5},
      {std::string(100, 'x') + "\n" + std::string(70, 'y') + "\r\n", 2,
       std::string(70, 'y'), 2, 170},
  };
  for (const RunCase& c : cases) {
    EXPECT_EQ(LinesIn(c.lines), c.count) << c.lines;
    EXPECT_EQ(LastLine(c.lines), c.last) << c.lines;
    EXPECT_EQ(FinalLineEnd(c.lines), c.final_end) << c.lines;
    EXPECT_EQ(LineCharacters(c.lines), c.characters) << c.lines;
    EXPECT_EQ(LinesIn(c.lines),
              static_cast<std::int64_t>(fuzz::ReferenceLines(c.lines).size()))
        << c.lines;
  }
}

// Where the whole lines of a buffer end: a CR as the very last byte waits
// for the next one while more may come.
TEST(LineEnds, WholeLinesEndWaitsOnlyForATrailingCr) {
  struct Case {
    std::string bytes;
    std::size_t more;  // bytes more may follow
    std::size_t done;  // at the end of the file
  };
  // In "a\n\r" (LF CR) the CR may still be half a CR LF.
  const std::vector<Case> cases = {
      {"", 0, 0},      {"abc", 0, 0},   {"a\nb", 2, 2},
      {"a\r", 0, 2},   {"a\r\n", 3, 3}, {"a\nb\r", 2, 4},
      {"a\n\r", 2, 3}, {"\r\r", 1, 2},  {"a\rb", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeLinesEnd(c.bytes, true), c.more) << c.bytes;
    EXPECT_EQ(WholeLinesEnd(c.bytes, false), c.done) << c.bytes;
  }
}

// The positions Find's block search works with, around a hit inside a line.
TEST(LineEnds, PositionsAroundAHit) {
  const std::string bytes = "ab\r\ncd\nef\rgh\n\rij";
  //                         0 1 2 3 4 5 6 7 8 9 ...
  struct Case {
    std::size_t hit;
    std::size_t start;
    std::size_t end;
    std::size_t next;
  };
  const std::vector<Case> cases = {
      {1, 0, 2, 4},      // "ab" ends at CR LF
      {5, 4, 6, 7},      // "cd" at LF
      {8, 7, 9, 10},     // "ef" at a lone CR
      {11, 10, 12, 13},  // "gh" at the LF of LF CR
      {15, 14, 16, 16},  // "ij", the last line, without a line end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineStart(bytes, 0, c.hit), c.start) << c.hit;
    EXPECT_EQ(NextLineEnd(bytes, c.hit), c.end) << c.hit;
    EXPECT_EQ(AfterLineEnd(bytes, c.end), c.next) << c.hit;
  }
  EXPECT_EQ(AfterLineEnd(bytes, 13), 14u);  // the empty line the CR ends
  EXPECT_EQ(OutputLineEnd(bytes, 2), LineEnd::kCrLf);
  EXPECT_EQ(OutputLineEnd(bytes, 6), LineEnd::kLf);
  EXPECT_EQ(OutputLineEnd(bytes, 9), LineEnd::kCrLf);
}

// A line end is decided once the byte after a CR is known, and a text
// holding any line end byte is no line.
TEST(LineEnds, DecidedLineEndsAndTextsWithLineEnds) {
  struct Case {
    std::string bytes;
    std::size_t at;
    bool decided_with_more;
  };
  const std::vector<Case> cases = {
      {"a\r", 1, false}, {"a\n", 1, true},   {"a\rb", 1, true},
      {"\r\n", 0, true}, {"\n\r", 1, false}, {"\r", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineEndDecided(c.bytes, c.at, true), c.decided_with_more)
        << c.bytes.size() << " " << c.at;
    EXPECT_TRUE(LineEndDecided(c.bytes, c.at, false));
  }
  EXPECT_EQ(UndecidedTail(""), 0u);
  EXPECT_EQ(UndecidedTail("a\r"), 1u);
  EXPECT_EQ(UndecidedTail("a\r\n"), 0u);
  EXPECT_EQ(UndecidedTail("a\n\r"), 1u);
  for (const char* text : {"a\rb", "a\n", "\r", "x\r\ny"}) {
    EXPECT_TRUE(HoldsLineEnd(text)) << text;
  }
  EXPECT_FALSE(HoldsLineEnd(""));
  EXPECT_FALSE(HoldsLineEnd(std::string(100, 'x') + "\xc3\xa9"));
}

// Where a run is cut in two near a place: always where a line begins, the
// CR LF kept whole, never at the run's end.
TEST(LineEnds, LineBoundaryNearAPlace) {
  struct Case {
    std::string lines;
    std::size_t at;
    std::size_t cut;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd\r\n", 3, 4},  // on the LF of a CR LF: after it
      {"ab\r\ncd\r\n", 2, 4},  // on its CR
      {"ab\ncd\n", 1, 3},
      {"ab\ncd\n", 4, 3},  // in the last line: where it begins
      {"abcd\n", 2, 0},    // one line
      {"a\rb\rc", 1, 2},
      {"a\n\rb\n", 2, 3},  // LF CR: the CR ends an empty line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineBoundaryNear(c.lines, c.at), c.cut)
        << c.lines.size() << " " << c.at;
  }
}

std::int64_t PlainNonEmptyLines(const std::string& bytes) {
  std::int64_t count = 0;
  for (const std::string& line : fuzz::ReferenceLines(bytes)) {
    count += !line.empty();
  }
  return count;
}

TEST(LineEnds, CountsTheNonEmptyLinesOfARun) {
  const std::vector<std::string> runs = {
      "",          "a",         "a\n",        "\n",
      "\r\n",      "\n\r",      "a\r\nb\r\n", "a\n\nb",
      "a\r\rb\r",  "\r\n\r\na", "a\n\r\nb",   "x\r\n\n\ry\n",
      "\n\n\n\nz", "ab\r",      "\ra\n\r\n"};
  for (const std::string& run : runs) {
    EXPECT_EQ(NonEmptyLinesIn(run), PlainNonEmptyLines(run))
        << "run of " << run.size();
  }
  // Long runs over a, CR and LF, past the vector width.
  std::mt19937_64 engine(5);
  for (int i = 0; i < 2000; ++i) {
    std::string run(engine() % 300, 'a');
    for (char& c : run) c = "a\r\n"[engine() % 3];
    ASSERT_EQ(NonEmptyLinesIn(run), PlainNonEmptyLines(run)) << i;
  }
}

std::vector<std::string> VisitedLines(std::string_view run) {
  std::vector<std::string> lines;
  ForEachLine(run, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// The lines visited a vector at a time are the rule's, with line ends at
// every place of the 64-byte masks and across their 4 KiB batches.
TEST(LineEnds, VisitsTheLinesOfARun) {
  const std::vector<std::string> runs = {
      "",       "a",      "\n",         "\r",   "\r\n",      "\n\r",
      "a\r\nb", "\r\r\n", "x\r\n\n\ry", "ab\r", "\ra\n\r\n", "\n\n\n"};
  for (const std::string& run : runs) {
    EXPECT_EQ(VisitedLines(run), fuzz::ReferenceLines(run)) << run.size();
  }
  // A CR LF split at each mask edge, and a CR or LF as a batch's last byte.
  for (std::size_t at : {62, 63, 64, 127, 4095, 4096, 8191}) {
    for (const char* end : {"\r\n", "\r", "\n", "\n\r", "\r\r"}) {
      const std::string run = std::string(at, 'a') + end + "b\r\nc";
      EXPECT_EQ(VisitedLines(run), fuzz::ReferenceLines(run)) << at << end;
      const std::string closed = std::string(at, 'a') + end;
      EXPECT_EQ(VisitedLines(closed), fuzz::ReferenceLines(closed))
          << at << end;
    }
  }
  std::mt19937_64 engine(11);
  for (int i = 0; i < 300; ++i) {
    std::string run(engine() % 9000, 'a');
    // Dense or sparse line ends, so that some masks hold many.
    const unsigned spread = i % 2 == 0 ? 3 : 40;
    for (char& c : run) {
      const unsigned pick = static_cast<unsigned>(engine() % spread);
      c = pick == 0 ? '\r' : pick == 1 ? '\n' : 'a';
    }
    ASSERT_EQ(VisitedLines(run), fuzz::ReferenceLines(run)) << i;
  }
}

// Line ends at the edge of the first block read (the reader's first read is
// one block, 256 KiB): each reader must see the lines the rule gives, and
// the block reader must never end a block between CR and LF.
TEST(LineEnds, LineEndsAtABlockEdge) {
  constexpr std::size_t kBlock = 1 << 18;
  const std::vector<std::string> edges = {"\r|\n", "\n|\r", "\r|x",  "\r\r|\n",
                                          "|\r\n", "\r\n|", "\n|\n", "\r|\r\n",
                                          "|\r",   "\r|"};
  testing::TempDir dir;
  for (const std::string& edge : edges) {
    const std::size_t bar = edge.find('|');
    std::string bytes = std::string(kBlock - 10 - bar, 'a') + "\n123456789";
    bytes += edge.substr(0, bar) + edge.substr(bar + 1) + "tail";
    ASSERT_EQ(bytes.find(edge.substr(bar + 1), kBlock), kBlock) << edge;
    const std::string path = dir.Write("edge.txt", bytes);
    const std::vector<std::string> want = fuzz::ReferenceLines(bytes);

    FileTable files;
    files.OpenInput(path, 1);
    std::vector<std::string> lines;
    while (!files.AtEnd(1)) lines.emplace_back(files.ReadLine(1));
    EXPECT_EQ(lines, want) << edge;
    files.CloseAll();

    files.OpenInput(path, 1);
    std::string joined;
    while (!files.AtEnd(1)) {
      const LineBlock block = files.ReadBlock(1);
      EXPECT_FALSE(block.bytes.ends_with('\r') &&
                   joined.size() + block.bytes.size() < bytes.size() &&
                   bytes[joined.size() + block.bytes.size()] == '\n')
          << edge;
      joined += block.bytes;
    }
    EXPECT_EQ(joined, bytes) << edge;
    files.CloseAll();

    files.OpenInput(path, 1);
    std::string last;
    EXPECT_EQ(files.CountLines(1, last), static_cast<std::int64_t>(want.size()))
        << edge;
    EXPECT_EQ(last, want.back()) << edge;
  }
}

}  // namespace
}  // namespace nimbrel
