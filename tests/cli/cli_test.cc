// SPDX-License-Identifier: GPL-3.0-or-later
// nimbrel-cli as a user runs it: the real binary, its exit status and its
// two output streams.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/fuzz/reference_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

using ::testing::HasSubstr;

ProcessResult Cli(const std::vector<std::string>& args,
                  const ProcessOptions& options = {}) {
  ProcessResult result = RunProcess(CliPath(), args, options);
  EXPECT_FALSE(result.timed_out) << "nimbrel-cli did not finish";
  return result;
}

class CliTest : public ::testing::Test {
 protected:
  // Runs in the test's folder.
  ProcessOptions InDir() const {
    ProcessOptions options;
    options.working_dir = dir.str();
    return options;
  }

  TempDir dir;
};

// The names in a folder with their contents, to show nothing was made.
std::map<std::string, std::string> Listing(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? ReadBytes(entry.path().string()) : "";
  }
  return files;
}

// --- usage -----------------------------------------------------------------

TEST(CliUsage, BadUsageExitsTwoWithAHint) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"shuffle", "tags.txt"},
      {"sort"},
      {"sort", "a.txt", "b.txt"},
      {"sort", "-o"},
      {"sort", "-x", "tags.txt"},
      {"find", "tags.txt"},
      {"random", "70%"},
      {"random", "-y", "tags.txt"},
      {"random", "--edit", "tags.txt"},
      {"sort", "-yx", "tags.txt"},
      {"sort", "-y", "-o"},
      {"find", "-u", "a", "tags.txt"},
      {"random", "-o", "out.txt", "tags.txt"},
      {"sort", "--yes=no", "tags.txt"},
  };
  for (const auto& args : cases) {
    ProcessResult run = Cli(args);
    std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(run.exit_status, 2) << shown;
    EXPECT_THAT(run.err, HasSubstr("Try 'nimbrel-cli --help'.")) << shown;
    EXPECT_EQ(run.out, "") << shown;
  }
}

TEST(CliUsage, HelpAndVersionGoToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    ProcessResult help = Cli({flag});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: nimbrel-cli sort"));
    EXPECT_EQ(help.err, "");
  }
  ProcessResult sort_help = Cli({"sort", "--help"});
  EXPECT_EQ(sort_help.exit_status, 0);
  EXPECT_THAT(sort_help.out, HasSubstr("Usage:"));

  for (const char* flag : {"--version", "-V"}) {
    ProcessResult version = Cli({flag});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_THAT(version.out,
                ::testing::StartsWith("nimbrel-cli " NIMBREL_VERSION
                                      "\nLicense GPL-3.0-or-later"));
  }
  EXPECT_THAT(Cli({"random", "-V"}).out, HasSubstr("GPL-3.0-or-later"));
}

TEST_F(CliTest, ShortOptionsCombine) {
  std::string input = dir.Write("tags.txt", "b\r\na\r\nb\r\n");
  dir.Write("one.txt", "old\r\n");
  dir.Write("two.txt", "old\r\n");
  ProcessOptions options;
  options.working_dir = dir.str();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"sort", "-yuo", "one.txt", "tags.txt"},
        std::vector<std::string>{"sort", "-uyotwo.txt", "tags.txt"}}) {
    ProcessResult run = Cli(args, options);
    EXPECT_EQ(run.exit_status, 0) << args[1] << ": " << run.err;
  }
  EXPECT_EQ(ReadBytes(dir.File("one.txt")), "a\r\nb\r\n");
  EXPECT_EQ(ReadBytes(dir.File("two.txt")), "a\r\nb\r\n");
}

TEST_F(CliTest, UniqueDropsExactDuplicatesOnly) {
  std::string input =
      dir.Write("tags.txt", "b\r\nB\r\nb\r\n\r\nb \r\na\r\nb\r\na\r\n");
  ProcessResult run = Cli({"sort", "-u", input});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "B\r\na\r\nb\r\nb \r\n");
  EXPECT_EQ(Cli({"sort", input}).out, "B\r\na\r\na\r\nb\r\nb\r\nb\r\nb \r\n");
}

// --- standard output and input ---------------------------------------------

// Without -o the result goes to standard output: no question, no file.
TEST_F(CliTest, ResultsGoToStandardOutputAndNothingIsCreated) {
  std::string input = dir.Write("tags.txt", "pear\r\napple\r\n\r\nzed\r\n");
  dir.Write("tag_outp.txt", "an old output\r\n");
  const auto before = Listing(dir);
  ProcessResult sort = Cli({"sort", input}, InDir());
  EXPECT_EQ(sort.exit_status, 0) << sort.err;
  EXPECT_EQ(sort.out, "apple\r\npear\r\nzed\r\n");
  EXPECT_EQ(sort.err, "");  // no question, no "Done Sorting!", no bar
  ProcessResult find = Cli({"find", "P", input}, InDir());
  EXPECT_EQ(find.exit_status, 0) << find.err;
  EXPECT_EQ(find.out, "pear\r\napple\r\n");
  EXPECT_EQ(find.err, "");
  EXPECT_EQ(Listing(dir), before);
  EXPECT_EQ(ReadBytes(input), "pear\r\napple\r\n\r\nzed\r\n");
}

