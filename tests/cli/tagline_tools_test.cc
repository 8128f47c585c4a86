// SPDX-License-Identifier: GPL-3.0-or-later
// nimbrel-cli's draws with a choice, its rotation, dups and add, as a user
// runs them: the real binary on real files.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/generate.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/strfile.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

ProcessResult Cli(const std::vector<std::string>& args,
                  const ProcessOptions& options = {}) {
  ProcessResult result = RunProcess(CliPath(), args, options);
  EXPECT_FALSE(result.timed_out) << "nimbrel-cli did not finish";
  return result;
}

// The lines of an output, each ended by LF or (a CR LF file's) CR LF.
Lines Split(const std::string& out) {
  Lines lines;
  std::size_t from = 0;
  for (std::size_t end; (end = out.find('\n', from)) != std::string::npos;
       from = end + 1) {
    const bool cr = end > from && out[end - 1] == '\r';
    lines.push_back(out.substr(from, end - from - (cr ? 1 : 0)));
  }
  EXPECT_EQ(from, out.size()) << "the output's last line has no LF";
  return lines;
}

Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Each test keeps its rotations in a state folder of its own.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("XDG_STATE_HOME")) old_state_ = old;
    setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
  }
  void TearDown() override {
    if (old_state_) {
      setenv("XDG_STATE_HOME", old_state_->c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
  }
  std::string StateFolder() const { return dir.File("state/nimbrel"); }
  std::vector<std::filesystem::path> StateFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& item :
         std::filesystem::directory_iterator(StateFolder())) {
      files.push_back(item.path());
    }
    return files;
  }

  TempDir dir;

 private:
  std::optional<std::string> old_state_;
};

// --- random with a choice --------------------------------------------------

const Lines kTaglines = {
    "The cat sat on the mat.",
    "CATS RULE",
    "Dogs drool.",
    "\xce\x97 \xce\xb3\xce\xac\xcf\x84\xce\xb1 \xce\xba\xce\xbf\xce\xb9\xce"
    "\xbc\xce\xac\xcf\x84\xce\xb1\xce\xb9",  // Η γάτα κοιμάται
    "\xce\x93\xce\x86\xce\xa4\xce\x91!",     // ΓΆΤΑ!
    "\xe7\x8c\xab cat \xe7\x8c\xab",         // 猫 cat 猫: 9 columns
    "\xe2\x84\xaa-9 unit",                   // Kelvin sign
    "Cafe\xcc\x81 au lait",                  // combining acute: 12 columns
};

TEST_F(ToolsTest, EachChoiceDrawsFromTheTaglinesItNames) {
  const std::string file = dir.Write(
      "tags.txt",
      "The cat sat on the mat.\r\nCATS RULE\r\n\r\nDogs drool.\r\n" +
          kTaglines[3] + "\r\n" + kTaglines[4] + "\r\n" + kTaglines[5] +
          "\r\n" + kTaglines[6] + "\r\n" + kTaglines[7]);
  struct Case {
    std::vector<std::string> options;
    Lines chosen;  // every tagline the choice takes
  };
  const Lines& t = kTaglines;
  const Case cases[] = {
      {{}, t},
      {{"--match", "cat"}, {t[0], t[1], t[5]}},
      {{"--match", "\xce\x93\xce\xac\xcf\x84\xce\xb1"}, {t[3], t[4]}},
      {{"--match", "k-9"}, {t[6]}},
      {{"--match", "caf\xc3\xa9"}, {}},  // precomposed é is another text
      {{"--max-width", "9"}, {t[1], t[4], t[5], t[6]}},
      {{"--max-width", "12"}, {t[1], t[2], t[4], t[5], t[6], t[7]}},
      {{"--match", "cat", "--max-width", "9"}, {t[1], t[5]}},
      {{"--max-width=11", "--match=AT"}, {t[1], t[5]}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"random", "-n", "100"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file);
    ProcessResult run = Cli(args);
    const std::string named = ::testing::PrintToString(c.options);
    if (c.chosen.empty()) {
      EXPECT_EQ(run.exit_status, 1) << named;
      EXPECT_EQ(run.out, "") << named;
      EXPECT_THAT(run.err, HasSubstr(": No tagline holding")) << named;
      continue;
    }
    EXPECT_EQ(run.exit_status, 0) << named << run.err;
    EXPECT_EQ(run.err, "") << named;
    EXPECT_EQ(Sorted(Split(run.out)), Sorted(c.chosen)) << named;
  }
}

TEST_F(ToolsTest, CountGivesDifferentTaglinesEverySetAlike) {
  const std::string file = dir.Write("tags.txt", "a\nb\n\nc\nd\n");
  std::map<std::string, int> sets;
  const int kRuns = 600;
  for (int k = 0; k < kRuns; ++k) {
    ProcessResult run = Cli({"random", "-n", "2", file});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    Lines drawn = Sorted(Split(run.out));
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_NE(drawn[0], drawn[1]);
    ++sets[drawn[0] + drawn[1]];
  }
  // Six sets of two out of four, each with chance 1/6: chi-square with 5
  // degrees of freedom, which exceeds 35.5 by chance about once in 850,000
  // runs; a draw that gives one set twice as often as another goes far
  // past it.
  ASSERT_EQ(sets.size(), 6u);
  double chi_square = 0;
  for (const auto& [set, count] : sets) {
    const double d = count - kRuns / 6.0;
    chi_square += d * d / (kRuns / 6.0);
  }
  EXPECT_LT(chi_square, 35.5);
}

// dups takes its FILEs as grep does: one that cannot be read is named, the
// others are still compared, and the exit status is 2.
TEST_F(ToolsTest, DupsGoesOnPastAFileItCannotRead) {
  const std::string a = dir.Write("a.txt", "x\ny\n");
  const std::string b = dir.Write("b.txt", "y\n");
  const std::string none = dir.File("none.txt");
  ProcessResult run = Cli({"dups", a, none, b});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "2\ty\n\t" + a + ":2\n\t" + b + ":1\n");
  EXPECT_EQ(run.err, "nimbrel-cli: " + none + ": No such file or directory\n");
}

// "COUNT different taglines": a text that stands twice is drawn once, with
// or without a rotation.
TEST_F(ToolsTest, ACountGivesDifferentTexts) {
  const std::string file = dir.Write("tags.txt", "x\nx\ny\n");
  for (const char* rotation : {"", "--no-repeat"}) {
    for (int k = 0; k < 30; ++k) {
      std::vector<std::string> args = {"random", "-n", "2", file};
      if (*rotation) args.insert(args.begin() + 1, rotation);
      ProcessResult run = Cli(args);
      ASSERT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(run.out == "x\ny\n" || run.out == "y\nx\n")
          << rotation << " gave " << ::testing::PrintToString(run.out);
    }
  }
  // A pipe named by its path (/dev/stdin, a shell's <(...)) is read too.
  ProcessOptions piped;
  piped.input = Input::kPipe;
  piped.stdin_bytes = "x\nx\ny\n";
  ProcessResult run = Cli({"random", "-n", "2", "/dev/stdin"}, piped);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Sorted(Split(run.out)), Sorted({"x", "y"}));
}

