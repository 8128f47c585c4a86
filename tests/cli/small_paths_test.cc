// SPDX-License-Identifier: GPL-3.0-or-later
// The console's smaller paths: how --help fills its lines, the answers the
// overwrite question takes, and grab over a message that repeats a tagline.

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

// Every line of --help fits 78 columns, and every line that goes on in the
// next one is as full as it can be: the next line's first word would not
// have fitted after it.
TEST(CliHelp, LinesAreFilledToTheWidth) {
  std::vector<std::string> lines;
  std::istringstream text(cli::UsageText());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  std::size_t full = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_LE(lines[k].size(), 78u) << lines[k];
    if (lines[k].size() == 78) ++full;
    if (k + 1 == lines.size()) break;
    const std::string& next = lines[k + 1];
    const std::size_t indent = next.find_first_not_of(' ');
    // A continuation is indented under the text it goes on; an entry whose
    // label takes the help's columns has its help start on the next line.
    if (indent == std::string::npos || indent < 10) continue;
    if (lines[k].find_first_not_of(' ') == 2 &&
        lines[k].find("  ", 2) == std::string::npos) {
      continue;
    }
    const std::size_t word = next.find(' ', indent);
    const std::size_t length =
        (word == std::string::npos ? next.size() : word) - indent;
    EXPECT_GT(lines[k].size() + 1 + length, 78u)
        << "\"" << lines[k] << "\" could have taken the next word";
  }
  EXPECT_GT(full, 0u) << "no line is exactly 78 columns: the edge is untested";
}

// The overwrite question takes y or yes in any case, blanks and a CR (a
// terminal that sends CR LF) around it; anything else is No.
TEST(CliQuestion, AnswersTakenAsYes) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  struct Case {
    const char* typed;  // ^V (0x16) types the CR after it as itself
    bool yes;
  };
  const Case cases[] = {
      {"yes\n", true},   {" YES\x16\r\n", true}, {"\tY \n", true},
      {"yes!\n", false}, {"ye\n", false},        {"yess\n", false},
      {"n\n", false},    {"\n", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string in = dir.Write("in.txt", "b\na\n");
    const std::string out = dir.Write("out.txt", "old\n");
    ProcessOptions options;
    options.input = Input::kTerminal;
    options.answer = c.typed;
    const ProcessResult run =
        RunProcess(CliPath(), {"sort", "-o", out, in}, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, c.yes ? 0 : 1) << c.typed;
    EXPECT_EQ(ReadBytes(out), c.yes ? "a\nb\n" : "old\n") << c.typed;
  }
}

// With --all, a message whose own tagline comes again in a message it
// forwards adds and prints it once, between the others in the order found.
TEST(CliGrab, ATaglineTheMessageRepeatsIsAddedOnce) {
  TempDir dir;
  const std::string file = dir.Write("tags.txt", "x\n");
  const std::string message =
      "From: Alice <alice@example.org>\nSubject: fwd\n\n"
      "Have a look.\n\n"
      "----- Forwarded message from Bob <bob@example.org> -----\n\n"
      "Bob's news.\n\n... Bob's tagline\n"
      "----- End forwarded message -----\n\n"
      "----- Forwarded message from Carol <carol@example.org> -----\n\n"
      "Carol's news.\n\n... Alice's tagline\n"
      "----- End forwarded message -----\n\n"
      "... Alice's tagline\n";
  ProcessOptions options;
  options.input = Input::kPipe;
  options.stdin_bytes = message;
  const ProcessResult run =
      RunProcess(CliPath(), {"grab", "--all", file}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "Alice's tagline\nBob's tagline\n");
  EXPECT_EQ(ReadBytes(file), "x\nAlice's tagline\nBob's tagline\n");
}

}  // namespace
}  // namespace nimbrel::testing
