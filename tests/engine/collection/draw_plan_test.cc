// SPDX-License-Identifier: GPL-3.0-or-later
// fortune's shares, lengths and naming, through the draw command with a
// seeded generator as its random source.
#include "engine/collection/draw_plan.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/collection/default_collection.h"
#include "engine/collection/draw_command.h"
#include "engine/messages/message_table.h"
#include "gtest/gtest.h"
#include "tests/support/fakes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using testing::ScriptedDialogs;
using testing::TempDir;

// A reproducible stream of uniform numbers: every run draws the same.
class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  void SeedRandom(float) override {}
  double NextRandom() override { return uniform_(engine_); }
  float SecondsSinceMidnight() override { return 0; }

 private:
  std::mt19937_64 engine_;
  std::uniform_real_distribution<double> uniform_;
};

// A draw's outcome and what it wrote, its messages left unanswered.
struct Drawn {
  Outcome outcome;
  std::string out;
};

Drawn Draw(const DrawRequest& request, RandomSource& random) {
  class Output : public CollectionFront {
   public:
    std::string out;
    void NameInput(const std::string&, const std::string&) override {}
    bool WriteOut(std::string_view bytes) override {
      out += bytes;
      return true;
    }
  };
  ScriptedDialogs dialogs;
  Output front;
  CollectionEnv env{dialogs, front};
  const Outcome outcome = DrawTaglines(request, env, random);
  return {outcome, front.out};
}

// `count` taglines "NAME1".."NAMEcount", one a line.
std::string Lines(const std::string& name, int count) {
  std::string lines;
  for (int k = 1; k <= count; ++k) lines += name + std::to_string(k) + "\n";
  return lines;
}

// Pearson's statistic of the counts against the expected shares (in
// percent), over the cells expected to be drawn at all.
double ChiSquare(const std::vector<int>& counts,
                 const std::vector<double>& percents, int draws) {
  double chi = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const double expected = draws * percents[k] / 100;
    if (expected == 0) {
      EXPECT_EQ(counts[k], 0) << "cell " << k;
      continue;
    }
    chi += (counts[k] - expected) * (counts[k] - expected) / expected;
  }
  return chi;
}

// Draws `draws` single taglines, counting which FILE each came from by the
// first letter of its text, and checks the counts against `percents` by
// a chi-square test (at p = 0.001 for 1 to 3 degrees of freedom).
void ExpectShares(const std::vector<std::string>& files,
                  const DrawRequest& shape, const std::vector<double>& percents,
                  const std::string& label) {
  constexpr int kDraws = 4000;
  constexpr double kCritical[] = {0, 10.83, 13.82, 16.27};
  SeededRandom random(2027);
  std::vector<int> counts(files.size(), 0);
  for (int n = 0; n < kDraws; ++n) {
    DrawRequest request = shape;
    request.files = files;
    const Drawn drawn = Draw(request, random);
    ASSERT_EQ(drawn.outcome, Outcome::kDone) << label;
    ASSERT_FALSE(drawn.out.empty()) << label;
    const std::size_t file = static_cast<std::size_t>(drawn.out[0] - 'a');
    ASSERT_LT(file, files.size()) << label << ": " << drawn.out;
    ++counts[file];
  }
  std::size_t cells = 0;
  for (double percent : percents) cells += percent > 0;
  const double chi = ChiSquare(counts, percents, kDraws);
  EXPECT_LT(chi, kCritical[cells - 1]) << label;
}

TEST(SharedDraw, ChancesAreFortunesWithAndWithoutPercentages) {
  TempDir dir;
  // 1, 3 and 6 taglines; the letters name the files.
  const std::vector<std::string> three = {dir.Write("a", Lines("a", 1)),
                                          dir.Write("b", Lines("b", 3)),
                                          dir.Write("c", Lines("c", 6))};
  struct Case {
    std::string label;
    std::vector<std::string> files;
    std::vector<std::optional<double>> percents;
    bool equal;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"90% a, 10% b", {three[0], three[1]}, {90.0, 10.0}, false, {90, 10}},
      {"by taglines", three, {}, false, {10, 30, 60}},
      {"-e", three, {}, true, {100.0 / 3, 100.0 / 3, 100.0 / 3}},
      {"20% a, 30% b, 50% c", three, {20.0, 30.0, 50.0}, false, {20, 30, 50}},
      // fortune-mod 3.26 lost the rest's shares with a third FILE: the
      // two without a percentage share the 50% by their taglines.
      {"50% a, b, c", three, {50.0, {}, {}}, false, {50, 50.0 / 3, 100.0 / 3}},
      {"-e 50% a, b, c", three, {50.0, {}, {}}, true, {50, 25, 25}},
      {"10% c, a, b",
       {three[2], three[0], three[1]},
       {10.0, {}, {}},
       false,
       {10, 22.5, 67.5}},
  };
  for (const Case& c : cases) {
    DrawRequest shape;
    shape.percents = c.percents;
    shape.equal = c.equal;
    // The file's letter is the first byte drawn: order the expectation by
    // letter too.
    std::vector<std::string> files = c.files;
    std::vector<double> by_letter(files.size(), 0);
    for (std::size_t k = 0; k < files.size(); ++k) {
      by_letter[static_cast<std::size_t>(files[k].back() - 'a')] =
          c.expected[k];
    }
    ExpectShares(files, shape, by_letter, c.label);
  }
}