// "-" is standard input for every command: Sort reads it whole, Find and
// Random as it comes. An output keeps its input's line ends.
TEST_F(CliTest, DashIsStandardInputForEachCommand) {
  ProcessOptions lf = InDir();
  lf.input = Input::kPipe;
  lf.stdin_bytes = "b\nA cat\na\n\ncat b\n";
  ProcessOptions crlf = lf;
  crlf.stdin_bytes = "b\r\nA cat\r\na\r\n\r\ncat b\r\n";

  EXPECT_EQ(Cli({"sort", "-"}, lf).out, "A cat\na\nb\ncat b\n");
  EXPECT_EQ(Cli({"sort", "-"}, crlf).out, "A cat\r\na\r\nb\r\ncat b\r\n");
  EXPECT_EQ(Cli({"find", "CAT", "-"}, lf).out, "A cat\ncat b\n");
  EXPECT_EQ(Cli({"find", "CAT", "-"}, crlf).out, "A cat\r\ncat b\r\n");
  const std::set<std::string> taglines = {"b\n", "A cat\n", "a\n", "cat b\n"};
  ProcessResult random = Cli({"random", "-"}, lf);
  EXPECT_EQ(random.exit_status, 0) << random.err;
  EXPECT_TRUE(taglines.count(random.out)) << random.out;

  ProcessResult sorted = Cli({"sort", "-yo", "sorted.txt", "-"}, lf);
  EXPECT_EQ(sorted.exit_status, 0) << sorted.err;
  EXPECT_EQ(ReadBytes(dir.File("sorted.txt")), "A cat\na\nb\ncat b\n");
  ProcessResult empty = Cli({"random", "-"}, InDir());
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_EQ(empty.err, "nimbrel-cli: -: No tagline in the file\n");
}

// A FIFO named as FILE (a shell's <(...), /dev/stdin on a pipe) is read as
// it comes, as standard input is.
TEST_F(CliTest, NamedPipesAreRead) {
  const std::string fifo = dir.File("fifo");
  struct Case {
    std::vector<std::string> args;
    std::set<std::string> outs;  // what may come out
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"sort", fifo}, {"a\nb\n"}, ""},
      {{"find", "a", fifo}, {"a\n"}, ""},
      {{"random", fifo}, {"a\n", "b\n"}, ""},
      {{"find", "", fifo},
       {""},
       "nimbrel-cli: You must input the text to find!\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      std::ofstream out(fifo, std::ios::binary);
      out << "b\na\n";
    });
    ProcessResult run = Cli(c.args);
    writer.join();
    std::filesystem::remove(fifo);
    EXPECT_TRUE(c.outs.count(run.out)) << c.args[0] << ": " << run.out;
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
}

// Find goes through several files in turn, into one output that ends every
// line as the first input ends its lines.
TEST_F(CliTest, FindReadsSeveralFilesInOneLineEnd) {
  std::string a = dir.Write("a.txt", "one cat\r\ndog\r\n");
  std::string b = dir.Write("b.txt", "two cats\nbird\n");
  std::string c = dir.Write("c.txt", "cat on a mat\rno\r");
  ProcessOptions in = InDir();
  in.input = Input::kPipe;
  in.stdin_bytes = "cat three\n";
  ProcessResult run = Cli({"find", "cat", "a.txt", "-", b, c}, in);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "one cat\r\ncat three\r\ntwo cats\r\ncat on a mat\r\n");
  ProcessResult lf = Cli({"find", "cat", b, a, c}, InDir());
  EXPECT_EQ(lf.out, "two cats\none cat\ncat on a mat\n");

  ProcessResult to_file = Cli({"find", "-o", "cats.txt", "cat", a, b}, in);
  EXPECT_EQ(to_file.exit_status, 0) << to_file.err;
  EXPECT_EQ(ReadBytes(dir.File("cats.txt")), "one cat\r\ntwo cats\r\n");
}

// As grep takes its FILEs: each that cannot be read is named, the others
// are searched, and the exit status is 2 when one failed, else 0 when a
// line was found and 1 when none was. With -o nothing is written unless
// every FILE was read.
TEST_F(CliTest, FindTakesItsFilesAsGrepDoes) {
  const std::string a = dir.Write("a.txt", "one cat\r\ndog\r\n");
  const std::string b = dir.Write("b.txt", "two cats\nbird\n");
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string out;
    std::string err;
  };
  const std::string none = "nimbrel-cli: none.txt: No such file or directory\n";
  const std::string folder = "nimbrel-cli: folder: Is a directory\n";
  const Case cases[] = {
      {{"find", "cat", "a.txt", "b.txt"}, 0, "one cat\r\ntwo cats\r\n", ""},
      {{"find", "cow", "a.txt", "b.txt"}, 1, "", ""},
      {{"find", "cat", "a.txt", "none.txt", "folder", "b.txt"},
       2,
       "one cat\r\ntwo cats\r\n",
       none + folder},
      {{"find", "cat", "none.txt", "b.txt"}, 2, "two cats\n", none},
      {{"find", "cow", "folder", "b.txt"}, 2, "", folder},
      {{"find", "cat", "none.txt"}, 2, "", none},
      {{"find", "-o", "out.txt", "cat", "a.txt", "none.txt"}, 2, "", none},
      {{"find", "-o", "out.txt", "cat", "none.txt"}, 2, "", none},
      {{"find", "-o", "out.txt", "cow", "a.txt"}, 1, "", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.File("out.txt"));
    ProcessResult run = Cli(c.args, InDir());
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.exit_status, c.exit_status) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    const bool written = std::filesystem::exists(dir.File("out.txt"));
    EXPECT_EQ(written, c.exit_status == 1 && c.args[1] == "-o") << shown;
  }
  EXPECT_EQ(ReadBytes(dir.File("out.txt")), "");
}

// Enough FILEs that their kinds are looked up by several threads and
// their searches run at once: a FIFO, missing ones and a folder among
// them are each taken as with a few FILEs, in the FILEs' order.
TEST_F(CliTest, FindOverManyFilesKeepsTheirOrderAndKinds) {
  std::filesystem::create_directory(dir.path() / "folder");
  const std::string fifo = dir.File("fifo");
  // With a FIFO the files are searched one after the other; without, at
  // once.
  for (bool with_fifo : {true, false}) {
    std::vector<std::string> args = {"find", "cat"};
    std::string out;
    std::string err;
    for (int k = 0; k < 1200; ++k) {
      const std::string name = "f" + std::to_string(k) + ".txt";
      if (k == 700 && with_fifo) {
        args.push_back("fifo");
        out += "piped cat\r\n";
      } else if (k % 97 == 5) {
        args.push_back(name);  // never made
        err += "nimbrel-cli: " + name + ": No such file or directory\n";
      } else if (k == 900) {
        args.push_back("folder");
        err += "nimbrel-cli: folder: Is a directory\n";
      } else {
        const bool holds = k % 3 == 0;
        const std::string line = "cat " + std::to_string(k) + "\r\n";
        dir.Write(name, holds ? line + "dog\r\n" : "dog\r\n");
        args.push_back(name);
        if (holds) out += line;
      }
    }
    if (with_fifo) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    std::thread writer([&] {
      if (!with_fifo) return;
      std::ofstream pipe(fifo, std::ios::binary);
      pipe << "piped cat\nno\n";
    });
    ProcessResult run = Cli(args, InDir());
    writer.join();
    std::filesystem::remove(fifo);
    EXPECT_EQ(run.exit_status, 2) << with_fifo;
    EXPECT_TRUE(run.out == out) << with_fifo;
    EXPECT_EQ(run.err, err) << with_fifo;
  }
}