// --max-width measures as a terminal draws: colour codes take no column,
// an emoji with its skin tone two.
TEST_F(ToolsTest, MaxWidthAsATerminalDraws) {
  const std::string red = "\x1b[31mred\x1b[0m";
  const std::string thumb = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
  const std::string file = dir.Write(
      "tags.txt", red + "\n" + thumb + thumb + "\n" + thumb + "x\nabcd\n");
  ProcessResult run = Cli({"random", "--max-width", "3", "-n", "10", file});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Sorted(Split(run.out)), Sorted({red, thumb + "x"}));
}

TEST_F(ToolsTest, BadChoicesAreUsageErrors) {
  const std::string file = dir.Write("tags.txt", "a\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"random", "-n", "0", file},
           {"random", "-n", "x", file},
           {"random", "-n"},
           {"random", "--match", "", file},
           {"random", "--max-width", file},
           {"random", "--no-repeat=1", file},
           {"random", "-R", file},
           {"dups", "-n", "2", file},
           {"random", "-s", "-l", file},
           {"random", "90%", file, "20%", file}}) {
    ProcessResult run = Cli(args);
    EXPECT_EQ(run.exit_status, 2) << ::testing::PrintToString(args);
    EXPECT_THAT(run.err, HasSubstr("Try 'nimbrel-cli --help'."));
  }
}

// --- the rotation ----------------------------------------------------------

TEST_F(ToolsTest, RotationGoesThroughEveryTaglineAcrossEdits) {
  const std::string file = dir.Write("tags.txt", "t1\nt2\nt3\nt4\nt5\nt6\n");
  std::set<std::string> drawn;
  for (int k = 0; k < 3; ++k) {
    ProcessResult run = Cli({"random", "--no-repeat", file});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(drawn.insert(Split(run.out).at(0)).second) << run.out;
  }
  // The state never holds a tagline's text.
  ASSERT_EQ(StateFiles().size(), 1u);
  const std::string state = ReadBytes(StateFiles()[0].string());
  for (const std::string& tagline : drawn) {
    EXPECT_EQ(state.find(tagline), std::string::npos);
  }
  // The file is edited: one drawn tagline and one not yet drawn go, two
  // come. Four are left to draw: the two old ones and the two new.
  const std::string gone_drawn = *drawn.begin();
  std::string text;
  std::set<std::string> left;
  for (const std::string& t : Lines{"t1", "t2", "t3", "t4", "t5", "t6"}) {
    if (t == gone_drawn) continue;
    if (!drawn.count(t) && left.empty()) {
      left.insert("removed");  // the first undrawn one goes
      continue;
    }
    text += t + "\n";
    if (!drawn.count(t)) left.insert(t);
  }
  left.erase("removed");
  text += "new1\nnew2\n";
  left.insert("new1");
  left.insert("new2");
  dir.Write("tags.txt", text);
  ProcessResult two = Cli({"random", "--no-repeat", "-n", "2", file});
  ProcessResult more = Cli({"random", "--no-repeat", "-n", "2", file});
  std::set<std::string> rest;
  for (const ProcessResult* run : {&two, &more}) {
    EXPECT_EQ(run->exit_status, 0) << run->err;
    for (const std::string& t : Split(run->out)) rest.insert(t);
  }
  EXPECT_EQ(rest, left);
  // Every tagline has come: the next call begins a new cycle, which may
  // draw any of them.
  ProcessResult next = Cli({"random", "--no-repeat", "-n", "5", file});
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_EQ(Split(next.out).size(), 5u);
}

