// SPDX-License-Identifier: GPL-3.0-or-later
// Each command's outcome run in this process, as a table: the files it
// starts from, the command line and standard input, then standard output,
// standard error, the exit status and the files it leaves.
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/cli/in_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

using Files = std::map<std::string, std::string>;

// A case that checks no file leaves `after` out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct Case {
  // Printed with a failed expectation. A whole table runs in one loop, so without it a failure
  // would not tell which row it came from.
  std::string what;
  // File names within the case's own folder, with their exact bytes. An entry of "" is an empty
  // file; a name left out is a file that does not exist, as in "add to a new file".
  Files before;
  // The arguments after the program's name. File names are relative, so messages show them as
  // written here and the expected text needs no temporary path.
  std::vector<std::string> args;
  InProcessOptions options;  // working_dir is the case's folder
  // Compared whole, so a "\r\n" where "\n" is expected fails. Output sent elsewhere by AppendTo is
  // not captured: such a row has "" here and checks the text through `after`.
  std::string out;
  std::string err;
  // A row that stopped before this field would get 0 by aggregate initialisation and so expect
  // success.
  int exit_status;
  // To show that a refused command left its input alone, list the input again with the bytes it
  // had in `before`.
  Files after;  // files whose content is then checked
};

// Differs from the plain `{}` options, which offer no data: `sort` without a FILE reads this pipe,
// but with `{}` it ends in a usage error and status 2.
InProcessOptions Piped(std::string bytes) {
  InProcessOptions options;
  options.stdin_pipe = true;
  options.stdin_bytes = std::move(bytes);
  return options;
}

// The name is relative to the case's folder and has to be listed in `before`, since the folder
// starts with nothing else. RunCases turns it into a path.
InProcessOptions StdinFile(std::string name) {
  InProcessOptions options;
  options.stdin_path = std::move(name);
  return options;
}

// For rows that expect "No space left on device". The status then depends on the command: 1 for
// sort and grab, 2 for random, dups, find and --version.
InProcessOptions StdoutFull() {
  InProcessOptions options;
  options.stdout_full = true;
  return options;
}

// Like a shell's `>> name`: what the file held stays in front, so o.txt with "x\n" becomes
// "x\na\nb\n" after a sort of b and a.
InProcessOptions AppendTo(std::string name) {
  InProcessOptions options;
  options.stdout_append = std::move(name);
  return options;
}

// Writes a row's files, runs its command, then compares. The checks are EXPECT and not ASSERT, so
// one wrong field hides neither the row's other fields nor the rows after it.
void RunCases(const std::vector<Case>& cases) {
  // No editor setting of the machine's own leaks into a case.
  ScopedEnv visual("VISUAL", nullptr);
  // Both guards have to stay named variables: an unnamed temporary would end at its semicolon,
  // before the loop starts.
  ScopedEnv editor("EDITOR", nullptr);
  for (const Case& c : cases) {
    // Made inside the loop because rows reuse names such as t.txt; a shared folder would let one
    // row's files reach the next.
    TempDir dir;
    for (const auto& [name, bytes] : c.before) dir.Write(name, bytes);
    // A copy, because the table is const and the paths below differ for each row's folder.
    InProcessOptions options = c.options;
    options.working_dir = dir.str();
    // The folder exists only once the loop gets here, so a row can give just "mail" and the path
    // is joined now. Empty means no such redirection and has to stay empty.
    if (!options.stdin_path.empty()) {
      options.stdin_path = dir.File(options.stdin_path);
    }
    // This path and the argument t.txt, read relative to working_dir, then name one and the same
    // file, which the rows about an input that is also the output depend on.
    if (!options.stdout_append.empty()) {
      options.stdout_append = dir.File(options.stdout_append);
    }
    const InProcessResult run = RunInProcess(c.args, options);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.exit_status, c.exit_status) << c.what;
    // Runs after the command has ended, so it sees the files as they were left. A row without
    // `after` has an empty map and checks nothing here.
    for (const auto& [name, bytes] : c.after) {
      EXPECT_EQ(ReadBytes(dir.File(name)), bytes) << c.what << ": " << name;
    }
  }
}

// --- line ends ---------------------------------------------------------------