// A dot-file is hidden from listings only: named, it is a file like any
// other, for every command, as input and as output.
TEST_F(CliTest, DotFilesAreFiles) {
  dir.Write(".taglines", "b\na cat\n");
  EXPECT_EQ(Cli({"sort", ".taglines"}, InDir()).out, "a cat\nb\n");
  EXPECT_EQ(Cli({"find", "cat", ".taglines"}, InDir()).out, "a cat\n");
  ProcessResult random = Cli({"random", ".taglines"}, InDir());
  EXPECT_EQ(random.exit_status, 0) << random.err;
  EXPECT_TRUE(random.out == "b\n" || random.out == "a cat\n") << random.out;
  ProcessResult sort = Cli({"sort", "-o", ".sorted", ".taglines"}, InDir());
  EXPECT_EQ(sort.exit_status, 0) << sort.err;
  EXPECT_EQ(ReadBytes(dir.File(".sorted")), "a cat\nb\n");
}

// --- -o PATH ---------------------------------------------------------------

// -o is relative to the working folder, as sort -o takes it, or absolute.
TEST_F(CliTest, OutputIsRelativeToTheWorkingFolderOrAbsolute) {
  std::filesystem::create_directories(dir.path() / "sub");
  std::filesystem::create_directories(dir.path() / "elsewhere");
  dir.Write("sub/tags.txt", "b\na\n");
  ProcessResult relative =
      Cli({"sort", "-o", "sorted.txt", "sub/tags.txt"}, InDir());
  EXPECT_EQ(relative.exit_status, 0) << relative.err;
  EXPECT_EQ(ReadBytes(dir.File("sorted.txt")), "a\nb\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub/sorted.txt"));

  ProcessResult absolute = Cli({"find", "-o", dir.File("elsewhere/found.txt"),
                                "a", dir.File("sub/tags.txt")});
  EXPECT_EQ(absolute.exit_status, 0) << absolute.err;
  EXPECT_EQ(ReadBytes(dir.File("elsewhere/found.txt")), "a\n");

  ProcessOptions in_sub = InDir();
  in_sub.working_dir = dir.File("sub");
  ProcessResult up = Cli(
      {"sort", "-o", "../elsewhere/up.txt", dir.File("sub/tags.txt")}, in_sub);
  EXPECT_EQ(up.exit_status, 0) << up.err;
  EXPECT_EQ(ReadBytes(dir.File("elsewhere/up.txt")), "a\nb\n");
}

// Every message is one line that names the file it is about, as given;
// a missing file, a folder and a device are told apart (a FIFO is read).
TEST_F(CliTest, SortRefusalsSayWhyAndExitOne) {
  std::string input = dir.Write("tags.txt", "b\r\na\r\n");
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"sort", "missing.txt"},
       "nimbrel-cli: missing.txt: No such file or directory\n"},
      {{"sort", "-o", "out.txt", "missing.txt"},
       "nimbrel-cli: missing.txt: No such file or directory\n"},
      {{"sort", dir.str() + "/"},
       "nimbrel-cli: " + dir.str() + "/: Is a directory\n"},
      {{"sort", "folder"}, "nimbrel-cli: folder: Is a directory\n"},
      {{"sort", "/dev/null"},
       "nimbrel-cli: /dev/null: Is a device, not a file\n"},
      {{"sort", "-o", "", input}, "nimbrel-cli: You must input a filename!\n"},
  };
  const auto before = Listing(dir);
  for (const Case& c : cases) {
    ProcessResult run = Cli(c.args, InDir());
    EXPECT_EQ(run.exit_status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Listing(dir), before);
}

TEST_F(CliTest, OverwriteIsRefusedWithoutATerminal) {
  std::string input = dir.Write("tags.txt", "b\r\na\r\n");
  std::string output = dir.Write("out.txt", "keep me\r\n");
  ProcessOptions from_pipe = InDir();
  from_pipe.input = Input::kPipe;
  from_pipe.stdin_bytes = "y\n";  // a pipe is not a terminal: never read
  for (const ProcessOptions& options : {InDir(), from_pipe}) {
    ProcessResult run = Cli({"sort", "-o", "out.txt", input}, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              "nimbrel-cli: out.txt: Output file already exists!  "
              "Overwrite? No: standard input is not a terminal (-y answers "
              "Yes)\n");
    EXPECT_EQ(ReadBytes(output), "keep me\r\n");
  }

  ProcessResult in_place = Cli({"sort", "-o", input, "tags.txt"}, InDir());
  EXPECT_EQ(in_place.exit_status, 1);
  EXPECT_THAT(in_place.err,
              HasSubstr("tags.txt: Output file is input file!  Overwrite? No"));
  EXPECT_EQ(ReadBytes(input), "b\r\na\r\n");
}

TEST_F(CliTest, YesOverwritesAndSortsInPlace) {
  std::string input = dir.Write("tags.txt", "b\r\na\r\n");
  std::string output = dir.Write("out.txt", "old\r\n");
  ProcessResult run = Cli({"sort", "-y", "-o", output, input});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(output), "a\r\nb\r\n");

  ProcessResult in_place =
      Cli({"sort", "tags.txt", "-y", "--output=tags.txt"}, InDir());
  EXPECT_EQ(in_place.exit_status, 0) << in_place.err;
  EXPECT_EQ(ReadBytes(input), "a\r\nb\r\n");
}