TEST_F(ToolsTest, CallsAtTheSameTimeShareTheRotation) {
  std::string text;
  for (int k = 0; k < 24; ++k) text += "tagline " + std::to_string(k) + "\n";
  const std::string file = dir.Write("tags.txt", text);
  std::vector<std::string> drawn;
  for (int round = 0; round < 6; ++round) {
    ProcessResult runs[4];
    std::vector<std::thread> threads;
    for (ProcessResult& run : runs) {
      threads.emplace_back([&run, &file] {
        run = RunProcess(CliPath(), {"random", "--no-repeat", file});
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const ProcessResult& run : runs) {
      ASSERT_EQ(run.exit_status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      drawn.push_back(run.out);
    }
  }
  std::set<std::string> distinct(drawn.begin(), drawn.end());
  EXPECT_EQ(distinct.size(), 24u) << "a tagline came twice in one cycle";
}

TEST_F(ToolsTest, DamagedStateBeginsANewCycleWithAWarning) {
  const std::string file = dir.Write("tags.txt", "a\nb\nc\n");
  ASSERT_EQ(Cli({"random", "--no-repeat", file}).exit_status, 0);
  ASSERT_EQ(StateFiles().size(), 1u);
  const std::string state = StateFiles()[0].string();
  for (const std::string& damage :
       {std::string("garbage"), std::string(), std::string(64, '\xff')}) {
    std::ofstream(state, std::ios::binary | std::ios::trunc) << damage;
    ProcessResult run = Cli({"random", "--no-repeat", file});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "nimbrel-cli: " + state +
                           ": damaged rotation state; a new cycle begins\n");
    EXPECT_EQ(Split(run.out).size(), 1u);
    // The state written then is whole again.
    ProcessResult after = Cli({"random", "--no-repeat", file});
    EXPECT_EQ(after.err, "");
  }
  // A state that cannot be read at all: a folder in its place.
  std::filesystem::remove(state);
  std::filesystem::create_directory(state);
  ProcessResult run = Cli({"random", "--no-repeat", file});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Split(run.out).size(), 1u);
  EXPECT_THAT(run.err, HasSubstr("a new cycle begins"));
  EXPECT_THAT(run.err, HasSubstr("the rotation is not kept"));
}

// --- fortune databases -----------------------------------------------------

// The databases of Debian's package "fortunes", which the test command
// installs: its files with an index (.dat) beside them. Their folder may also
// hold other packages' (fortunes-zh's, in Chinese), which a machine may or
// may not have.
Lines FortunesPackageDatabases() {
  Lines databases;
  if (!std::filesystem::exists("/usr/bin/dpkg-query")) return databases;
  ProcessResult listing =
      RunProcess("/usr/bin/dpkg-query", {"--listfiles", "fortunes"});
  if (listing.exit_status != 0) return databases;
  for (const std::string& path : Split(listing.out)) {
    if (path.starts_with("/usr/share/games/fortunes/") &&
        std::filesystem::is_regular_file(path + ".dat")) {
      databases.push_back(path);
    }
  }
  return databases;
}

// Every entry of the `databases`, read here by splitting at the separator
// lines.
std::set<std::string> EntriesOf(const Lines& databases) {
  std::set<std::string> entries;
  for (const std::string& path : databases) {
    std::ifstream in(path);
    std::string line, entry;
    bool any = false;
    while (std::getline(in, line)) {
      if (line == "%") {
        if (!entry.empty()) entries.insert(entry);
        entry.clear();
        any = false;
        continue;
      }
      entry += (any ? "\n" : "") + line;
      any = true;
    }
    if (!entry.empty()) entries.insert(entry);
  }
  return entries;
}

TEST_F(ToolsTest, DebianFortuneDatabases) {
  const Lines databases = FortunesPackageDatabases();
  if (databases.empty()) {
    GTEST_SKIP() << "the package fortunes is not installed";
  }
  const std::set<std::string> entries = EntriesOf(databases);
  Lines args = {"random", "--fortune", "-n", "3", "--max-width", "60"};
  args.insert(args.end(), databases.begin(), databases.end());
  ProcessResult run = Cli(args);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> drawn(1);
  for (const std::string& line : Split(run.out)) {
    if (line == "%") {
      drawn.emplace_back();
      continue;
    }
    if (!drawn.back().empty()) drawn.back() += "\n";
    drawn.back() += line;
    // This package's text is UTF-8 in Latin script: a column a character.
    const auto columns =
        std::count_if(line.begin(), line.end(),
                      [](unsigned char c) { return (c & 0xC0) != 0x80; });
    EXPECT_LE(columns, 60) << line;
  }
  ASSERT_EQ(drawn.size(), 3u) << run.out;
  for (const std::string& entry : drawn) {
    EXPECT_TRUE(entries.count(entry)) << entry;
  }
  const std::string folder = "/usr/share/games/fortunes";
  ProcessResult cat = Cli({"random", "--fortune", "--match", "cat",
                           folder + "/fortunes", folder + "/literature"});
  ASSERT_EQ(cat.exit_status, 0) << cat.err;
  std::string lower = cat.out;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(lower.find("cat"), std::string::npos) << cat.out;
}

// A glob over a fortune folder names the strfile indexes and the .u8 links
// too; fortune passes over both, and so does a draw: no entry of an index's
// bytes, no database counted twice. Through a matching index an entry is
// reached without reading the database, with the same chance as the others.
TEST_F(ToolsTest, FortuneTakesWhatFortuneTakes) {
  const std::string a_text = "A1\n%\nA2\nsecond line\n%\nA3\n%\n";
  dir.Write("a", a_text);
  dir.Write("a.dat", nimbrel::testing::StrfileIndex(a_text));
  dir.Write("b", "B\n");
  std::filesystem::create_symlink("a", dir.File("a.u8"));
  std::filesystem::create_symlink("b", dir.File("b.u8"));
  std::vector<std::string> glob = {"random", "--fortune"};
  for (const char* name : {"a", "a.dat", "a.u8", "b", "b.u8"}) {
    glob.push_back(dir.File(name));
  }
  std::vector<std::string> all = glob;
  all.insert(all.begin() + 2, {"-n", "100"});
  ProcessResult every = Cli(all);
  ASSERT_EQ(every.exit_status, 0) << every.err;
  EXPECT_EQ(Sorted(Split(every.out)),
            Sorted({"A1", "A2", "second line", "A3", "B", "%", "%", "%"}));
  std::map<std::string, int> drawn;
  constexpr int kRuns = 400;
  for (int k = 0; k < kRuns; ++k) {
    ProcessResult one = Cli(glob);
    ASSERT_EQ(one.exit_status, 0) << one.err;
    ++drawn[one.out];
  }
  const std::map<std::string, int>::size_type four = 4;
  ASSERT_EQ(drawn.size(), four) << ::testing::PrintToString(drawn);
  for (const auto& [entry, count] : drawn) {
    // 100 expected each; 55 and 150 lie beyond four standard deviations.
    EXPECT_GT(count, 55) << entry;
    EXPECT_LT(count, 150) << entry;
  }
  EXPECT_EQ(drawn.count("A2\nsecond line\n"), 1u);
  // The folder itself: the databases with an index beside them, each once.
  ProcessResult folder = Cli({"random", "--fortune", "-n", "100", dir.str()});
  ASSERT_EQ(folder.exit_status, 0) << folder.err;
  EXPECT_EQ(Sorted(Split(folder.out)),
            Sorted({"A1", "A2", "second line", "A3", "%", "%"}));
}

// The entries of a database as its own separator lines split it: "%"
// alone on a line, whatever the line ends (CR LF, a lone CR or LF); an
// entry's lines joined by LF, as a draw prints them; entries of empty
// lines are none.
std::set<std::string> EntriesSplitAt(const std::string& bytes,
                                     const std::string& eol = "\n") {
  std::set<std::string> entries;
  std::string entry;
  bool text = false;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line == "%") {
      if (text) entries.insert(entry + eol);
      entry.clear();
      text = false;
      continue;
    }
    entry += (entry.empty() && !text ? "" : eol) + line;
    text = text || !line.empty();
  }
  if (text) entries.insert(entry + eol);
  return entries;
}

// strfile(1)'s own index, made by the real program; false without it.
bool Strfile(const std::string& database, const std::string& flags = "-s") {
  if (::access("/usr/bin/strfile", X_OK) != 0) return false;
  return RunProcess("/usr/bin/strfile", {flags, database}).exit_status == 0;
}