TEST(Outcome, EveryOutputFollowsTheFirstInputsLineEnd) {
  // A missing last line end is supplied in the file's own style: "one\r\ntwo" plus x gives
  // "one\r\ntwo\r\nx\r\n". The grab rows have two outputs: the echo follows the mail's LF while
  // the file gets its own CR LF. The random rows have one line that is not blank, so their result
  // is certain, even with -n 3.
  RunCases({
      {"add to an empty file: LF, this system's line end",
       {{"t.txt", ""}},
       {"add", "t.txt", "x"},
       {},
       "",
       "",
       0,
       {{"t.txt", "x\n"}}},
      {"add after one line without a line end",
       {{"t.txt", "one"}},
       {"add", "t.txt", "x"},
       {},
       "",
       "",
       0,
       {{"t.txt", "one\nx\n"}}},
      {"add to a new file",
       {},
       {"add", "t.txt", "x"},
       {},
       "",
       "",
       0,
       {{"t.txt", "x\n"}}},
      {"add keeps a CR LF file's line end",
       {{"t.txt", "one\r\ntwo"}},
       {"add", "t.txt", "x"},
       {},
       "",
       "",
       0,
       {{"t.txt", "one\r\ntwo\r\nx\r\n"}}},
      {"grab into an empty file",
       {{"t.txt", ""}, {"mail", "From: a@b\n\nhi\n\n... a tag\n"}},
       {"grab", "t.txt"},
       StdinFile("mail"),
       "a tag\n",
       "",
       0,
       {{"t.txt", "a tag\n"}}},
      {"grab keeps a CR LF file's line end",
       {{"t.txt", "one\r\n"}, {"mail", "From: a@b\n\nhi\n\n... a tag\n"}},
       {"grab", "t.txt"},
       StdinFile("mail"),
       "a tag\n",
       "",
       0,
       {{"t.txt", "one\r\na tag\r\n"}}},
      {"sort of a line without a line end",
       {{"t.txt", "b"}},
       {"sort", "t.txt"},
       {},
       "b\n",
       "",
       0},
      {"find of a line without a line end",
       {{"t.txt", "cat"}},
       {"find", "a", "t.txt"},
       {},
       "cat\n",
       "",
       0},
      {"random of a CR LF file",
       {{"t.txt", "only\r\n"}},
       {"random", "t.txt"},
       {},
       "only\r\n",
       "",
       0},
      {"random -n of a CR LF file",
       {{"t.txt", "only\r\n\r\n"}},
       {"random", "-n", "3", "t.txt"},
       {},
       "only\r\n",
       "",
       0},
      {"random takes the first FILE's line end",
       {{"a.txt", "\r\n"}, {"b.txt", "b\n"}},
       {"random", "a.txt", "b.txt"},
       {},
       "b\r\n",
       "",
       0},
      {"dups of a CR LF file",
       {{"t.txt", "x\r\nx\r\n"}},
       {"dups", "t.txt"},
       {},
       "2\tx\r\n\tt.txt:1\r\n\tt.txt:2\r\n",
       "",
       0},
  });
}

// --- standard input when no FILE is given
// -------------------------------------

TEST(Outcome, WithoutAFileStandardInputIsRead) {
  // Standard input appears as `-` where a file name would stand, hence "-:1" from dups. The last
  // row gives neither FILE nor data and has to end with the usage message instead of an empty
  // result.
  RunCases({
      {"sort from a pipe", {}, {"sort"}, Piped("b\na\n"), "a\nb\n", "", 0},
      {"sort -u from a file",
       {{"in", "b\na\nb\n"}},
       {"sort", "-u"},
       StdinFile("in"),
       "a\nb\n",
       "",
       0},
      {"find from a pipe",
       {},
       {"find", "a"},
       Piped("cat\ndog\n"),
       "cat\n",
       "",
       0},
      {"random from a pipe", {}, {"random"}, Piped("one\n"), "one\n", "", 0},
      {"dups from a pipe",
       {},
       {"dups"},
       Piped("x\nx\n"),
       "2\tx\n\t-:1\n\t-:2\n",
       "",
       0},
      {"no FILE and no data on standard input",
       {},
       {"sort"},
       {},
       "",
       "nimbrel-cli: sort takes one FILE\n"
       "Try 'nimbrel-cli --help'.\n",
       2},
  });
}

// --- usage, as getopt_long reads it
// -------------------------------------------