TEST_F(CliTest, OutputSpeltOtherwiseIsStillTheInput) {
  std::string input = dir.Write("tags.txt", "b\r\na\r\n");
  std::filesystem::create_symlink(input, dir.File("link.txt"));
  // Taking the input for an "existing output" would lose it.
  ProcessResult find =
      Cli({"find", "-y", "-o", "./tags.txt", "a", input}, InDir());
  EXPECT_EQ(find.exit_status, 2);
  EXPECT_EQ(find.err,
            "nimbrel-cli: " + input + ": Output file is input file!\n");
  EXPECT_EQ(ReadBytes(input), "b\r\na\r\n");

  ProcessResult asked = Cli({"sort", "-o", "link.txt", "tags.txt"}, InDir());
  EXPECT_EQ(asked.exit_status, 1);
  EXPECT_THAT(asked.err, HasSubstr("Output file is input file!  Overwrite?"));
  EXPECT_EQ(ReadBytes(input), "b\r\na\r\n");

  ProcessResult spelt = Cli({"sort", "-y", "-o", "./tags.txt", input}, InDir());
  EXPECT_EQ(spelt.exit_status, 0) << spelt.err;
  EXPECT_EQ(ReadBytes(input), "a\r\nb\r\n");
}

// The window's limit of 65535 taglines is none of a Unix sort: 100,000 and
// 1,000,000 taglines (duplicates, shared starts, bytes above 0x7F, a NUL)
// come out in byte order as LC_ALL=C sort gives them, -u as sort -u, in
// place as well.
TEST_F(CliTest, SortHasNoTaglineLimit) {
  for (const int count : {100000, 1000000}) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<std::string> lines;
    std::string file;
    for (int k = 0; k < count; ++k) {
      std::string line = k % 7 == 0 ? "shared start of a tagline " : "";
      const int size = 1 + static_cast<int>(random() % 12);
      for (int b = 0; b < size; ++b) {
        line += static_cast<char>("ab\xC3\xA9Z \x01\xFF\x00"[random() % 8]);
      }
      lines.push_back(line);
      file += line + (k % 3 == 0 ? "\n\n" : "\n");
    }
    dir.Write("tags.txt", file);
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines) sorted += line + "\n";
    std::string unique;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k == 0 || lines[k] != lines[k - 1]) unique += lines[k] + "\n";
    }
    ProcessResult run = Cli({"sort", "tags.txt"}, InDir());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(run.out == sorted) << count << " taglines not in byte order";
    ProcessResult in_place =
        Cli({"sort", "-yuo", "tags.txt", "tags.txt"}, InDir());
    EXPECT_EQ(in_place.exit_status, 0) << in_place.err;
    EXPECT_TRUE(ReadBytes(dir.File("tags.txt")) == unique)
        << count << " taglines not unique in byte order";
  }
}

TEST_F(CliTest, FileErrorIsReportedAndFails) {
  std::string input = dir.Write("tags.txt", "b\r\na\r\n");
  // A destination in a folder that does not exist.
  ProcessResult run = Cli({"sort", "-o", "nowhere/out.txt", input}, InDir());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.err, ::testing::StartsWith("nimbrel-cli: nowhere/out.txt: "));
  // The system's reason alone: the window's error numbers mean nothing here.
  EXPECT_EQ(run.err,
            "nimbrel-cli: nowhere/out.txt: No such file or directory\n");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.out, "");
}

// --- questions on a terminal -----------------------------------------------

TEST_F(CliTest, QuestionIsAskedOnTheTerminal) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  std::string input = dir.Write("tags.txt", "b\r\na\r\n");
  std::string output = dir.Write("out.txt", "old\r\n");
  ProcessOptions no = InDir();
  no.input = Input::kTerminal;
  no.answer = "n\n";
  ProcessResult refused = Cli({"sort", "-o", "out.txt", input}, no);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("nimbrel-cli: out.txt: Output file already exists!  "
                        "Overwrite? [y/N] "));
  EXPECT_EQ(ReadBytes(output), "old\r\n");

  ProcessOptions yes = no;
  yes.answer = "Y\n";
  ProcessResult accepted = Cli({"sort", "-o", "out.txt", input}, yes);
  EXPECT_EQ(accepted.exit_status, 0) << accepted.err;
  EXPECT_EQ(ReadBytes(output), "a\r\nb\r\n");
  // Standard error is the terminal here, so the bar was drawn and wiped.
  EXPECT_THAT(accepted.err, HasSubstr("Please Wait, Sorting Taglines... ["));
  EXPECT_THAT(accepted.err, HasSubstr("\r\033[K"));
}

// --- find ------------------------------------------------------------------

TEST_F(CliTest, FindCopiesMatchingLinesSilently) {
  std::string input =
      dir.Write("tags.txt", "A Cat sat\r\ndog\r\nconCATenate\r\n\r\nCAT");
  ProcessResult run = Cli({"find", "cat", input, "-o", "cats.txt"}, InDir());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");  // no "Done Finding!"
  EXPECT_EQ(ReadBytes(dir.File("cats.txt")),
            "A Cat sat\r\nconCATenate\r\nCAT\r\n");
}

TEST_F(CliTest, FindTextMayFollowDoubleDash) {
  std::string input = dir.Write("tags.txt", "a -v line\r\nplain\r\n");
  ProcessResult run = Cli({"find", "-y", "--", "-V", input});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "a -v line\r\n");
}