// What fortune users meet: an index of another text (edited to the same
// size, reordered) or of a CR LF database strfile cannot split, and the
// ROT13 databases strfile -x marks. Every draw is one of the database's
// entries as it is now, in plain text.
TEST_F(ToolsTest, FortuneThroughStrfilesIndexes) {
  if (!Strfile(dir.Write("probe", "x\n"))) {
    GTEST_SKIP() << "strfile is not installed";
  }
  // Edited after strfile, to the same size.
  const std::string db = dir.Write("db", "aa\n%\nb\n%\n");
  ASSERT_TRUE(Strfile(db));
  dir.Write("db", "b\n%\naa\n%\n");
  std::set<std::string> seen;
  for (int k = 0; k < 30; ++k) {
    const ProcessResult run = Cli({"random", "--fortune", db});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    seen.insert(run.out);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"aa\n", "b\n"}));

  // Debian's magic, its entries reordered after strfile.
  const std::string folder = "/usr/share/games/fortunes";
  if (std::filesystem::exists(folder + "/magic.dat")) {
    const std::string magic = ReadBytes(folder + "/magic");
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < magic.size();) {
      std::size_t end = magic.find("\n%\n", at);
      end = end == std::string::npos ? magic.size() : end + 3;
      pieces.push_back(magic.substr(at, end - at));
      at = end;
    }
    std::reverse(pieces.begin(), pieces.end());
    std::string reordered;
    for (const std::string& piece : pieces) reordered += piece;
    ASSERT_EQ(reordered.size(), magic.size());
    const std::string copy = dir.Write("magic", reordered);
    std::filesystem::copy_file(folder + "/magic.dat", dir.File("magic.dat"));
    const std::set<std::string> entries = EntriesSplitAt(reordered);
    for (int k = 0; k < 40; ++k) {
      const ProcessResult run = Cli({"random", "--fortune", copy});
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(entries.count(run.out)) << run.out;
    }
  }

  // fortunes-ru's CR LF databases with strfile's index of one entry.
  for (const char* name : {"ru/amur", "ru/b0"}) {
    const std::string file = folder + "/" + name;
    if (!std::filesystem::exists(file + ".dat")) continue;
    // Printed in the database's own line end, CR LF.
    const std::set<std::string> entries =
        EntriesSplitAt(ReadBytes(file), "\r\n");
    ASSERT_GT(entries.size(), 10u) << file;
    for (int k = 0; k < 20; ++k) {
      const ProcessResult run = Cli({"random", "--fortune", file});
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(entries.count(run.out)) << file << ": " << run.out;
    }
  }

  // A ROT13 database, as Debian's es/off ones are.
  const std::string plain =
      "El 60% de los casos\nse resuelve solo.\n%\nCaf\xc3\xa9 con leche\n%\n"
      "Vale.\n%\n";
  std::string rotated = plain;
  for (char& c : rotated) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  const std::string off = dir.Write("off", rotated);
  ASSERT_TRUE(Strfile(off, "-x"));
  const std::set<std::string> spanish = EntriesSplitAt(plain);
  for (int k = 0; k < 10; ++k) {
    const ProcessResult run = Cli({"random", "--fortune", off});
    EXPECT_TRUE(spanish.count(run.out)) << run.out;
  }
  const ProcessResult all = Cli({"random", "--fortune", "-n", "9", off});
  EXPECT_EQ(Sorted(Split(all.out)),
            Sorted({"El 60% de los casos", "se resuelve solo.",
                    "Caf\xc3\xa9 con leche", "Vale.", "%", "%"}));
  const ProcessResult match =
      Cli({"random", "--fortune", "--match", "leche", off});
  EXPECT_EQ(match.out, "Caf\xc3\xa9 con leche\n") << match.err;
  const ProcessResult narrow =
      Cli({"random", "--fortune", "-n", "9", "--max-width", "5", off});
  EXPECT_EQ(narrow.out, "Vale.\n") << narrow.err;
}

TEST_F(ToolsTest, FortuneEntriesAreDrawnWhole) {
  const std::string db =
      dir.Write("db", "%\nfirst entry\nsecond line\n%\n%\nshort\n%\n" +
                          std::string(90, 'w') + "\nthen short\n");
  dir.Write("db.dat", "");
  dir.Write("notes", "no index beside this\n");
  ProcessResult all = Cli({"random", "--fortune", "-n", "9", dir.str()});
  ASSERT_EQ(all.exit_status, 0) << all.err;
  std::vector<std::string> entries(1);
  for (const std::string& line : Split(all.out)) {
    if (line == "%") {
      entries.emplace_back();
    } else {
      entries.back() += line + "\n";
    }
  }
  EXPECT_EQ(Sorted(entries), Sorted({"first entry\nsecond line\n", "short\n",
                                     std::string(90, 'w') + "\nthen short\n"}));
  ProcessResult narrow =
      Cli({"random", "--fortune", "-n", "9", "--max-width", "76", db});
  EXPECT_EQ(Sorted(Split(narrow.out)),
            Sorted({"first entry", "second line", "%", "short"}));
  // Without --fortune a folder is no file.
  ProcessResult folder = Cli({"random", "-n", "2", dir.str()});
  EXPECT_EQ(folder.exit_status, 2);
  EXPECT_EQ(folder.err, "nimbrel-cli: " + dir.str() + ": Is a directory\n");
}

// --- dups ------------------------------------------------------------------

TEST_F(ToolsTest, DupsListsEveryRepeatWithItsPlaces) {
  const std::string a =
      dir.Write("a.txt", "one\r\ntwo\r\none\r\n\r\n\r\nOne\r\n");
  const std::string b = dir.Write("b.txt", "two\nthree\none\n");
  ProcessResult run = Cli({"dups", a, b});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // In the first FILE's line end.
  EXPECT_EQ(run.out, "3\tone\r\n\t" + a + ":1\r\n\t" + a + ":3\r\n\t" + b +
                         ":3\r\n"
                         "2\ttwo\r\n\t" +
                         a + ":2\r\n\t" + b + ":1\r\n");
  // None: 1, as grep finds none.
  ProcessResult none = Cli({"dups", b});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
  ProcessOptions pipe;
  pipe.input = Input::kPipe;
  pipe.stdin_bytes = "x\ny\nx\n";
  ProcessResult piped = Cli({"dups", "-"}, pipe);
  EXPECT_EQ(piped.out, "2\tx\n\t-:1\n\t-:3\n");
}

TEST_F(ToolsTest, DupsFoldsGreekAndLatin) {
  const std::string file = dir.Write(
      "tags.txt",
      "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 "
      "\xcf\x83\xce\xb1\xcf\x82\n"   // Καλημέρα σας
      "Na\xc3\xafve  caf\xc3\xa9\n"  // Naïve  café
      "\xce\x9a\xce\x91\xce\x9b\xce\x97\xce\x9c\xce\x88\xce\xa1\xce\x91 "
      "\xce\xa3\xce\x91\xce\xa3\n"  // ΚΑΛΗΜΈΡΑ ΣΑΣ
      "NA\xc3\x8fVE CAF\xc3\x89\n"  // NAÏVE CAFÉ
      "Naive cafe\n"                // other letters
      "  na\xc3\xafve\tcaf\xc3\xa9 \n");
  ProcessResult exact = Cli({"dups", file});
  EXPECT_EQ(exact.out, "");
  ProcessResult folded = Cli({"dups", "--fold", file});
  EXPECT_EQ(folded.exit_status, 0);
  EXPECT_EQ(folded.out,
            "2\t\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce"
            "\xb1 \xcf\x83\xce\xb1\xcf\x82\n\t" +
                file + ":1\n\t" + file +
                ":3\n"
                "3\tNa\xc3\xafve  caf\xc3\xa9\n\t" +
                file + ":2\n\t" + file + ":4\n\t" + file + ":6\n");
}

