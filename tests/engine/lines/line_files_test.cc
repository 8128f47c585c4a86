// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/lines/line_files.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/lines/file_error.h"
#include "engine/text/line_ends.h"
#include "gtest/gtest.h"
#include "tests/fuzz/reference_lines.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace nimbrel {
namespace {

using testing::ExpectUnprivileged;
using testing::FolderEveryoneReaches;
using testing::GiveToUnprivileged;
using testing::ReadBytes;
using testing::TempDir;

std::vector<std::string> ReadAll(const std::string& path) {
  FileTable files;
  files.OpenInput(path, 1);
  std::vector<std::string> lines;
  while (!files.AtEnd(1)) lines.emplace_back(files.ReadLine(1));
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  // The line end an output of the file takes (the system's own when it
  // has none).
  std::string line_end = "\r\n";
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineRules : public ::testing::TestWithParam<LineCase> {};

// Line by line, and block by block through CountLines, with the output
// line end the file gives once it is read.
TEST_P(LineRules, SplitsAsTheRulesSay) {
  TempDir dir;
  const LineCase& c = GetParam();
  const std::string path = dir.Write("in.txt", c.bytes);
  FileTable files;
  files.OpenInput(path, 1);
  std::vector<std::string> lines;
  while (!files.AtEnd(1)) lines.emplace_back(files.ReadLine(1));
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(LineEndText(files.InputLineEnd(1)), c.line_end);
  files.CloseAll();
  files.OpenInput(path, 1);
  std::string last = "none";
  EXPECT_EQ(files.CountLines(1, last),
            static_cast<std::int64_t>(c.lines.size()));
  EXPECT_EQ(last, c.lines.empty() ? "none" : c.lines.back());
  EXPECT_EQ(LineEndText(files.InputLineEnd(1)), c.line_end);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, LineRules,
    ::testing::Values(
        LineCase{"Empty", "", {}, "\n"},
        LineCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        LineCase{"NoFinalTerminator", "one\r\ntwo", {"one", "two"}},
        LineCase{"LoneCr", "one\rtwo\r", {"one", "two"}},
        LineCase{"DoubleCrLfIsOneEmptyLine", "a\r\n\r\nb", {"a", "", "b"}},
        LineCase{"EndsInDoubleCrLf", "a\r\n\r\n", {"a", ""}},
        LineCase{"MixedEndsFirstLf", "a\nb\r\nc\n", {"a", "b", "c"}, "\n"},
        LineCase{"MixedEndsFirstCrLf", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        LineCase{"MixedEndsFirstLoneCr", "a\rb\nc", {"a", "b", "c"}},
        LineCase{"UnsortedMix",
                 "delta\ncharlie\r\nbravo\nalpha\n",
                 {"delta", "charlie", "bravo", "alpha"},
                 "\n"},
        LineCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}, "\n"},
        LineCase{"LfCrAtTheEnd", "a\n\r", {"a", ""}, "\n"},
        LineCase{"CrAtTheEnd", "a\r", {"a"}},
        LineCase{"EmptyLinesOfEveryKind", "\n\r\r\n\n", {"", "", "", ""}, "\n"},
        LineCase{"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}},
        LineCase{"OnlyCrs", "\r\r\r", {"", "", ""}},
        LineCase{"UnixWithFinalLf", "one\ntwo\n", {"one", "two"}, "\n"},
        LineCase{"UnixWithoutFinalLf", "one\ntwo", {"one", "two"}, "\n"},
        LineCase{"UnixEmptyLines", "\n\na\n\n", {"", "", "a", ""}, "\n"},
        LineCase{"NoTerminatorAtAll", "single", {"single"}, "\n"},
        LineCase{"NulAndHighBytes",
                 "a\0b\xff\xfe\r\n\x80"s,
                 {"a\0b\xff\xfe"s, "\x80"}}),
    [](const auto& info) { return info.param.name; });

TEST(LineFiles, LinesLongerThanABlockAndCrLfAcrossBlocks) {
  TempDir dir;
  // A CR LF pair split over the 1 MiB block boundary, and a 3 MiB line.
  std::string first((1 << 20) - 1, 'x');
  std::string big(3 << 20, 'y');
  std::string bytes = first + "\r\n" + big + "\r\nz";
  EXPECT_EQ(ReadAll(dir.Write("in.txt", bytes)),
            (std::vector<std::string>{first, big, "z"}));
}

// CountLines and SkipLines pass over whole blocks; they must agree with
// ReadLine line for line, across block boundaries (CR LF pairs and lines
// longer than a block included) and from any place in the file.
TEST(LineFiles, CountAndSkipAgreeWithReadLine) {
  TempDir dir;
  std::mt19937 rng(1222);
  const std::vector<std::string> pieces = {"a",    "bc",   "\r",   "\n",
                                           "\r\n", "\r\n", "\xff", "tagline"};
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    const std::size_t count = round % 6 == 0 ? 200000 : pick(60);
    for (std::size_t k = 0; k < count; ++k)
      bytes += pieces[pick(pieces.size())];
    if (round % 10 == 3)
      bytes.insert(bytes.size() / 2, std::string(300000, 'L'));
    if (round % 3 == 0) std::erase(bytes, '\r');
    const std::string path = dir.Write("in.txt", bytes);
    const std::vector<std::string> lines = ReadAll(path);
    const auto total = static_cast<std::int64_t>(lines.size());

    for (std::int64_t before : {std::int64_t{0}, total / 3}) {
      FileTable files;
      files.OpenInput(path, 1);
      for (std::int64_t k = 0; k < before; ++k) files.ReadLine(1);
      std::string last = "unchanged";
      EXPECT_EQ(files.CountLines(1, last), total - before) << round;
      EXPECT_EQ(last, before < total ? lines.back() : "unchanged") << round;
    }
    for (std::int64_t wanted :
         {std::int64_t{0}, std::int64_t{1}, total / 2, total, total + 3}) {
      FileTable files;
      files.OpenInput(path, 1);
      std::string last = "unchanged";
      const std::int64_t got = std::min(wanted, total);
      EXPECT_EQ(files.SkipLines(1, wanted, last), got) << round;
      EXPECT_EQ(last, got > 0 ? lines[got - 1] : "unchanged") << round;
      // Reading goes on with the next line.
      if (got < total) {
        EXPECT_EQ(files.ReadLine(1), lines[got]) << round;
      } else {
        EXPECT_TRUE(files.AtEnd(1)) << round;
      }
    }
  }
}

// SkipLines with the index CountLines made goes straight to the run of
// lines that holds the line wanted: it must read what reading from the
// start reads, for every line of a file of many runs; and a file changed
// since the count (its size or its times) is read from its start.
TEST(LineFiles, SkipLinesFromTheIndexAgreesWithReadingFromTheStart) {
  TempDir dir;
  std::mt19937 rng(1223);
  const std::vector<std::string> pieces = {"a",    "bc", "\r",      "\n",
                                           "\r\n", "é",  "tagline", ""};
  std::string bytes;
  while (bytes.size() < 3 * 300000) {
    bytes += pieces[std::uniform_int_distribution<std::size_t>(
        0, pieces.size() - 1)(rng)];
  }
  bytes.insert(bytes.size() / 2, std::string(400000, 'L'));  // a long line
  const std::string path = dir.Write("in.txt", bytes);
  const std::vector<std::string> lines = ReadAll(path);
  const auto total = static_cast<std::int64_t>(lines.size());

  LineIndex index;
  {
    FileTable files;
    files.OpenInput(path, 1);
    std::string last;
    ASSERT_EQ(files.CountLines(1, last, &index), total);
  }
  ASSERT_GT(index.marks.size(), 2u);
  std::vector<std::int64_t> wanted = {0, 1, total / 2, total, total + 3};
  for (const LineIndex::Mark& mark : index.marks) {
    for (std::int64_t near : {mark.lines_before, mark.lines_before + 1}) {
      wanted.push_back(near);
    }
  }
  for (std::int64_t count : wanted) {
    FileTable files;
    files.OpenInput(path, 1);
    std::string last = "unchanged";
    const std::int64_t got = std::min(count, total);
    EXPECT_EQ(files.SkipLines(1, count, last, &index), got) << count;
    EXPECT_EQ(last, got > 0 ? lines[got - 1] : "unchanged") << count;
    if (got < total) {
      EXPECT_EQ(files.ReadLine(1), lines[got]) << count;
    }
  }

  // Changed: the same lines behind a new first line. Line 1000 is what
  // line 999 was; an index taken as it is would read the old place.
  dir.Write("in.txt", "new first\r\n" + bytes);
  const std::int64_t count = total / 2;
  FileTable files;
  files.OpenInput(path, 1);
  std::string last;
  EXPECT_EQ(files.SkipLines(1, count, last, &index), count);
  EXPECT_EQ(last, lines[count - 2]);
}

// A CR far into a file changes nothing about the lines before it: each
// line end is decided where it stands.
TEST(LineFiles, CrFarIntoALfFileEndsOnlyItsOwnLine) {
  TempDir dir;
  const std::string far(3 << 20, 'q');
  std::string bytes = "a\nb\n" + far + "\rc\n";
  EXPECT_EQ(ReadAll(dir.Write("in.txt", bytes)),
            (std::vector<std::string>{"a", "b", far, "c"}));
}

// Reads the file block by block, taking each long line the table offers
// and copying the others; `handed` counts the lines taken that are the
// very bytes the table read (handed over, not copied).
std::vector<std::string> ReadTakingLongLines(FileTable& files, int* handed) {
  std::vector<std::string> lines;
  while (!files.AtEnd(1)) {
    const LineBlock block = files.ReadBlock(1);
    if (block.one_long_line) {
      const std::string_view line = block.line();
      std::string taken = files.TakeLine(1, line);
      *handed += taken.data() == line.data() && taken == line;
      lines.push_back(std::move(taken));
      continue;
    }
    for (std::size_t at = 0; at < block.bytes.size();) {
      const std::size_t end = NextLineEnd(block.bytes, at);
      lines.emplace_back(block.bytes.substr(at, end - at));
      at = AfterLineEnd(block.bytes, end);
    }
  }
  return lines;
}

// A line longer than any buffer is read into storage of its own and
// handed over whole: by blocks, by ReadLine, and into CountLines' and
// SkipLines' last line, with every kind of line end on either side of it
// and long lines back to back.
TEST(LineFiles, LongLinesAreHandedOverNotCopied) {
  TempDir dir;
  const std::string a(3 << 20, 'a');
  const std::string b((5 << 20) + 7, 'b');
  struct Case {
    const char* name;
    std::string bytes;
    int long_lines;
  };
  const Case cases[] = {
      {"between short lines", "one\n" + a + "\ntwo\nthree\n", 1},
      {"back to back", a + "\r\n" + b + "\r" + a + "\n", 3},
      {"last, without a line end", "x\r\ny\r\n" + b, 1},
      {"alone, CR at the end", a + "\r", 1},
      {"empty lines after", "\n" + b + "\r\n\r\n\n", 1},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write("in.txt", c.bytes);
    const std::vector<std::string> expected = fuzz::ReferenceLines(c.bytes);

    FileTable files;
    files.OpenInput(path, 1);
    int handed = 0;
    EXPECT_EQ(ReadTakingLongLines(files, &handed), expected) << c.name;
    EXPECT_EQ(handed, c.long_lines) << c.name;
    files.CloseAll();

    files.OpenInput(path, 1);
    handed = 0;
    std::vector<std::string> lines;
    while (!files.AtEnd(1)) {
      const std::string_view line = files.ReadLine(1);
      std::string taken = files.TakeLine(1, line);
      handed += taken.size() > (1 << 20) && taken.data() == line.data();
      lines.push_back(std::move(taken));
    }
    EXPECT_EQ(lines, expected) << c.name;
    EXPECT_EQ(handed, c.long_lines) << c.name;
    files.CloseAll();

    files.OpenInput(path, 1);
    std::string last;
    EXPECT_EQ(files.CountLines(1, last),
              static_cast<std::int64_t>(expected.size()))
        << c.name;
    EXPECT_EQ(last, expected.back()) << c.name;
    files.CloseAll();
    for (std::size_t k = 1; k <= expected.size(); ++k) {
      files.OpenInput(path, 1);
      EXPECT_EQ(files.SkipLines(1, static_cast<std::int64_t>(k), last),
                static_cast<std::int64_t>(k));
      EXPECT_EQ(last, expected[k - 1]) << c.name << " line " << k;
      files.CloseAll();
    }
  }
}

// The storage of a long line is made to the measure the file gave when it
// was met; a line that grows past it while it is read (another program
// appending) is still read whole.
// A large file is read through views of 2 MiB steps with margins of
// 64 KiB (line_files.cc): line ends on either side of every edge of them,
// a CR LF split over each, a line longer than a margin across a step and
// one longer than a step must read as the rules say, line by line, block
// by block and counted.
TEST(LineFiles, ViewedFilesReadAsTheRulesSayAcrossEveryEdge) {
  TempDir dir;
  constexpr std::size_t kStep = 2 << 20;
  constexpr std::size_t kMargin = 64 << 10;
  struct Edge {
    std::size_t at;  // where a CR LF's LF stands, or a long line begins
    std::size_t long_line = 0;
  };
  const Edge edges[] = {{kStep - kMargin},
                        {kStep},
                        {kStep + kMargin},
                        {2 * kStep - kMargin + 1},
                        {2 * kStep - kMargin + 300, 3 * kMargin},
                        {3 * kStep + 7, kStep + kMargin}};
  std::string bytes;
  std::mt19937 rng(103);
  for (const Edge& edge : edges) {
    while (bytes.size() + 80 < edge.at) {
      bytes += std::string(std::uniform_int_distribution<int>(0, 70)(rng),
                           'a' + static_cast<char>(bytes.size() % 26));
      bytes += rng() % 2 ? "\r\n" : "\n";
    }
    bytes += std::string(edge.at - bytes.size() - 1, 'q');
    bytes += edge.long_line > 0 ? "\n" + std::string(edge.long_line, 'L') + "\r"
                                : "\r";
    bytes += "\nnext\r\n";
  }
  bytes += "last, unended";
  const std::string path = dir.Write("in.txt", bytes);
  const std::vector<std::string> lines = fuzz::ReferenceLines(bytes);
  EXPECT_EQ(ReadAll(path), lines);

  FileTable files;
  files.OpenInput(path, 1);
  std::string joined;
  while (!files.AtEnd(1)) joined += files.ReadBlock(1).bytes;
  EXPECT_EQ(joined, bytes);
  files.CloseAll();
  files.OpenInput(path, 1);
  std::string last;
  EXPECT_EQ(files.CountLines(1, last), static_cast<std::int64_t>(lines.size()));
  EXPECT_EQ(last, lines.back());
}

// Another program changes a large file while it is read (between two of
// its blocks, through the table's seam): lines added are read as read()
// would read them; a file cut short fails the reading with
// FileChangedError, after blocks that hold only the file's own bytes (the
// pages it lost would read as zeros), never with a SIGBUS.
TEST(LineFiles, AFileThatShrinksOrGrowsWhileViewedIsReadOrRefused) {
  TempDir dir;
  std::string bytes;
  for (int k = 0; bytes.size() < (6u << 20); ++k) {
    bytes += "tagline " + std::to_string(k) + "\r\n";
  }
  struct Change {
    const char* name;
    int at_block;         // after which block read
    std::int64_t cut_to;  // -1: lines appended instead
  };
  const Change changes[] = {{"cut to nothing at once", 1, 0},
                            {"cut into the next step", 3, (2 << 20) + 17},
                            {"cut near the end", 20, (6 << 20) - 4096},
                            {"grown early", 2, -1},
                            {"grown after the last view", 24, -1}};
  const std::string added = "added 1\r\nadded 2\r\n";
  for (const Change& change : changes) {
    const std::string path = dir.Write("in.txt", bytes);
    FileTable files;
    int blocks = 0;
    files.SetBetweenBlocks([&] {
      if (++blocks != change.at_block) return;
      if (change.cut_to >= 0) {
        ASSERT_EQ(::truncate(path.c_str(), change.cut_to), 0);
        return;
      }
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::write(fd, added.data(), added.size()),
                static_cast<ssize_t>(added.size()));
      ::close(fd);
    });
    files.OpenInput(path, 1);
    std::string joined;
    bool refused = false;
    try {
      while (!files.AtEnd(1)) joined += files.ReadBlock(1).bytes;
      files.CloseAll();
    } catch (const FileChangedError& error) {
      refused = true;
      EXPECT_EQ(error.path(), path) << change.name;
    }
    if (change.cut_to >= 0) {
      EXPECT_TRUE(refused) << change.name;
      // What was handed out before the refusal is the file's, up to where
      // the blocks noticed.
      const std::size_t good = joined.find('\0');
      EXPECT_EQ(joined.substr(0, good),
                bytes.substr(0, std::min(good, joined.size())))
          << change.name;
    } else {
      EXPECT_FALSE(refused) << change.name;
      EXPECT_EQ(joined, bytes + added) << change.name;
    }
  }
}