TEST_F(CliTest, FindRefusalsSayWhyAndExitTwo) {
  std::string input = dir.Write("tags.txt", "x\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"find", "", input}, "nimbrel-cli: You must input the text to find!\n"},
      {{"find", "-o", "out.txt", "", input},
       "nimbrel-cli: You must input the text to find!\n"},
      {{"find", "x", "none.txt"},
       "nimbrel-cli: none.txt: No such file or directory\n"},
      {{"find", "-y", "-o", "tags.txt", "x", input},
       "nimbrel-cli: " + input + ": Output file is input file!\n"},
  };
  for (const Case& c : cases) {
    ProcessResult run = Cli(c.args, InDir());
    EXPECT_EQ(run.exit_status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ReadBytes(input), "x\r\n");

  dir.Write("out.txt", "old\r\n");
  ProcessResult no = Cli({"find", "-o", "out.txt", "x", input}, InDir());
  EXPECT_EQ(no.exit_status, 2);
  EXPECT_EQ(
      no.err,
      "nimbrel-cli: out.txt: Output file already exists!  "
      "Overwrite? No: standard input is not a terminal (-y answers Yes)\n");
  EXPECT_EQ(ReadBytes(dir.File("out.txt")), "old\r\n");
}

// --- real files --------------------------------------------------------------

// Debian's Russian fortune files, joined as a user merging tagline
// collections would join them: two of them end their lines with CR LF, the
// rest with LF (the first file's, which the outputs take). Every command
// must see the lines a plain reading sees.
TEST_F(CliTest, JoinedFortuneFilesReadAsTheirLinesAre) {
  const std::filesystem::path fortunes = "/usr/share/games/fortunes/ru";
  if (!std::filesystem::is_directory(fortunes)) {
    GTEST_SKIP() << "fortunes-ru is not installed";
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(fortunes)) {
    const auto& path = entry.path();
    if (entry.is_regular_file() && !entry.is_symlink() &&
        path.extension() != ".dat" && path.extension() != ".u8") {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  std::string joined;
  std::string few;  // few enough taglines for Sort
  for (const auto& path : files) {
    const std::string bytes = ReadBytes(path.string());
    joined += bytes;
    const std::string name = path.filename().string();
    if (name == "2001.03" || name == "amur" || name == "b0") few += bytes;
  }
  ASSERT_NE(joined.find('\r'), std::string::npos);
  ASSERT_EQ(joined[joined.find_first_of("\r\n")], '\n');
  const std::string all = dir.Write("all.txt", joined);
  const std::vector<std::string> lines = fuzz::ReferenceLines(joined);

  ProcessResult find =
      Cli({"find", "-y", "-o", "found.txt", "LINUX", all}, InDir());
  ASSERT_EQ(find.exit_status, 0) << find.err;
  std::string found;
  for (const std::string& line : lines) {
    std::string lower = line;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("linux") != std::string::npos) found += line + "\n";
  }
  EXPECT_FALSE(found.empty());
  EXPECT_EQ(ReadBytes(dir.File("found.txt")), found);

  const std::set<std::string> known(lines.begin(), lines.end());
  for (int draw = 0; draw < 3; ++draw) {
    ProcessResult random = Cli({"random", all});
    ASSERT_EQ(random.exit_status, 0) << random.err;
    ASSERT_TRUE(random.out.ends_with('\n'));
    EXPECT_TRUE(known.count(random.out.substr(0, random.out.size() - 1)))
        << random.out;
  }

  const std::string some = dir.Write("some.txt", few);
  ProcessResult sort = Cli({"sort", "-y", "-o", "some.txt", some}, InDir());
  ASSERT_EQ(sort.exit_status, 0) << sort.err;
  std::vector<std::string> taglines = fuzz::ReferenceLines(few);
  std::erase(taglines, "");
  std::sort(taglines.begin(), taglines.end());
  std::string sorted;
  for (const std::string& line : taglines) sorted += line + "\n";
  EXPECT_EQ(ReadBytes(some), sorted);
}

// --- random ----------------------------------------------------------------

TEST_F(CliTest, RandomPrintsOneLineOfTheFile) {
  std::string input = dir.Write("tags.txt", "first\r\nsecond\r\nthird");
  // In the file's line end.
  const std::set<std::string> lines = {"first\r\n", "second\r\n", "third\r\n"};
  for (int i = 0; i < 5; ++i) {
    ProcessResult run = Cli({"random", input});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(lines.count(run.out)) << run.out;
  }
}

TEST_F(CliTest, RandomWritesTheBytesUnchanged) {
  const std::string line = "caf\xc3\xa9 \xff\xfe raw\tbytes";
  std::string one = dir.Write("one.txt", "\r\n\r\n" + line + "\r\n\r\n");
  for (int i = 0; i < 5; ++i) {
    ProcessResult run = Cli({"random", one});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, line + "\r\n") << "an empty line was drawn";
  }
}

TEST_F(CliTest, RandomWithoutATaglineFails) {
  std::string empty = dir.Write("empty.txt", "");
  std::string blank = dir.Write("blank.txt", "\r\n\r\n");
  std::string unix_blank = dir.Write("unix.txt", "\n\n");
  ProcessResult one = Cli({"random", empty});
  EXPECT_EQ(one.exit_status, 1);
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(one.err, "nimbrel-cli: " + empty + ": No tagline in the file\n");
  ProcessResult three = Cli({"random", empty, blank, unix_blank});
  EXPECT_EQ(three.exit_status, 1);
  EXPECT_EQ(three.out, "");
  EXPECT_EQ(three.err, "nimbrel-cli: No tagline in any of the 3 files\n");
}

// Each output ends its lines as its input's first line ends: LF when that
// is a lone LF, CR LF for the other two, LF when there is none.
TEST_F(CliTest, OutputsTakeTheInputsLineEnd) {
  struct Case {
    std::string input, sorted, found;
  };
  const std::vector<Case> cases = {
      {"delta\ncharlie\r\nbravo\nalpha\n", "alpha\nbravo\ncharlie\ndelta\n",
       "charlie\n"},
      {"delta\r\ncharlie\nbravo\ralpha",
       "alpha\r\nbravo\r\ncharlie\r\ndelta\r\n", "charlie\r\n"},
      {"charlie", "charlie\n", "charlie\n"},
  };
  for (const Case& c : cases) {
    const std::string input = dir.Write("tags.txt", c.input);
    ProcessResult find =
        Cli({"find", "-o", "found.txt", "-y", "ARL", input}, InDir());
    EXPECT_EQ(find.exit_status, 0) << find.err;
    EXPECT_EQ(ReadBytes(dir.File("found.txt")), c.found) << c.input;
    ProcessResult sort = Cli({"sort", "-o", "tags.txt", "-y", input}, InDir());
    ProcessResult out = Cli({"sort", input});
    EXPECT_EQ(out.out, c.sorted) << "standard output, " << c.input;
    EXPECT_EQ(sort.exit_status, 0) << sort.err;
    EXPECT_EQ(ReadBytes(input), c.sorted) << c.input;
  }
}

// As grep takes its FILEs: the taglines of the files that can be read are
// drawn from, each other FILE is named, and the exit status is 2 then.
TEST_F(CliTest, RandomDrawsFromTheFilesThatAreThere) {
  std::string good = dir.Write("tags.txt", "x\r\n");
  std::string empty = dir.Write("empty.txt", "\r\n");
  std::filesystem::create_directory(dir.path() / "folder");
  const std::string errors = "nimbrel-cli: " + dir.File("none.txt") +
                             ": No such file or directory\n"
                             "nimbrel-cli: " +
                             dir.File("folder") + ": Is a directory\n";
  for (const char* choice : {"", "-n2", "--match=x"}) {
    std::vector<std::string> args = {"random"};
    if (*choice) args.push_back(choice);
    for (const std::string& file :
         {dir.File("none.txt"), good, dir.File("folder")}) {
      args.push_back(file);
    }
    ProcessResult run = Cli(args);
    EXPECT_EQ(run.exit_status, 2) << choice;
    EXPECT_EQ(run.out, "x\r\n") << choice;  // the first file read's
    EXPECT_EQ(run.err, errors) << choice;

    args.back() = empty;
    args[args.size() - 2] = empty;
    ProcessResult nothing = Cli(args);
    EXPECT_EQ(nothing.exit_status, 2) << choice;
    EXPECT_EQ(nothing.out, "") << choice;
  }
  ProcessResult none = Cli({"random", empty});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.err, "nimbrel-cli: " + empty + ": No tagline in the file\n");
}