// sort -u keeps one of each exact duplicate, and dups lists exactly the
// taglines it drops.
TEST_F(ToolsTest, SortUniqueAndDupsAgreeOnExactDuplicates) {
  std::string text;
  std::map<std::string, int> counts;
  unsigned seed = 7;
  for (int k = 0; k < 3000; ++k) {
    seed = seed * 1103515245 + 12345;
    std::string line = "tag " + std::to_string((seed >> 8) % 1200);
    if (k % 7 == 0) line += " ";     // another tagline, by a space
    if (k % 11 == 0) line[0] = 'T';  // and by a letter's case
    text += line + (k % 2 ? "\n" : "\n\n");
    ++counts[line];
  }
  const std::string file = dir.Write("tags.txt", text);
  ProcessResult sorted = Cli({"sort", "-u", file});
  ASSERT_EQ(sorted.exit_status, 0) << sorted.err;
  Lines unique = Split(sorted.out);
  EXPECT_EQ(unique.size(), counts.size());
  ProcessResult dups = Cli({"dups", file});
  ASSERT_EQ(dups.exit_status, 0);
  int dropped = 0;
  std::size_t groups = 0;
  for (const std::string& line : Split(dups.out)) {
    if (line.starts_with('\t')) continue;
    const std::size_t tab = line.find('\t');
    const int count = std::stoi(line.substr(0, tab));
    EXPECT_EQ(count, counts.at(line.substr(tab + 1))) << line;
    dropped += count - 1;
    ++groups;
  }
  std::size_t repeated = 0;
  for (const auto& [line, count] : counts) repeated += count > 1;
  EXPECT_EQ(groups, repeated);
  EXPECT_EQ(unique.size() + dropped, 3000u);
  const std::string sorted_file = dir.Write("unique.txt", sorted.out);
  EXPECT_EQ(Cli({"dups", sorted_file}).out, "");
}

// --- add -------------------------------------------------------------------

TEST_F(ToolsTest, AddAppendsInTheFilesOwnLineEnd) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"one\ntwo\n", "one\ntwo\nnew tag\n"},
      {"one\r\ntwo\r\n", "one\r\ntwo\r\nnew tag\r\n"},
      {"one\ntwo", "one\ntwo\nnew tag\n"},
      {"one\rtwo\r", "one\rtwo\rnew tag\r"},
      {"one\rtwo", "one\rtwo\rnew tag\r"},
      {"\rone\r\n", "\rone\r\nnew tag\r"},
      {"one\r\ntwo\n", "one\r\ntwo\nnew tag\r\n"},
      {"one", "one\nnew tag\n"},
      {"", "new tag\n"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.Write("tags.txt", c.before);
    ProcessResult run = Cli({"add", file, "new tag"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(ReadBytes(file), c.after) << c.before;
  }
  // A missing file is created, a Unix text file.
  ProcessResult created = Cli({"add", dir.File("new.txt"), "a", "b"});
  EXPECT_EQ(created.exit_status, 0);
  EXPECT_EQ(ReadBytes(dir.File("new.txt")), "a\nb\n");
  // A dot-file is a file.
  const std::string dot = dir.Write(".taglines", "x\n");
  EXPECT_EQ(Cli({"add", dot, "y"}).exit_status, 0);
  EXPECT_EQ(ReadBytes(dot), "x\ny\n");
}

// A fortune database is written through its index: an add would leave
// strfile's places stale, and one after a last entry without its "%"
// would join it. Refused, both files as they were; a FILE.dat that is
// no index leaves FILE a tagline file.
TEST_F(ToolsTest, AddRefusesAFortuneDatabase) {
  if (!Strfile(dir.Write("probe", "x\n"))) {
    GTEST_SKIP() << "strfile is not installed";
  }
  for (const std::string before : {"One.\n%\nTwo.\n%\n", "One.\n%\nTwo.\n"}) {
    const std::string db = dir.Write("db", before);
    ASSERT_TRUE(Strfile(db));
    const std::string index = ReadBytes(db + ".dat");
    const ProcessResult run = Cli({"add", db, "Three."});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr("db: is a fortune database"));
    EXPECT_EQ(ReadBytes(db), before);
    EXPECT_EQ(ReadBytes(db + ".dat"), index);
  }
  const std::string tags = dir.Write("tags", "One.\n");
  dir.Write("tags.dat", "BBS data\n");
  EXPECT_EQ(Cli({"add", tags, "Two."}).exit_status, 0);
  EXPECT_EQ(ReadBytes(tags), "One.\nTwo.\n");
}

// A TEXT there already is what the user asked for: a note, and exit 0, as
// a repeated add in a script is no failure.
TEST_F(ToolsTest, AddNotesWhatIsThereAlready) {
  const std::string before = "Caf\xc3\xa9  au lait\nsecond\n";
  const std::string file = dir.Write("tags.txt", before);
  // Every TEXT there already (case and spaces aside): nothing written.
  ProcessResult refused = Cli({"add", file, "CAF\xc3\x89 au lait", " second "});
  EXPECT_EQ(refused.exit_status, 0);
  EXPECT_EQ(refused.err, "nimbrel-cli: " + file +
                             ": already holds 'CAF\xc3\x89 au lait'\n"
                             "nimbrel-cli: " +
                             file + ": already holds ' second '\n");
  EXPECT_EQ(ReadBytes(file), before);
  // Some new and some not: the new ones are added, once, and the run says
  // which were not.
  ProcessResult mixed = Cli({"add", file, "third", "second", "THIRD"});
  EXPECT_EQ(mixed.exit_status, 0);
  EXPECT_EQ(mixed.err, "nimbrel-cli: " + file +
                           ": already holds 'second'\n"
                           "nimbrel-cli: " +
                           file + ": 'THIRD' is given twice, and added once\n");
  EXPECT_EQ(ReadBytes(file), before + "third\n");
  const std::string fresh = dir.Write("h.txt", "x\n");
  ProcessResult twice = Cli({"add", fresh, "y", "y"});
  EXPECT_EQ(twice.exit_status, 0);
  EXPECT_EQ(twice.err,
            "nimbrel-cli: " + fresh + ": 'y' is given twice, and added once\n");
  EXPECT_EQ(ReadBytes(fresh), "x\ny\n");
  // A line break or an empty TEXT: nothing is added at all.
  for (const std::string& bad :
       {std::string("two\nlines"), std::string("cr\r"), std::string()}) {
    ProcessResult run = Cli({"add", file, "fine", bad});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr("nothing added"));
    EXPECT_EQ(ReadBytes(file), before + "third\n");
  }
}