// Percentages are decimals as the user typed them: their sum is judged as
// written, not as binary fractions add up, and a lone 0% leaves all.
TEST(SharedDraw, PercentagesAreJudgedAsWritten) {
  const std::optional<double> rest;
  struct Case {
    std::vector<std::optional<double>> given;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{33.4, 33.3, 33.3}, ""},
      {{0.7, 99.3}, ""},
      {{33.4, 33.3, 33.3, rest}, PhraseText(PhraseId::kPercentagesLeaveNone)},
      {{60.1, 40.0}, PhraseText(PhraseId::kPercentagesOver, {"100.1"})},
      {{0.0}, PhraseText(PhraseId::kPercentagesLeaveRest, {"100"})},
      {{0.0, 0.0}, PhraseText(PhraseId::kPercentagesLeaveRest, {"100"})},
      {{0.0, rest}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentagesProblem(c.given), c.problem)
        << ::testing::PrintToString(c.given);
  }
  // What the percentages take leaves no sliver for the rest.
  std::vector<SharedFile> files(4);
  files[0] = {"a", 33.4, false, {"a"}, {1}};
  files[1] = {"b", 33.3, false, {"b"}, {1}};
  files[2] = {"c", 33.3, false, {"c"}, {1}};
  files[3] = {"d", std::nullopt, false, {"d"}, {1}};
  EXPECT_EQ(ShareChances(files, false)[3][0], 0);
}

TEST(SharedDraw, ChancesAreSharedInsideAFolderAndListed) {
  std::vector<SharedFile> files(3);
  files[0] = {"work", 50.0, false, {"work"}, {2}};
  files[1] = {"fun", std::nullopt, false, {"fun"}, {1}};
  files[2] = {"d", std::nullopt, true, {"fun", "work"}, {1, 2}};
  // fortune -f 50% work fun d: the rest by taglines, absolute inside d.
  EXPECT_EQ(ChancesListing(files, ShareChances(files, false), "\n"),
            "50.00% work\n"
            "12.50% fun\n"
            "37.50% d\n"
            "    12.50% fun\n"
            "    25.00% work\n");
  // -e: alike, FILE by FILE and inside the folder.
  EXPECT_EQ(ChancesListing(files, ShareChances(files, true), "\r\n"),
            "50.00% work\r\n"
            "25.00% fun\r\n"
            "25.00% d\r\n"
            "    12.50% fun\r\n"
            "    12.50% work\r\n");
  // A FILE of no taglines gets no share of the rest.
  files[1].taglines = {0};
  const auto chances = ShareChances(files, false);
  EXPECT_EQ(chances[1][0], 0);
  EXPECT_NEAR(chances[2][0] + chances[2][1], 50, 1e-9);
}

TEST(SharedDraw, LengthsAreCharactersWithEachLineEnd) {
  TempDir dir;
  // 159 characters and its line end are 160: short. "é" is one character
  // of two bytes.
  const std::string short_line(159, 's');
  std::string wide_short;
  for (int k = 0; k < 159; ++k) wide_short += "\xC3\xA9";
  const std::string long_line(160, 'l');
  // An entry's lines each count their end: 79 + 1 + 79 + 1 = 160.
  const std::string entry = std::string(79, 'e') + "\n" + std::string(79, 'e');
  const std::string lines = dir.Write(
      "lines.txt", short_line + "\n" + wide_short + "\n" + long_line + "\n");
  const std::string database = dir.Write(
      "db", entry + "\n%\n" + long_line + "\n%\n" + short_line + "\n");
  struct Case {
    std::string file;
    bool fortune;
    std::size_t max_length;
    std::size_t min_length;
    std::vector<std::string> expected;  // sorted
  };
  const Case cases[] = {
      {lines, false, 160, 0, {short_line, wide_short}},
      {lines, false, 0, 161, {long_line}},
      {lines, false, 159, 0, {}},
      {database, true, 160, 0, {entry, short_line}},
      {database, true, 0, 161, {long_line}},
      // The largest lengths a user can give: every tagline is shorter.
      {lines, false, SIZE_MAX, 0, {long_line, short_line, wide_short}},
      {lines, false, 0, SIZE_MAX, {}},
      {database, true, SIZE_MAX, 0, {entry, long_line, short_line}},
      {database, true, 0, SIZE_MAX, {}},
  };
  for (const Case& c : cases) {
    DrawRequest request;
    request.files = {c.file};
    request.fortune = c.fortune;
    request.count = 10;
    request.max_length = c.max_length;
    request.min_length = c.min_length;
    SeededRandom random(5);
    const Drawn drawn = Draw(request, random);
    std::vector<std::string> got;
    std::string_view out = drawn.out;
    const std::string_view cut = c.fortune ? "\n%\n" : "\n";
    while (!out.empty()) {
      std::size_t end = out.find(cut);
      if (end == out.npos) end = out.size() - 1;  // the last line's end
      got.emplace_back(out.substr(0, end));
      out.remove_prefix(std::min(out.size(), end + cut.size()));
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected)
        << c.file << " " << c.max_length << " " << c.min_length;
    EXPECT_EQ(drawn.outcome,
              c.expected.empty() ? Outcome::kNone : Outcome::kDone);
  }
}