TEST(LineFiles, ALongLineThatGrowsWhileReadIsReadWhole) {
  TempDir dir;
  const std::string path =
      dir.Write("in.txt", "a\n" + std::string(3 << 20, 'x'));
  constexpr int kAppends = 10;
  constexpr std::size_t kPiece = 1 << 18;
  int calls = 0;
  FileTable files;
  files.SetBetweenBlocks([&] {
    if (++calls > kAppends) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string piece(kPiece, 'x');
    EXPECT_EQ(::write(fd, piece.data(), piece.size()),
              static_cast<ssize_t>(piece.size()));
    ::close(fd);
  });
  files.OpenInput(path, 1);
  int handed = 0;
  EXPECT_EQ(ReadTakingLongLines(files, &handed),
            (std::vector<std::string>{
                "a", std::string((3 << 20) + kAppends * kPiece, 'x')}));
  EXPECT_EQ(handed, 1);
}

#if !defined(NIMBREL_TEST_ASAN)
// The window's Random counts the lines and then reads to the one drawn,
// each keeping the last line read: a long line must be held once, in a
// child whose address space has room for it once and a little more.
TEST(LineFiles, CountAndSkipHoldALongLineOnce) {
  TempDir dir;
  constexpr std::int64_t kLine = 200'000'000;
  const std::string path = dir.File("long.txt");
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kLine), 0);  // sparse: NUL bytes, no disk
    ASSERT_EQ(::pwrite(fd, "\n", 1, kLine), 1);
    ::close(fd);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What this process maps already, and room for the line and a half.
    std::ifstream status("/proc/self/status");
    std::int64_t mapped_kb = 0;
    for (std::string word; status >> word;) {
      if (word == "VmSize:") status >> mapped_kb;
    }
    const rlim_t room = static_cast<rlim_t>(mapped_kb * 1024 + kLine * 3 / 2);
    const rlimit limit{room, room};
    if (mapped_kb == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    try {
      FileTable files;
      files.OpenInput(path, 1);
      std::string last;
      if (files.CountLines(1, last) != 1 || last.size() != kLine) ::_exit(2);
      files.CloseAll();
      files.OpenInput(path, 1);
      if (files.SkipLines(1, 1, last) != 1 || last.size() != kLine) ::_exit(2);
    } catch (const std::bad_alloc&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: out of memory, 2: wrong line";
}
#endif

TEST(LineFiles, RoundTripsBytesExactlyWithCrLf) {
  TempDir dir;
  std::string in = dir.Write("in.txt", "\xc3\xa9t\xe9\0x\r\nlast"s);
  std::string out = dir.File("out.txt");
  {
    FileTable files;
    files.OpenInput(in, 1);
    files.OpenOutput(out, 2);
    while (!files.AtEnd(1)) files.WriteLine(2, files.ReadLine(1));
    files.WriteText(2, "tail");
    files.CloseAll();
    EXPECT_EQ(files.OpenCount(), 0);
  }
  EXPECT_EQ(ReadBytes(out), "\xc3\xa9t\xe9\0x\r\nlast\r\ntail"s);
}

TEST(LineFiles, EmptyFileIsAtEndWithSizeZero) {
  TempDir dir;
  FileTable files;
  files.OpenInput(dir.Write("e.txt", ""), 1);
  EXPECT_TRUE(files.AtEnd(1));
  EXPECT_EQ(files.FileSize(1), 0);
  try {
    files.ReadLine(1);
    FAIL() << "read past the end";
  } catch (const FileError& e) {
    EXPECT_EQ(e.number(), kInputPastEnd);
  }
}

TEST(LineFiles, OpenOutputEmptiesAtOnce) {
  TempDir dir;
  std::string path = dir.Write("o.txt", "old content");
  FileTable files;
  files.OpenOutput(path, 2);
  EXPECT_EQ(ReadBytes(path), "");
}

TEST(LineFiles, ReplacementTouchesTargetOnlyWhenClosed) {
  TempDir dir;
  std::string path = dir.Write("t.txt", "old\r\n");
  ::chmod(path.c_str(), 0640);
  {
    FileTable files;
    files.OpenReplacement(path, 1);
    files.WriteLine(1, "new");
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    files.CloseAll();
  }
  EXPECT_EQ(ReadBytes(path), "new\r\n");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  {
    FileTable files;
    files.OpenReplacement(path, 1);
    files.WriteLine(1, "abandoned");
  }  // destroyed without a normal close
  EXPECT_EQ(ReadBytes(path), "new\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "the temporary file was left behind";
}

TEST(LineFiles, ReplacementRefusesAReadOnlyFile) {
  // Root may write any file: as root, the user's side runs as nobody, in a
  // folder and on a file of its own.
  TempDir dir(FolderEveryoneReaches());
  std::string path = dir.Write("ro.txt", "keep");
  ::chmod(path.c_str(), 0444);
  ASSERT_TRUE(GiveToUnprivileged(dir.path()) && GiveToUnprivileged(path));
  std::string skip;
  ExpectUnprivileged(
      [&] {
        FileTable files;
        try {
          files.OpenReplacement(path, 1);
          FAIL() << "replaced a read-only file";
        } catch (const FileError& e) {
          EXPECT_EQ(e.number(), kPermissionDenied);
        }
      },
      &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(ReadBytes(path), "keep");
}

TEST(LineFiles, ReplacementThroughALinkReplacesTheFileItPointsAt) {
  TempDir dir;
  std::string real = dir.Write("real.txt", "old");
  std::string link = dir.File("link.txt");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  FileTable files;
  files.OpenReplacement(link, 1);
  files.WriteLine(1, "new");
  files.CloseAll();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "new\r\n");
}

int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& e) {
    EXPECT_FALSE(e.reason().empty());
    return e.number();
  }
  return 0;
}