// A tagline is text: a TEXT with a control character or bytes that are
// not UTF-8 is refused with the reason, and nothing is added; a tab is
// text.
TEST_F(ToolsTest, AddRefusesATextThatIsNoText) {
  const std::string before = "one\n";
  const std::string file = dir.Write("tags.txt", before);
  const struct {
    std::string text;
    std::string said;
  } cases[] = {
      {"\033]0;owned\007\033[2Jred",
       "a control character and is not added: U+001B ESC at character 1"},
      {"bell\007", "U+0007 BEL at character 5"},
      {"v\013t", "U+000B VT at character 2"},
      {"f\014f", "U+000C FF at character 2"},
      {"d\177l", "U+007F DEL at character 2"},
      {"n\xc2\x85l", "U+0085 NEL at character 2"},
      {"\xc2\x9b"
       "2J",
       "U+009B CSI at character 1"},
      {"caf\xc3\xa9\xe2\x80\xa8two", "U+2028 LINE SEPARATOR at character 5"},
      {"\xe2\x80\xa9", "U+2029 PARAGRAPH SEPARATOR at character 1"},
      {"caf\xe9",
       "bytes that are not UTF-8 and is not added: byte 0xE9 at "
       "byte 4"},
      {"\xc0\xaf", "byte 0xC0 at byte 1"},      // an overlong "/"
      {"\xed\xa0\x80", "byte 0xED at byte 1"},  // a surrogate
  };
  for (const auto& c : cases) {
    const ProcessResult run = Cli({"add", file, "fine", c.text});
    EXPECT_EQ(run.exit_status, 1) << c.said;
    EXPECT_EQ(run.out, "") << c.said;
    EXPECT_THAT(run.err, HasSubstr("nimbrel-cli: A tagline is text; this one "
                                   "holds "))
        << c.said;
    EXPECT_THAT(run.err, ::testing::EndsWith(c.said + "\n"));
    EXPECT_EQ(ReadBytes(file), before) << c.said;
  }
  const ProcessResult tab =
      Cli({"add", file, "a\ttab, caf\xc3\xa9 \xe2\x82\xac"});
  EXPECT_EQ(tab.exit_status, 0) << tab.err;
  EXPECT_EQ(ReadBytes(file), before + "a\ttab, caf\xc3\xa9 \xe2\x82\xac\n");
}

TEST_F(ToolsTest, AddReplacesTheFileKeepingWhatItIs) {
  const std::string file = dir.Write("tags.txt", "one\n");
  chmod(file.c_str(), 0640);
  const std::string link = dir.File("link.txt");
  std::filesystem::create_symlink(file, link);
  ProcessResult run = Cli({"add", link, "two"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced";
  EXPECT_EQ(ReadBytes(file), "one\ntwo\n");
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary is left beside it.
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    names.insert(item.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"tags.txt", "link.txt"}));
  // A file with a second name keeps it: both names see the new tagline.
  const std::string other = dir.File("other name.txt");
  std::filesystem::create_hard_link(file, other);
  ASSERT_EQ(Cli({"add", file, "three"}).exit_status, 0);
  EXPECT_EQ(ReadBytes(other), "one\ntwo\nthree\n");
  EXPECT_TRUE(std::filesystem::equivalent(file, other));
  ProcessResult folder = Cli({"add", dir.str(), "x"});
  EXPECT_EQ(folder.exit_status, 1);
  EXPECT_EQ(folder.err, "nimbrel-cli: " + dir.str() + ": Is a directory\n");
}

// --- completion ------------------------------------------------------------

// What the bash completion offers for the words typed so far (the last one

// --- fortune's options -----------------------------------------------------

// The chances of fortune -f's listing (it writes them to standard error)
// by the name each line ends in, its last part: the noise fortune adds
// about missing locale folders is left out.
std::map<std::string, double> Chances(const std::string& listing) {
  std::map<std::string, double> chances;
  for (const std::string& line : Split(listing)) {
    const std::size_t sign = line.find("% ");
    if (sign == std::string::npos || line.substr(0, sign).find_first_not_of(
                                         " 0123456789.") != std::string::npos) {
      continue;
    }
    const std::string name = line.substr(line.find_last_of("/ ") + 1);
    chances[name] = std::stod(line.substr(0, sign));
  }
  return chances;
}

// fortune -f and random -f give every FILE the same chance, laid out
// alike, for the shapes fortune itself shares correctly.
TEST_F(ToolsTest, ListedChancesAreFortunes) {
  const char* const fortune = "/usr/games/fortune";
  if (::access(fortune, X_OK) != 0 || !Strfile(dir.Write("probe", "x\n"))) {
    GTEST_SKIP() << "fortune-mod is not installed";
  }
  std::filesystem::create_directory(dir.File("d"));
  auto database = [&](const std::string& name, int entries) {
    std::string text;
    for (int k = 0; k < entries; ++k)
      text += name + std::to_string(k) + "\n%\n";
    const std::string path = dir.Write(name, text);
    EXPECT_TRUE(Strfile(path));
    return path;
  };
  const std::string a = database("a", 1);
  const std::string b = database("b", 3);
  const std::string c = database("c", 6);
  database("d/x", 2);
  database("d/y", 6);
  const std::string d = dir.File("d");
  const std::vector<std::vector<std::string>> shapes = {
      {a, b, c},        {"-e", a, b, c},
      {"90%", a, b},    {"20%", a, "30%", b, c},
      {"50%", a, b, d}, {"10%", c, a, b},
  };
  for (const std::vector<std::string>& shape : shapes) {
    std::vector<std::string> ours = {"random", "--fortune", "-f"};
    ours.insert(ours.end(), shape.begin(), shape.end());
    std::vector<std::string> theirs = {"-f"};
    theirs.insert(theirs.end(), shape.begin(), shape.end());
    const ProcessResult run = Cli(ours);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const ProcessResult reference = RunProcess(fortune, theirs);
    // fortune shares -e's in whole percents, the rest to the first.
    const std::map<std::string, double> got = Chances(run.out);
    const std::map<std::string, double> expected = Chances(reference.err);
    ASSERT_EQ(got.size(), expected.size()) << run.out << reference.err;
    for (const auto& [name, chance] : expected) {
      EXPECT_NEAR(got.at(name), chance, shape[0] == "-e" ? 0.7 : 0.005)
          << name << " in " << ::testing::PrintToString(shape);
    }
  }
  // A folder's databases under it, by name.
  EXPECT_EQ(Cli({"random", "--fortune", "-f", "50%", a, d}).out,
            "50.00% " + a + "\n50.00% " + d + "\n    12.50% x\n    37.50% y\n");
}