// Eight taglines in three files of different sizes, with empty lines and
// both line ends: each is drawn with chance 1/8 (chi-square over 800 draws,
// 7 degrees of freedom; 40 is exceeded by chance about once in 800,000
// runs, while a draw that favours one file's lines goes far beyond it).
TEST_F(CliTest, RandomIsUniformOverTheTaglinesOfAllFiles) {
  std::string a = dir.Write("a.txt", "one\r\n");
  std::string b = dir.Write("b.txt", "\ntwo\n\nthree\n");
  std::string c =
      dir.Write("c.txt", "four\r\nfive\r\n\r\nsix\r\nseven\r\neight");
  const std::vector<std::string> taglines = {"one",  "two", "three", "four",
                                             "five", "six", "seven", "eight"};
  std::map<std::string, int> seen;
  const int kDraws = 800;
  for (int i = 0; i < kDraws; ++i) {
    ProcessResult run = Cli({"random", a, b, c});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // In the first FILE's line end.
    ASSERT_TRUE(run.out.ends_with("\r\n"));
    ++seen[run.out.substr(0, run.out.size() - 2)];
  }
  double chi_square = 0;
  const double expected = kDraws / 8.0;
  for (const std::string& tagline : taglines) {
    const double d = seen[tagline] - expected;
    chi_square += d * d / expected;
  }
  EXPECT_EQ(seen.size(), 8u) << "drew something that is no tagline";
  EXPECT_LT(chi_square, 40.0);
}

// Draws started one right after another, or at the same moment, are
// independent: a clock seed repeats the draw of the moment before. 300
// draws in 30 bursts of 10 started together.
TEST_F(CliTest, BackToBackDrawsRepeatOnlyByChance) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "tagline " + std::to_string(i) + "\n";
  std::string input = dir.Write("tags.txt", many);
  constexpr int kBursts = 30;
  constexpr int kBurst = 10;
  std::vector<std::string> draws(kBursts * kBurst);
  for (int burst = 0; burst < kBursts; ++burst) {
    std::vector<std::thread> runs;
    for (int k = 0; k < kBurst; ++k) {
      runs.emplace_back([&, k] {
        draws[burst * kBurst + k] = Cli({"random", input}).out;
      });
    }
    for (std::thread& run : runs) run.join();
  }
  int in_bursts = 0;
  std::map<std::string, int> counts;
  for (int burst = 0; burst < kBursts; ++burst) {
    std::map<std::string, int> seen;
    for (int k = 0; k < kBurst; ++k) ++seen[draws[burst * kBurst + k]];
    for (const auto& [draw, count] : seen) in_bursts += count * (count - 1) / 2;
  }
  for (const std::string& draw : draws) ++counts[draw];
  int equal_pairs = 0;
  for (const auto& [draw, count] : counts) {
    EXPECT_TRUE(draw.starts_with("tagline ")) << draw;
    equal_pairs += count * (count - 1) / 2;
  }
  // By chance: 1.35 equal pairs within the bursts, 45 among all draws.
  EXPECT_LE(in_bursts, 8);
  EXPECT_LE(equal_pairs, 90);
}

// --- the progress bar -------------------------------------------------------

// True when the transcript of a terminal ends with the bar wiped: after
// the last bar drawn ("...%" and the erase to the line's end) comes the
// erase of the whole line.
bool BarWiped(const std::string& terminal) {
  const std::size_t drawn = terminal.rfind("%\x1b[K");
  if (drawn == std::string::npos) return false;
  return terminal.find("\r\x1b[K", drawn) != std::string::npos;
}