TEST(LineFiles, ErrorNumbers) {
  TempDir dir;
  std::string folder = dir.File("sub");
  std::filesystem::create_directory(folder);
  FileTable files;
  EXPECT_EQ(ErrorOf([&] { files.OpenInput(dir.File("missing.txt"), 1); }),
            kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenInput(dir.File("no/such.txt"), 1); }),
            kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenInput(folder, 1); }), kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenProbe(folder, 2); }), kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenProbe(dir.File("gone"), 2); }),
            kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenProbe("", 2); }), kBadFileName);
  EXPECT_EQ(ErrorOf([&] { files.OpenOutput(folder, 2); }), kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenOutput(dir.File("no/x.txt"), 2); }),
            kPathNotFound);
  EXPECT_EQ(
      ErrorOf([&] { files.OpenOutput(dir.File(std::string(300, 'n')), 2); }),
      kBadFileName);
  EXPECT_EQ(ErrorOf([&] { files.OpenInput(dir.Write("a", "x"), 3); }),
            kBadFileName);
  EXPECT_EQ(ErrorOf([&] { DeleteFile(dir.File("missing.txt")); }),
            kFileNotFound);
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST(LineFiles, FifoInputFailsWithoutHanging) {
  TempDir dir;
  std::string fifo = dir.File("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FileTable files;
  EXPECT_FALSE(FileExists(fifo));
  EXPECT_EQ(ErrorOf([&] { files.OpenInput(fifo, 1); }), kPathFileAccess);
}

TEST(LineFiles, DeviceOutputIsRefused) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FileTable files;
  EXPECT_EQ(ErrorOf([&] { files.OpenOutput("/dev/full", 2); }),
            kPathFileAccess);
  EXPECT_EQ(files.OpenCount(), 0);
}