// fortune keeps its offensive databases in a folder's off/, ROT13 text
// marked by strfile -x, and draws from them only when asked.
TEST_F(ToolsTest, OffensiveSetsAreLeftOutUnlessAsked) {
  if (!Strfile(dir.Write("probe", "x\n"))) {
    GTEST_SKIP() << "strfile is not installed";
  }
  std::filesystem::create_directories(dir.File("fortunes/off"));
  ASSERT_TRUE(Strfile(dir.Write("fortunes/tame", "A tame one.\n%\n")));
  // "Rude one." in ROT13.
  ASSERT_TRUE(Strfile(dir.Write("fortunes/off/rude", "Ehqr bar.\n%\n"), "-x"));
  const std::string folder = dir.File("fortunes");
  const std::pair<std::vector<std::string>, Lines> cases[] = {
      {{}, {"A tame one."}},
      {{"-a"}, {"A tame one.", "Rude one."}},
      {{"--with-offensive"}, {"A tame one.", "Rude one."}},
      {{"--only-offensive"}, {"Rude one."}},
  };
  for (const auto& [choice, expected] : cases) {
    std::vector<std::string> args = {"random", "--fortune", "-n", "9"};
    args.insert(args.end(), choice.begin(), choice.end());
    args.push_back(folder);
    const ProcessResult run = Cli(args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    Lines got;
    for (const std::string& line : Split(run.out)) {
      if (line != "%") got.push_back(line);
    }
    EXPECT_EQ(Sorted(got), expected) << ::testing::PrintToString(choice);
  }
  EXPECT_EQ(Cli({"random", "--fortune", "-f", "-a", folder}).out,
            "100.00% " + folder + "\n    50.00% tame\n    50.00% off/rude\n");
}

// -c names where each tagline came from as fortune -c does, --signature
// puts the mail signature's mark first; both in the file's line end.
TEST_F(ToolsTest, SourceAndSignatureBytes) {
  const std::string crlf = dir.Write("crlf.txt", "one\r\n");
  const std::string lf = dir.Write("lf.txt", "two\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"random", "--signature", crlf}, "-- \r\none\r\n"},
      {{"random", "--signature", "--match", "one", crlf}, "-- \r\none\r\n"},
      {{"random", "-c", lf}, "(" + lf + ")\n%\ntwo\n"},
      {{"random", "-c", "100%", lf, "0%", crlf}, "(" + lf + ")\n%\ntwo\n"},
      {{"random", "-c", "--signature", "--fortune", lf},
       "-- \n(" + lf + ")\n%\ntwo\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = Cli(c.args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args);
  }
}

// With no FILE and nothing waiting on standard input the commands work on
// $XDG_DATA_HOME/nimbrel; add and grab make it on a fresh account.
TEST_F(ToolsTest, TheDefaultCollection) {
  const std::string data = dir.File("data");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  struct Unset {
    ~Unset() { unsetenv("XDG_DATA_HOME"); }
  } unset;
  ProcessResult run = Cli({"add", "A fresh quip."});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadBytes(data + "/nimbrel/taglines.txt"), "A fresh quip.\n");
  ProcessOptions message;
  message.input = Input::kPipe;
  message.stdin_bytes = "Hello.\n\n... Grabbed, too.\n";
  run = Cli({"grab"}, message);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  dir.Write("data/nimbrel/more.txt", "More quips.\n");
  dir.Write("data/nimbrel/notes", "not a taglines file\n");
  EXPECT_EQ(Sorted(Split(Cli({"random", "-n", "9"}).out)),
            (Lines{"A fresh quip.", "Grabbed, too.", "More quips."}));
  EXPECT_EQ(Cli({"find", "fresh"}).out, "A fresh quip.\n");
  EXPECT_EQ(Cli({"dups"}).exit_status, 1);
  // Standard input holding data is read instead, as "-" is.
  ProcessOptions piped;
  piped.input = Input::kPipe;
  piped.stdin_bytes = "Piped.\n";
  EXPECT_EQ(Cli({"random"}, piped).out, "Piped.\n");
  EXPECT_EQ(Cli({"random", "-"}, piped).out, "Piped.\n");

  // An empty collection: the system's fortune databases, where installed.
  setenv("XDG_DATA_HOME", dir.File("empty").c_str(), 1);
  run = Cli({"random"});
  if (std::filesystem::exists("/usr/share/games/fortunes/fortunes.dat")) {
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_FALSE(run.out.empty());
  }
  run = Cli({"find", "x"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_THAT(run.err, HasSubstr("no taglines files (*.txt) in '" +
                                 dir.File("empty") + "/nimbrel'"));
}

// A tagline file and a fortune database each other's form, the index the
// one strfile makes, the database one fortune reads; what the other form
// cannot hold is refused with nothing written.
TEST_F(ToolsTest, ConvertRoundTripsThroughStrfilesForm) {
  if (!Strfile(dir.Write("probe", "x\n"))) {
    GTEST_SKIP() << "strfile is not installed";
  }
  const std::string lines = dir.Write(
      "tags.txt", "First.\n\n%percent\n\xe7\x8c\xab cat\n  spaced  \nLast.");
  const std::string db = dir.File("db");
  ProcessResult run = Cli({"convert", lines, "-o", db});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadBytes(db),
            "First.\n%\n%percent\n%\n\xe7\x8c\xab cat\n%\n  spaced  \n%\n"
            "Last.\n%\n");
  std::filesystem::copy_file(db, dir.File("copy"));
  ASSERT_TRUE(Strfile(dir.File("copy")));
  EXPECT_EQ(ReadBytes(db + ".dat"), ReadBytes(dir.File("copy.dat")));
  if (::access("/usr/games/fortune", X_OK) == 0) {
    const ProcessResult fortune = RunProcess("/usr/games/fortune", {db});
    EXPECT_THAT((Lines{"First.\n", "%percent\n", "\xe7\x8c\xab cat\n",
                       "  spaced  \n", "Last.\n"}),
                ::testing::Contains(fortune.out));
  }
  const std::string back = dir.File("back.txt");
  run = Cli({"convert", "--fortune", db, "-o", back});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadBytes(back),
            "First.\n%percent\n\xe7\x8c\xab cat\n  spaced  \nLast.\n");
  // ROT13 text strfile -x marked is decoded.
  const std::string rotated = dir.Write("rotated", "Ehqr.\n%\n");
  ASSERT_TRUE(Strfile(rotated, "-x"));
  run = Cli({"convert", "--fortune", "-y", rotated, "-o", back});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadBytes(back), "Rude.\n");

  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"convert", dir.Write("lone.txt", "a\n%\nb\n"), "-o", dir.File("out")},
       "line 2 is a lone '%'"},
      {{"convert", "--fortune", dir.Write("two", "a\n%\nb\nc\n%\n"), "-o",
        dir.File("out")},
       "entry 2 has more than one line of text"},
  };
  for (const auto& [args, why] : refused) {
    run = Cli(args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr(why));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
  }
}