// -n draws different taglines when the FILEs share their chances too: a
// text that stands in two FILEs, or a FILE given twice, is one.
TEST(SharedDraw, ACountGivesDifferentTextsAcrossFiles) {
  TempDir dir;
  const std::string two = dir.Write("two", "x\ny\n");
  const std::string one = dir.Write("one", "x\n");
  struct Case {
    std::vector<std::string> files;
    std::vector<std::optional<double>> percents;
    bool equal;
  };
  const Case cases[] = {
      {{two, one}, {50.0, 50.0}, false},
      {{two, one}, {}, true},
      {{two, two}, {}, true},
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed = 1; seed <= 64; ++seed) {
      DrawRequest request;
      request.files = c.files;
      request.percents = c.percents;
      request.equal = c.equal;
      request.count = 2;
      SeededRandom random(seed);
      const Drawn drawn = Draw(request, random);
      ASSERT_TRUE(drawn.out == "x\ny\n" || drawn.out == "y\nx\n")
          << ::testing::PrintToString(c.files) << " seed " << seed << ": "
          << drawn.out;
    }
  }
}

TEST(SharedDraw, NamesTheSourceAndSignsAsAsked) {
  TempDir dir;
  const std::string file = dir.Write("tags.txt", "one\r\n");
  SeededRandom random(1);
  DrawRequest request;
  request.files = {file};
  request.name_source = true;
  request.signature = true;
  const Drawn drawn = Draw(request, random);
  EXPECT_EQ(drawn.outcome, Outcome::kDone);
  EXPECT_EQ(drawn.out, "-- \r\n(" + file + ")\r\n%\r\none\r\n");
}

// One rotation over all the FILEs whatever their shares: a FILE whose
// taglines were all drawn waits until every other's were too.
TEST(SharedDraw, ARotationGoesThroughEveryFileOnce) {
  TempDir dir;
  const ScopedEnv state("XDG_STATE_HOME", dir.File("state"));
  const std::vector<std::string> files = {dir.Write("a", Lines("a", 1)),
                                          dir.Write("b", Lines("b", 3))};
  SeededRandom random(11);
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::set<std::string> seen;
    for (int n = 0; n < 4; ++n) {
      DrawRequest request;
      request.files = files;
      request.equal = true;
      request.no_repeat = true;
      const Drawn drawn = Draw(request, random);
      EXPECT_EQ(drawn.outcome, Outcome::kDone);
      EXPECT_TRUE(seen.insert(drawn.out).second)
          << drawn.out << " again in cycle " << cycle;
    }
  }
}

TEST(DefaultCollection, TaglinesFilesElseTheSystemsDatabases) {
  TempDir dir;
  const std::string folder = dir.File("nimbrel");
  const std::string fortunes = dir.File("fortunes");
  std::filesystem::create_directory(fortunes);
  dir.Write("fortunes/zen", "a\n%\n");
  dir.Write("fortunes/zen.dat", "");
  // No folder: the first system folder holding a database.
  DefaultDraw draw = DefaultDrawFiles(folder, {dir.File("none"), fortunes});
  EXPECT_EQ(draw.files, std::vector<std::string>{fortunes});
  EXPECT_TRUE(draw.fortune);
  // Its *.txt files, by name; other files and dot-files are no taglines.
  std::filesystem::create_directory(folder);
  dir.Write("nimbrel/work.txt", "w\n");
  dir.Write("nimbrel/fun.txt", "f\n");
  dir.Write("nimbrel/.hidden.txt", "h\n");
  dir.Write("nimbrel/notes", "n\n");
  draw = DefaultDrawFiles(folder, {fortunes});
  EXPECT_EQ(draw.files, (std::vector<std::string>{folder + "/fun.txt",
                                                  folder + "/work.txt"}));
  EXPECT_FALSE(draw.fortune);
  // Databases asked for: never the line files read as databases; the
  // folder's own databases, else the system's.
  draw = DefaultDrawFiles(folder, {fortunes}, true);
  EXPECT_EQ(draw.files, std::vector<std::string>{fortunes});
  dir.Write("nimbrel/mine", "m\n%\n");
  dir.Write("nimbrel/mine.dat", "");
  draw = DefaultDrawFiles(folder, {fortunes}, true);
  EXPECT_EQ(draw.files, std::vector<std::string>{folder});
  EXPECT_TRUE(draw.fortune);
}

}  // namespace
}  // namespace nimbrel