class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = testing::MountTmpfs(dir_.str(), "size=64k");
    if (!reason.empty()) GTEST_SKIP() << reason;
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.str().c_str(), MNT_DETACH);
  }
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(SmallDisk, WritingPastTheEndOfTheDiskRaises61) {
  FileTable files;
  std::string line(1000, 'x');
  int number = ErrorOf([&] {
    files.OpenOutput(dir_.File("big.txt"), 2);
    for (int i = 0; i < 200; ++i) files.WriteLine(2, line);
    files.CloseAll();
  });
  EXPECT_EQ(number, kDiskFull);
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(SmallDisk, FailedReplacementLeavesTheOldFile) {
  std::string path = dir_.Write("keep.txt", "precious\r\n");
  FileTable files;
  std::string line(1000, 'x');
  try {
    files.OpenReplacement(path, 1);
    for (int i = 0; i < 200; ++i) files.WriteLine(1, line);
    files.CloseAll();
    FAIL() << "a full disk went unnoticed";
  } catch (const FileError& e) {
    EXPECT_EQ(e.number(), kDiskFull);
    EXPECT_EQ(e.path(), path) << "the error must name the user's file";
  }
  EXPECT_EQ(ReadBytes(path), "precious\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(FileExistsAndSameFile, RegularFilesDotFilesIncluded) {
  TempDir dir;
  std::string file = dir.Write("a.txt", "x");
  dir.Write(".hidden", "x");
  std::filesystem::create_directory(dir.File("folder"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(dir.File(".hidden")));
  EXPECT_FALSE(FileExists(dir.File("folder")));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_FALSE(FileExists(dir.str() + "/"));
  EXPECT_FALSE(FileExists(""));

  std::string link = dir.File("link.txt");
  std::string hard = dir.File("hard.txt");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0);
  EXPECT_TRUE(SameFile(file, link));
  EXPECT_TRUE(SameFile(file, hard));
  EXPECT_TRUE(SameFile(file, dir.str() + "/./a.txt"));
  EXPECT_FALSE(SameFile(file, dir.Write("b.txt", "x")));
  EXPECT_FALSE(SameFile(file, dir.File("missing")));

  DeleteFile(hard);
  EXPECT_FALSE(std::filesystem::exists(hard));
}

}  // namespace
}  // namespace nimbrel