// Convert never puts its output, or the index beside it, in place of its
// input: a tagline file may well be named NAME.dat, and a database turned
// into lines where it stands would keep an index that no longer fits.
TEST_F(ToolsTest, ConvertNeverWritesOverItsInput) {
  const std::string dat = dir.Write("tags.dat", "one\ntwo\n");
  const std::string db = dir.File("db");
  ASSERT_EQ(
      Cli({"convert", dir.Write("rude", "Rude.\n"), "-o", db}).exit_status, 0);
  const std::string db_bytes = ReadBytes(db);
  const std::string index_bytes = ReadBytes(db + ".dat");
  const std::vector<std::vector<std::string>> cases = {
      {"convert", "-y", dat, "-o", dir.File("tags")},
      {"convert", "-y", "--fortune", dat, "-o", dir.File("tags")},
      {"convert", "-y", "--fortune", db, "-o", db},
      {"convert", "-y", "--fortune", db, "-o", dir.File("./db")},
  };
  for (const std::vector<std::string>& args : cases) {
    const ProcessResult run = Cli(args);
    EXPECT_EQ(run.exit_status, 1) << ::testing::PrintToString(args);
    EXPECT_THAT(run.err, HasSubstr("Output file is input file!"));
  }
  EXPECT_EQ(ReadBytes(dat), "one\ntwo\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("tags")));
  EXPECT_EQ(ReadBytes(db), db_bytes);
  EXPECT_EQ(ReadBytes(db + ".dat"), index_bytes);

  // Another file at the index's name alone is what an overwrite would
  // take: the question names it, and unanswered it stays.
  const std::string other = dir.Write("other.dat", "BBS data\n");
  const ProcessResult asked = Cli({"convert", dat, "-o", dir.File("other")});
  EXPECT_EQ(asked.exit_status, 1);
  EXPECT_THAT(asked.err, HasSubstr("other.dat: Output file already exists!"));
  EXPECT_EQ(ReadBytes(other), "BBS data\n");
}

// Lines made where a database stood must not keep its index beside them,
// which fortune and a draw would take for theirs: the index is asked
// about as the output is, and goes with the commit; a file at its name
// that is no strfile index is the user's, and stays, nothing written.
TEST_F(ToolsTest, ConvertToLinesTakesTheOldIndexAway) {
  const std::string db = dir.File("db");
  ASSERT_EQ(
      Cli({"convert", dir.Write("a.txt", "New.\n"), "-o", db}).exit_status, 0);
  const std::string other = dir.File("other");
  ASSERT_EQ(
      Cli({"convert", dir.Write("b.txt", "Old.\n"), "-o", other}).exit_status,
      0);
  const std::string old_index = ReadBytes(other + ".dat");

  ProcessResult run = Cli({"convert", "--fortune", db, "-o", other});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.err, HasSubstr("other: Output file already exists!"));
  EXPECT_EQ(ReadBytes(other), "Old.\n%\n");
  EXPECT_EQ(ReadBytes(other + ".dat"), old_index);

  // The index alone at the output's name is named by the question.
  std::filesystem::remove(other);
  run = Cli({"convert", "--fortune", db, "-o", other});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.err, HasSubstr("other.dat: Output file already exists!"));
  EXPECT_FALSE(std::filesystem::exists(other));

  for (bool with_database : {true, false}) {
    if (with_database) dir.Write("other", "Old.\n%\n");
    dir.Write("other.dat", old_index);
    run = Cli({"convert", "-y", "--fortune", db, "-o", other});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ReadBytes(other), "New.\n");
    EXPECT_FALSE(std::filesystem::exists(other + ".dat")) << with_database;
  }

  const std::string theirs = dir.Write("mine.dat", "BBS data\n");
  run = Cli({"convert", "-y", "--fortune", db, "-o", dir.File("mine")});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.err, HasSubstr("mine.dat: is no strfile index"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("mine")));
  EXPECT_EQ(ReadBytes(theirs), "BBS data\n");
}

// A conversion that cannot be written whole leaves the outputs as they
// were, the database never without its index, and says so as grep does.
TEST_F(ToolsTest, ConvertThatFailsWritesNothing) {
  const std::string lines = dir.Write("tags.txt", "one\ntwo\n");
  const std::string db = dir.File("db");
  // The index's name is taken by a folder: no index can be written.
  std::filesystem::create_directory(db + ".dat");
  ProcessResult run = Cli({"convert", "-y", lines, "-o", db});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_THAT(run.err, HasSubstr("db.dat"));
  EXPECT_FALSE(std::filesystem::exists(db));
  // An earlier database stays as it was.
  std::filesystem::remove(db + ".dat");
  ASSERT_EQ(Cli({"convert", lines, "-o", db}).exit_status, 0);
  std::filesystem::remove(db + ".dat");
  std::filesystem::create_directory(db + ".dat");
  run = Cli({"convert", "-y", dir.Write("more.txt", "three\n"), "-o", db});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(ReadBytes(db), "one\n%\ntwo\n%\n");
  // An input that is not there is trouble too, not a refusal.
  run = Cli({"convert", dir.File("missing"), "-o", dir.File("out")});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

// being completed), from the script the build installs.
std::string Completions(const std::vector<std::string>& words) {
  const TempDir dir;
  const std::string script = dir.Write("nimbrel-cli", cli::BashCompletion());
  std::string array;
  for (const std::string& word : words) array += " '" + word + "'";
  const std::string command =
      "source '" + script + "'; COMP_WORDS=(" + array +
      "); COMP_CWORD=" + std::to_string(words.size() - 1) +
      "; _nimbrel_cli; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | tr "
      "'\\n' ' '";
  ProcessResult run = RunProcess("/bin/bash", {"-c", command});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

TEST(Completion, OffersTheCommandsAndTheirOptions) {
  EXPECT_EQ(Completions({"nimbrel-cli", ""}),
            "--help --version add convert dups find grab random sort ");
  EXPECT_EQ(Completions({"nimbrel-cli", "random", "--"}),
            "--daily --equal --fortune --help --length --list-files --long "
            "--match --max-width --no-repeat --only-offensive --short "
            "--show-file --signature --version --with-offensive ");
  EXPECT_EQ(Completions({"nimbrel-cli", "dups", "--"}),
            "--fold --help --version ");
  EXPECT_EQ(Completions({"nimbrel-cli", "grab", "--"}),
            "--all --help --version ");
  EXPECT_EQ(Completions({"nimbrel-cli", "random", "-n", ""}), " ");
  // A lone "-" may begin an option.
  EXPECT_EQ(Completions({"nimbrel-cli", "dups", "-"}),
            "--fold --help --version -V -h ");
}

TEST(Completion, ANameWithSpacesIsOneWord) {
  nimbrel::testing::TempDir dir;
  dir.Write("my tags.txt", "x\n");
  dir.Write("my other.txt", "x\n");
  const std::string my = dir.File("my");
  EXPECT_EQ(Completions({"nimbrel-cli", "sort", my + " t"}),
            dir.File("my tags.txt") + " ");
  EXPECT_EQ(Completions({"nimbrel-cli", "find", "x", my}),
            dir.File("my other.txt") + " " + dir.File("my tags.txt") + " ");
  EXPECT_EQ(Completions({"nimbrel-cli", "sort", "-o", my + " t"}),
            dir.File("my tags.txt") + " ");
}

}  // namespace
}  // namespace nimbrel::testing