TEST(Outcome, OptionsAsGetoptLongReadsThem) {
  // A prefix is accepted when it fits one option only: --max-w does, while --ma fits both --match
  // and --max-width. The width limit is inclusive: "narrow" has 6 characters and passes --max-w 6,
  // "a wide one" has 10 and does not.
  RunCases({
      {"an unambiguous prefix",
       {{"t.txt", "b\na\nb\n"}},
       {"sort", "--uniq", "t.txt"},
       {},
       "a\nb\n",
       "",
       0},
      {"a prefix with its value",
       {{"t.txt", "a wide one\nnarrow\n"}},
       {"random", "--max-w", "6", "t.txt"},
       {},
       "narrow\n",
       "",
       0},
      {"an ambiguous prefix",
       {{"t.txt", "a\n"}},
       {"random", "--ma", "a", "t.txt"},
       {},
       "",
       "nimbrel-cli: option '--ma' is ambiguous; possibilities: '--match' "
       "'--max-width'\nTry 'nimbrel-cli --help'.\n",
       2},
      {"an unknown option before a command",
       {},
       {"--bogus"},
       {},
       "",
       "nimbrel-cli: unknown option '--bogus'\nTry 'nimbrel-cli --help'.\n",
       2},
      {"an unknown command",
       {},
       {"bogus"},
       {},
       "",
       "nimbrel-cli: unknown command 'bogus'\nTry 'nimbrel-cli --help'.\n",
       2},
      {"help on a closed standard output",
       {},
       {"--help"},
       [] {
         // Here the descriptor itself is missing, so the reason is "Bad file descriptor"; on a
         // full disk it is open and the write fails.
         InProcessOptions o;
         o.stdout_closed = true;
         return o;
       }(),
       "",
       "nimbrel-cli: standard output: Bad file descriptor\n",
       2},
      {"version on a full disk",
       {},
       {"--version"},
       StdoutFull(),
       "",
       "nimbrel-cli: standard output: No space left on device\n",
       2},
  });
}

// --- add's TEXTs
// ----------------------------------------------------------------

TEST(Outcome, BlankTextsAreNoTaglines) {
  // One blank TEXT refuses the whole call: in the second row "two" is a good tagline, yet the file
  // still holds only "one\n".
  RunCases({
      {"spaces",
       {{"t.txt", "one\n"}},
       {"add", "t.txt", "   "},
       {},
       "",
       "nimbrel-cli: a TEXT of blanks only is no tagline; nothing added\n",
       1,
       {{"t.txt", "one\n"}}},
      {"a tab among others",
       {{"t.txt", "one\n"}},
       {"add", "t.txt", "two", " \t "},
       {},
       "",
       "nimbrel-cli: a TEXT of blanks only is no tagline; nothing added\n",
       1,
       {{"t.txt", "one\n"}}},
  });
}

// --- dups as grep counts
// ----------------------------------------------------------

TEST(Outcome, DupsExitsOneWhenThereAreNone) {
  // Status 0 means duplicates were found and 1 that there were none, with nothing printed. For
  // "a\na\n" the report is the count, a tab and the text, then a line with a leading tab for each
  // place, as FILE:LINE.
  RunCases({
      {"none", {{"t.txt", "a\nb\n"}}, {"dups", "t.txt"}, {}, "", "", 1},
      {"empty", {{"t.txt", ""}}, {"dups", "t.txt"}, {}, "", "", 1},
      {"one",
       {{"t.txt", "a\na\n"}},
       {"dups", "t.txt"},
       {},
       "2\ta\n\tt.txt:1\n\tt.txt:2\n",
       "",
       0},
  });
}

// --- the output is one of the inputs
// -------------------------------------------------

TEST(Outcome, AnOutputThatIsAnInputIsRefused) {
  // Fits the rows that name t.txt as an argument. Those reading it as `-` spell out their own
  // message, because the input is reported by the name it was given.
  const std::string refused =
      "nimbrel-cli: t.txt: input file is also the output\n";
  // A comparison of names would not be enough: /dev/stdout and `-` lead to t.txt too. In the
  // second row o.txt comes first and has a match, but t.txt stays "cat\n", so the refusal comes
  // before any output. The last row shows that appending to a different file still works.
  RunCases({
      {"find >> FILE",
       {{"t.txt", "cat\n"}},
       {"find", "a", "t.txt"},
       AppendTo("t.txt"),
       "",
       refused,
       2,
       {{"t.txt", "cat\n"}}},
      {"find >> FILE among others",
       {{"o.txt", "a cat\n"}, {"t.txt", "cat\n"}},
       {"find", "a", "o.txt", "t.txt"},
       AppendTo("t.txt"),
       "",
       refused,
       2,
       {{"t.txt", "cat\n"}}},
      {"find -o /dev/stdout >> FILE",
       {{"t.txt", "cat\n"}},
       {"find", "a", "t.txt", "-o", "/dev/stdout"},
       AppendTo("t.txt"),
       "",
       refused,
       2,
       {{"t.txt", "cat\n"}}},
      {"find from standard input >> that file",
       {{"t.txt", "cat\n"}},
       [] {
         return std::vector<std::string>{"find", "a", "-"};
       }(),
       [] {
         InProcessOptions o;
         // RunCases resolves both names to the same path, so the command reads and appends to one
         // file without its name on the command line.
         o.stdin_path = "t.txt";
         o.stdout_append = "t.txt";
         return o;
       }(),
       "",
       "nimbrel-cli: -: input file is also the output\n",
       2,
       {{"t.txt", "cat\n"}}},
      {"find -o FILE from that file on standard input",
       {{"t.txt", "cat\n"}},
       {"find", "-y", "a", "-", "-o", "t.txt"},
       StdinFile("t.txt"),
       "",
       "nimbrel-cli: -: input file is also the output\n",
       2,
       {{"t.txt", "cat\n"}}},
      {"sort -o /dev/stdout >> FILE",
       {{"t.txt", "b\na\n"}},
       {"sort", "t.txt", "-o", "/dev/stdout"},
       AppendTo("t.txt"),
       "",
       refused,
       2,
       {{"t.txt", "b\na\n"}}},
      {"sort >> another file is written",
       {{"t.txt", "b\na\n"}, {"o.txt", "x\n"}},
       {"sort", "t.txt"},
       AppendTo("o.txt"),
       "",
       "",
       0,
       {{"o.txt", "x\na\nb\n"}}},
  });
}

