// SPDX-License-Identifier: GPL-3.0-or-later
// nimbrel-cli on a pseudo-terminal: the screen as a terminal draws what
// the real binary writes, the progress bar and the taglines on it.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The lines of a screen after `bytes`, as a terminal draws them: CR to the
// line's start, LF to the next line, ESC [ K erases to the line's end,
// other control sequences change no text; nothing wraps.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    std::string& line = lines.back();
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\033' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e))
        ++end;
      if (end < bytes.size() && bytes[end] == 'K') line.resize(column);
      at = end;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.resize(column, ' ');
        line += c;
      }
      ++column;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  }

  // nimbrel-cli with standard input and error on a terminal, and standard
  // output there too when `output_on_terminal`.
  ProcessResult OnTerminal(const std::vector<std::string>& args,
                           bool output_on_terminal) {
    ProcessOptions options;
    options.input = Input::kTerminal;
    options.output_on_terminal = output_on_terminal;
    options.working_dir = dir.str();
    ProcessResult run = RunProcess(CliPath(), args, options);
    EXPECT_FALSE(run.timed_out);
    return run;
  }

  TempDir dir;
};

// With standard output on the terminal the bar would stand in the lines it
// is printed between: none is drawn, and the screen holds the lines alone.
TEST_F(TerminalTest, NoBarWhenTheOutputIsOnTheTerminal) {
  dir.Write("a.txt", "b\na\n");
  std::string many;
  for (int k = 0; k < 20000; ++k) many += "cat " + std::to_string(k) + "\n";
  dir.Write("big.txt", many);
  ProcessResult sort = OnTerminal({"sort", "a.txt"}, true);
  EXPECT_EQ(sort.exit_status, 0);
  EXPECT_THAT(Screen(sort.err), ElementsAre("a", "b"))
      << ::testing::PrintToString(sort.err);
  ProcessResult find = OnTerminal({"find", "cat 1999", "big.txt"}, true);
  EXPECT_EQ(find.exit_status, 0);
  EXPECT_THAT(Screen(find.err),
              ElementsAre("cat 1999", "cat 19990", "cat 19991", "cat 19992",
                          "cat 19993", "cat 19994", "cat 19995", "cat 19996",
                          "cat 19997", "cat 19998", "cat 19999"))
      << ::testing::PrintToString(find.err);
}

// Output to a pipe: the bar is drawn on the terminal and wiped, and a
// message after it starts on a clean line; a dumb terminal gets none.
TEST_F(TerminalTest, BarOnTheTerminalWhenTheOutputGoesElsewhere) {
  dir.Write("a.txt", "b\na\n");
  ProcessResult find = OnTerminal({"find", "a", "a.txt", "missing.txt"}, false);
  EXPECT_EQ(find.exit_status, 2);
  EXPECT_EQ(find.out, "a\n");
  EXPECT_THAT(find.err, HasSubstr("Please Wait, Finding Text..."));
  EXPECT_THAT(Screen(find.err),
              ElementsAre("nimbrel-cli: missing.txt: No such file or "
                          "directory"))
      << ::testing::PrintToString(find.err);

  ScopedEnv dumb("TERM", "dumb");
  ProcessResult plain = OnTerminal({"find", "a", "a.txt"}, false);
  EXPECT_EQ(plain.out, "a\n");
  EXPECT_EQ(plain.err, "");
}

// A tagline printed on the terminal shows its control characters as
// escapes; into a pipe its bytes are as the file holds them.
TEST_F(TerminalTest, ControlCharactersAreShownAsEscapesOnTheTerminal) {
  const std::string tagline = "red\033[2J\033]0;owned\007 tab\there\xc2\x9b!";
  dir.Write("t.txt", tagline + "\n");
  ProcessResult shown = OnTerminal({"random", "t.txt"}, true);
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_EQ(shown.err, "red\\033[2J\\033]0;owned\\a tab\there\\302\\233!\r\n");
  ProcessResult listed = OnTerminal({"dups", "t.txt", "t.txt"}, true);
  EXPECT_THAT(listed.err, HasSubstr("2\tred\\033[2J"));
  ProcessResult found = OnTerminal({"find", "red", "t.txt"}, true);
  EXPECT_THAT(found.err, HasSubstr("red\\033[2J"));
  ProcessResult piped = OnTerminal({"random", "-n", "1", "t.txt"}, false);
  EXPECT_EQ(piped.out, tagline + "\n");
}

// A FILE's name is the file system's, and may hold any byte but "/" and
// NUL: -f, -c and dups' places show it on the terminal as a tagline is
// shown, its line ends escaped too, since a name holds no line; a pipe
// gets its bytes, as ls and grep give them.
TEST_F(TerminalTest, FileNamesFromAFolderAreShownAsEscapes) {
  const std::string name = "a\rb\033[2Jc\nd";
  dir.Write(name, "Quip.\n");
  const std::string listed = "100.00% " + name + "\n";
  const std::string sourced = "(" + name + ")\n%\nQuip.\n";
  struct Case {
    std::vector<std::string> args;
    std::string on_terminal;
    std::string piped;
  } cases[] = {
      {{"random", "-f", name}, "100.00% a\\rb\\033[2Jc\\nd\r\n", listed},
      {{"random", "-c", name},
       "(a\\rb\\033[2Jc\\nd)\r\n%\r\nQuip.\r\n",
       sourced},
      {{"dups", name, name},
       "2\tQuip.\r\n\ta\\rb\\033[2Jc\\nd:1\r\n\ta\\rb\\033[2Jc\\nd:1\r\n",
       "2\tQuip.\n\t" + name + ":1\n\t" + name + ":1\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnTerminal(c.args, true).err, c.on_terminal) << c.args[1];
    EXPECT_EQ(OnTerminal(c.args, false).out, c.piped) << c.args[1];
  }
}

}  // namespace
}  // namespace nimbrel::testing