// `find ... | head -1`: head has what it wants and goes, the next write
// ends nimbrel-cli by SIGPIPE, and the bar it drew on the terminal is
// wiped first, so no "Please Wait" stays under head's line.
TEST_F(CliTest, BarIsWipedWhenAPipeClosesEarly) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  std::string lines;
  for (int k = 0; k < 200000; ++k)
    lines += "a cat of line " + std::to_string(k) + "\n";
  dir.Write("big.txt", lines);
  ProcessOptions options = InDir();
  options.input = Input::kTerminal;
  ProcessResult run = RunProcess(
      "/bin/sh", {"-c", "'" + CliPath() + "' find cat big.txt | head -1"},
      options);
  EXPECT_EQ(run.out, "a cat of line 0\n");
  EXPECT_THAT(run.err, HasSubstr("Please Wait, Finding Text..."));
  EXPECT_TRUE(BarWiped(run.err)) << ::testing::PrintToString(run.err);
}

// Ctrl+C while find waits for its input: the bar is wiped, and SIGINT ends
// the program as it would have.
TEST_F(CliTest, BarIsWipedOnAnInterrupt) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  ProcessOptions options = InDir();
  options.input = Input::kTerminal;
  options.answer_after = "Please Wait, Finding Text...";
  options.answer = "\x03";
  ProcessResult run = Cli({"find", "cat", "-"}, options);
  EXPECT_EQ(run.exit_status, -1) << "not ended by the signal";
  EXPECT_TRUE(BarWiped(run.err)) << ::testing::PrintToString(run.err);
}

// --- an output that is an input ----------------------------------------------

// `find TEXT FILE >> FILE` would read its own lines again without end; the
// shell opens FILE before nimbrel-cli runs, so only its identity tells.
// Refused as grep refuses it, whatever names the output, and FILE stays.
TEST_F(CliTest, FindIntoItsOwnInputIsRefused) {
  const std::string lines = "a cat\nno\nthe cat\n";
  ProcessOptions options = InDir();
  options.timeout = std::chrono::seconds(10);
  for (const char* redirect : {" >> tags.txt", " -o /dev/stdout >> tags.txt",
                               " -o /dev/fd/1 1<> tags.txt", " >> link.txt"}) {
    dir.Write("tags.txt", lines);
    std::filesystem::remove(dir.File("link.txt"));
    std::filesystem::create_hard_link(dir.File("tags.txt"),
                                      dir.File("link.txt"));
    ProcessResult run = RunProcess(
        "/bin/sh", {"-c", "'" + CliPath() + "' find cat tags.txt" + redirect},
        options);
    EXPECT_FALSE(run.timed_out) << redirect;
    EXPECT_EQ(run.exit_status, 2) << redirect;
    EXPECT_EQ(run.err, "nimbrel-cli: tags.txt: input file is also the output\n")
        << redirect;
    EXPECT_EQ(ReadBytes(dir.File("tags.txt")), lines) << redirect;
  }
  // Into another file it is written as ever.
  dir.Write("tags.txt", lines);
  ProcessResult other = RunProcess(
      "/bin/sh", {"-c", "'" + CliPath() + "' find cat tags.txt >> found.txt"},
      options);
  EXPECT_EQ(other.exit_status, 0) << other.err;
  EXPECT_EQ(ReadBytes(dir.File("found.txt")), "a cat\nthe cat\n");
}

// --- the editor ------------------------------------------------------------

// An "editor" that records the file it was started on.
std::string WriteRecordingEditor(const TempDir& dir) {
  std::string editor = dir.Write(
      "editor.sh",
      "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
      "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
  chmod(editor.c_str(), 0755);
  return editor;
}

TEST_F(CliTest, EditorStartsOnlyWithEdit) {
  std::string editor = WriteRecordingEditor(dir);
  // The flags of the settings file do not change the tool's behaviour.
  dir.Write("nimbrel.ini",
            "[Nimbrel]\r\nNocnfdlg = True\r\nText Editor = " + editor + "\r\n");
  std::string input = dir.Write("tags.txt", "b\r\na\r\n");
  ProcessOptions options;
  options.working_dir = dir.str();

  ProcessResult plain =
      Cli({"sort", "-o", "tag_outp.txt", "tags.txt"}, options);
  EXPECT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("opened")));

  ProcessResult asked =
      Cli({"sort", "--edit", "-o", "tag_outp.txt", "tags.txt"}, options);
  EXPECT_EQ(asked.exit_status, 1);
  EXPECT_THAT(asked.err, HasSubstr("Output file already exists!"));

  ProcessResult no_file = Cli({"sort", "--edit", "tags.txt"}, options);
  EXPECT_EQ(no_file.exit_status, 2) << "standard output cannot be edited";

  ProcessResult edited =
      Cli({"sort", "-y", "--edit", "-o", "tag_outp.txt", "tags.txt"}, options);
  EXPECT_EQ(edited.exit_status, 0) << edited.err;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(dir.File("opened")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(dir.File("opened")));
  EXPECT_EQ(ReadBytes(dir.File("opened")),
            (std::filesystem::canonical(dir.path()) / "tag_outp.txt").string());
  EXPECT_EQ(ReadBytes(input), "b\r\na\r\n");
}

std::string WaitForOpened(const TempDir& dir) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(dir.File("opened")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(dir.File("opened"))
             ? ReadBytes(dir.File("opened"))
             : "(the editor was not started)";
}