// --- messages
// ---------------------------------------------------------------------

TEST(Outcome, MessagesGiveTheSystemsReasonAndQuoteOddNames) {
  // Odd names come out in shell quoting: a, newline, b is shown as 'a'$'\n''b', and the escape
  // byte as \033, so no raw control byte reaches the terminal. A plain name such as nodir/x stays
  // unquoted. A missing input gives status 2, an output that cannot be made gives 1.
  RunCases({
      {"an output in a missing folder",
       {{"t.txt", "a\n"}},
       {"sort", "t.txt", "-o", "nodir/x"},
       {},
       "",
       "nimbrel-cli: nodir/x: No such file or directory\n",
       1},
      {"a name with a newline",
       {},
       {"random", "a\nb"},
       {},
       "",
       "nimbrel-cli: 'a'$'\\n''b': No such file or directory\n",
       2},
      {"a name with an escape",
       {},
       {"dups", "x\033[2Jy"},
       {},
       "",
       "nimbrel-cli: 'x'$'\\033''[2Jy': No such file or directory\n",
       2},
      {"random on a full disk",
       {{"t.txt", "a\n"}},
       {"random", "t.txt"},
       StdoutFull(),
       "",
       "nimbrel-cli: standard output: No space left on device\n",
       2},
      {"random -n on a full disk",
       {{"t.txt", "a\n"}},
       {"random", "-n", "2", "t.txt"},
       StdoutFull(),
       "",
       "nimbrel-cli: standard output: No space left on device\n",
       2},
      {"dups on a full disk",
       {{"t.txt", "a\na\n"}},
       {"dups", "t.txt"},
       StdoutFull(),
       "",
       "nimbrel-cli: standard output: No space left on device\n",
       2},
      {"grab on a full disk",
       {{"mail", "From: a@b\n\nhi\n\n... a tag\n"}},
       {"grab", "t.txt"},
       [] {
         // The tag is in t.txt although its echo failed, so status 1 here does not mean that
         // nothing was added.
         InProcessOptions o = StdinFile("mail");
         o.stdout_full = true;
         return o;
       }(),
       "",
       "nimbrel-cli: standard output: No space left on device\n",
       1,
       {{"t.txt", "a tag\n"}}},
      {"sort on a full disk",
       {{"t.txt", "b\na\n"}},
       {"sort", "t.txt"},
       StdoutFull(),
       "",
       "nimbrel-cli: standard output: No space left on device\n",
       1},
      {"find on a full disk",
       {{"t.txt", "a\n"}},
       {"find", "a", "t.txt"},
       StdoutFull(),
       "",
       "nimbrel-cli: standard output: No space left on device\n",
       2},
  });
}

// --- the editor without a terminal
// --------------------------------------------------

TEST(Outcome, EditWithoutATerminalStartsNoTerminalEditor) {
  // Cleared in addition to VISUAL and EDITOR, which RunCases handles. Both guards outlive the call
  // below.
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  // The sorted file is written before the editor is tried: out.txt holds "a\nb\n" even though the
  // command ends with 1.
  RunCases({
      {"sort",
       {{"in.txt", "b\na\n"}},
       {"sort", "-y", "-o", "out.txt", "--edit", "in.txt"},
       {},
       "",
       "nimbrel-cli: out.txt: no terminal for the text editor; set VISUAL "
       "to an editor that needs none\n",
       1,
       {{"out.txt", "a\nb\n"}}},
  });
}

}  // namespace
}  // namespace nimbrel::testing