// "Text Editor = ed.sh" passed its test because ./ed.sh is there: that file
// is started, although the working directory is not on PATH.
TEST_F(CliTest, EditorNamedInTheWorkingDirectoryIsStarted) {
  WriteRecordingEditor(dir);
  std::filesystem::rename(dir.File("editor.sh"), dir.File("ed.sh"));
  dir.Write("nimbrel.ini", "[Nimbrel]\r\nText Editor = ed.sh\r\n");
  dir.Write("tags.txt", "b\r\na\r\n");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  ProcessOptions options;
  options.working_dir = dir.str();
  ProcessResult run =
      Cli({"sort", "--edit", "-o", "sorted.txt", "tags.txt"}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(WaitForOpened(dir),
            (std::filesystem::canonical(dir.path()) / "sorted.txt").string());
}

// --edit only reads the settings file: one that does not start with the
// header stays as it is, and $VISUAL (with its words) is used, which needs
// no terminal.
TEST_F(CliTest, EditLeavesABadSettingsFileInPlace) {
  std::filesystem::create_directory(dir.path() / "bin");
  WriteRecordingEditor(dir);
  dir.Write("bin/myed",
            "#!/bin/sh\nshift\nexec '" + dir.File("editor.sh") + "' \"$@\"\n");
  chmod(dir.File("bin/myed").c_str(), 0755);
  const std::string settings = "[nimbrel]\r\nText Editor = /bin/false\r\n";
  dir.Write("nimbrel.ini", settings);
  dir.Write("tags.txt", "b\r\na\r\n");
  const std::string search = dir.File("bin") + ":/usr/bin:/bin";
  ScopedEnv path("PATH", search.c_str());
  ScopedEnv visual("VISUAL", "myed --flag");
  ScopedEnv editor("EDITOR", nullptr);
  ProcessOptions options;
  options.working_dir = dir.str();
  ProcessResult run =
      Cli({"sort", "--edit", "-o", "sorted.txt", "tags.txt"}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(WaitForOpened(dir),
            (std::filesystem::canonical(dir.path()) / "sorted.txt").string());
  ASSERT_TRUE(std::filesystem::exists(dir.File("nimbrel.ini")));
  EXPECT_EQ(ReadBytes(dir.File("nimbrel.ini")), settings);
}

// With no editor named anywhere, on a terminal the system's console editor
// is started ("editor", else vi), never the desktop's opener: on a console
// xdg-open only fills the terminal with its errors and the run still
// "succeeds". Without a terminal, in a desktop session, the opener is.
TEST_F(CliTest, EditWithoutAnEditorNamedStartsTheSystemsEditor) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  std::filesystem::create_directory(dir.path() / "bin");
  dir.Write("bin/xdg-open",
            "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
  chmod(dir.File("bin/xdg-open").c_str(), 0755);
  dir.Write("tags.txt", "b\r\na\r\n");
  const std::string search = dir.File("bin");
  ScopedEnv path("PATH", search.c_str());
  ScopedEnv visual("VISUAL", nullptr);
  ScopedEnv editor("EDITOR", nullptr);
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ProcessOptions options;
  options.working_dir = dir.str();
  options.input = Input::kTerminal;
  ProcessResult none =
      Cli({"sort", "--edit", "-o", "sorted.txt", "tags.txt"}, options);
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_THAT(none.err,
              ::testing::HasSubstr(
                  "nimbrel-cli: Could not start the text editor: vi "));

  // PATH holds only bin/, so the editor names its tools in full.
  dir.Write("bin/editor", "#!/bin/sh\nprintf '%s' \"$1\" > '" +
                              dir.File("opened.tmp") + "'\n/bin/mv '" +
                              dir.File("opened.tmp") + "' '" +
                              dir.File("opened") + "'\n");
  chmod(dir.File("bin/editor").c_str(), 0755);
  ProcessResult run =
      Cli({"sort", "-y", "--edit", "-o", "sorted.txt", "tags.txt"}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(WaitForOpened(dir),
            (std::filesystem::canonical(dir.path()) / "sorted.txt").string());

  std::filesystem::remove(dir.File("opened"));
  std::filesystem::rename(dir.File("bin/editor"), dir.File("bin/xdg-open"));
  ScopedEnv desktop("DISPLAY", ":99");
  options.input = Input::kDevNull;
  ProcessResult opened =
      Cli({"sort", "-y", "--edit", "-o", "sorted.txt", "tags.txt"}, options);
  EXPECT_EQ(opened.exit_status, 0) << opened.err;
  EXPECT_EQ(WaitForOpened(dir),
            (std::filesystem::canonical(dir.path()) / "sorted.txt").string());
}

// An editor started detached (no terminal) holds none of the tool's
// streams: `nimbrel-cli ... --edit | cat` ends when the tool does, while
// the editor still runs (it waits here on a FIFO the test then opens).
TEST_F(CliTest, ADetachedEditorHoldsNoneOfTheStreams) {
  const std::string hold = dir.File("hold");
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  const std::string editor =
      dir.Write("wait.sh", "#!/bin/sh\nread line < '" + hold + "'\n");
  chmod(editor.c_str(), 0755);
  dir.Write("tags.txt", "b\na\n");
  ScopedEnv visual("VISUAL", editor);
  ProcessOptions options = InDir();
  options.timeout = std::chrono::seconds(5);
  ProcessResult run = RunProcess(
      CliPath(), {"sort", "-y", "--edit", "-o", "sorted.txt", "tags.txt"},
      options);
  EXPECT_FALSE(run.timed_out) << "the editor kept the output open";
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The editor waits for a writer; this lets it go.
  for (int tries = 0; tries < 500; ++tries) {
    const int fd = ::open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// On a terminal the editor runs in the foreground and the tool waits for
// it: when the tool has ended, the editor has too.
TEST_F(CliTest, EditWaitsForTheEditorOnATerminal) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  dir.Write("ed.sh",
            "#!/bin/sh\n/bin/sleep 0.5\n"
            "if [ -t 0 ]; then t=terminal; else t=none; fi\n"
            "printf '%s %s' \"$t\" \"$1\" > \"$(dirname \"$0\")/opened\"\n");
  chmod(dir.File("ed.sh").c_str(), 0755);
  dir.Write("nimbrel.ini", "[Nimbrel]\r\nText Editor = ed.sh\r\n");
  dir.Write("tags.txt", "b\r\na\r\n");
  ProcessOptions options;
  options.working_dir = dir.str();
  options.input = Input::kTerminal;
  ProcessResult run =
      Cli({"sort", "-y", "--edit", "-o", "sorted.txt", "tags.txt"}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  ASSERT_TRUE(std::filesystem::exists(dir.File("opened")))
      << "nimbrel-cli ended before its editor";
  EXPECT_EQ(
      ReadBytes(dir.File("opened")),
      "terminal " +
          (std::filesystem::canonical(dir.path()) / "sorted.txt").string());
}

}  // namespace
}  // namespace nimbrel::testing
