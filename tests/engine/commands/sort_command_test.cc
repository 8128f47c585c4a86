// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/lines/file_error.h"
#include "tests/engine/command_test_support.h"
#include "tests/support/unprivileged.h"

namespace nimbrel {
namespace {

using testing::CrLf;
using testing::ExpectUnprivileged;
using testing::Message;
using testing::Names;
using testing::ReadBytes;
using testing::SmallDisk;

// Drives the sort command through `mnuSort_Click` with fake dialogs, status, launcher and context
// but real files in a temporary folder. A test writes the input, sets context and options, runs
// the handler, then compares the files' bytes, the messages shown, the status calls and the editor
// launches. The refusals come first, then plain sorting, the cases where the output is the input
// itself, line ends, the progress range and the tagline limit, and last the failures. Those change
// permissions, use small disks, or rewrite the input in the middle of a run through a status hook.
const Message kSelect{"You must select a file!", 48, "Stupid!"};
const Message kFilename{"You must input a filename!", 48, "Stupider!"};
const Message kMissing{"Input file doesn't exist!", 48, "Oh, No!"};
const Message kSameFile{"Output file is input file!  Overwrite?", 4, "Uh, Oh"};
const Message kExists{"Output file already exists!  Overwrite?", 4, "Uh, Oh"};
const Message kDone{"Done Sorting!", 0, "Yaaaa!"};
const Message kLimit{
    "The current maximum number of taglines is 65535.  Bug me if you want a "
    "new version.",
    64, "Sorry!"};

// Holds six taglines and one empty line. The empty line is dropped, the line of two spaces is
// kept, and the order is by byte value: space (0x20), then "P" (0x50), then the small letters. The
// last line, "fig", has no line end here but gets one in `kSorted`.
const std::string kUnsorted = "pear\r\n\r\napple\r  \r\nPlum\r\napple\r\nfig";
const std::string kSorted =
    CrLf({"  ", "Plum", "apple", "apple", "fig", "pear"});

class SortCommand : public testing::CommandTest {
 protected:
  // Runs with the default choices; a test that needs others calls `mnuSort_Click` itself with a
  // `SortChoices`.
  void Sort() { mnuSort_Click(env()); }
  // The launch of the editor on the output, as the handler makes it.
  testing::RecordingLauncher::Launch_ EditorOn(const std::string& path) {
    return {fx_.options.TextEditor, path};
  }
};

// Rows break more than one condition so that the message shows which check comes first: the empty
// list, then the missing destination, then the missing input. In "no destination" the input is
// gone as well, yet the filename message is the one expected.
TEST_F(SortCommand, RefusesInOrder) {
  struct Case {
    const char* name;
    std::int16_t list_count;
    std::string file_name;
    std::string destination;
    // When set, an input is put in the folder, so that the refusal cannot come from a missing
    // file. With no name selected it is written as in.txt, and the command must still say that the
    // input is missing.
    bool write_input;
    Message refusal;
  };
  const std::vector<Case> cases = {
      {"no file listed", 0, "", "", false, kSelect},
      {"no file listed, input present", 0, "in.txt", "x.txt", true, kSelect},
      {"no destination", 3, "gone.txt", "", false, kFilename},
      {"input missing", 3, "gone.txt", "x.txt", false, kMissing},
      {"nothing selected", 3, "", "x.txt", true, kMissing},
  };
  for (const Case& c : cases) {
    // A fresh environment for each row keeps the messages and calls of one refusal out of the next
    // row's checks.
    testing::FakeEnv fx;
    fx.context.dir_path = dir_.str();
    fx.context.list_count = c.list_count;
    fx.context.file_name = c.file_name;
    fx.context.destination = c.destination;
    if (c.write_input)
      dir_.Write(c.file_name.empty() ? "in.txt" : c.file_name, "b\r\na\r\n");
    mnuSort_Click(fx.env);
    EXPECT_EQ(fx.dialogs.messages, std::vector<Message>{c.refusal}) << c.name;
    EXPECT_TRUE(fx.launcher.launches.empty()) << c.name;
    EXPECT_TRUE(fx.context.enable_calls.empty()) << c.name;
    EXPECT_TRUE(fx.status.calls.empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x.txt"))) << c.name;
  }
}

// A dot-file is hidden from the file list only: named, it is sorted like
// any other file.
TEST_F(SortCommand, SortsADotFile) {
  dir_.Write(".taglines", "b\na\n");
  fx_.context.file_name = ".taglines";
  fx_.options.ActivateNP = false;
  Sort();
  EXPECT_EQ(messages(), (std::vector<Message>{{"Done Sorting!", 0, "Yaaaa!"}}));
  EXPECT_EQ(ReadBytes(Out()), "a\nb\n");
}

// Both ways of sorting, the window's with its limit and the unlimited one,
// drop exact duplicates when asked, and only then.
TEST_F(SortCommand, DropsExactDuplicatesOnlyWhenAsked) {
  fx_.options.ActivateNP = false;
  // "A" differs from "a" by case and "b " from "b" by a trailing space, so neither counts as a
  // duplicate. Of the six taglines that are not empty, dropping leaves four: A, a, b and "b ".
  const std::string input = "b\r\na\r\nb\r\nA\r\n\r\na\r\nb \r\n";
  for (const bool limit : {true, false}) {
    // `drop` changes on every run, so the expected output always differs from the one the run
    // before left in the same file. A run that wrote nothing would fail the comparison.
    for (const bool drop : {false, true}) {
      dir_.Write("in.txt", input);
      mnuSort_Click(
          env(), SortChoices{.tagline_limit = limit, .drop_duplicates = drop});
      EXPECT_EQ(ReadBytes(Out()), drop ? "A\r\na\r\nb\r\nb \r\n"
                                       : "A\r\na\r\na\r\nb\r\nb\r\nb \r\n")
          << limit << drop;
    }
  }
}

TEST_F(SortCommand, SortsIntoANewOutputAndOpensTheEditor) {
  dir_.Write("in.txt", kUnsorted);
  // The refresh after the sort changes the selected file to this name. The editor must still open
  // the output, which shows that the launch does not depend on the selection after the refresh.
  fx_.context.first_entry_after_refresh = "a_first.txt";
  Sort();
  EXPECT_EQ(ReadBytes(Out()), kSorted);
  EXPECT_EQ(ReadBytes(In()), kUnsorted);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(fx_.launcher.launches,
            std::vector<testing::RecordingLauncher::Launch_>{EditorOn(Out())});
  EXPECT_EQ(fx_.context.enable_calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(fx_.context.refresh_calls, 1);
  EXPECT_EQ(fx_.context.file_name, "a_first.txt");
  EXPECT_EQ(status_.message, "Please Wait, Sorting Taglines...");
  EXPECT_EQ(status_.caption, "Sorting Text");
  // Set up in order, the position before the range, one step, hidden.
  EXPECT_EQ(status_.calls,
            (std::vector<std::string>{"message", "value", "caption", "show",
                                      "refresh", "max", "value", "hide"}));
  // Six taglines need a range of 1, so the position goes from 0 straight to 1. These are the two
  // "value" entries in the calls above.
  EXPECT_EQ(status_.values, (std::vector<float>{0, 1}));
  ExpectUndone();
}

TEST_F(SortCommand, SaysDoneWhenTheEditorIsOff) {
  dir_.Write("in.txt", kUnsorted);
  fx_.options.ActivateNP = false;
  Sort();
  EXPECT_EQ(ReadBytes(Out()), kSorted);
  EXPECT_EQ(messages(), std::vector<Message>{kDone});
  EXPECT_TRUE(fx_.launcher.launches.empty());
}

// The sort is complete before the editor is started, so a failed launch costs one message and
// leaves the sorted output in place.
TEST_F(SortCommand, EditorThatCannotStartIsReported) {
  dir_.Write("in.txt", kUnsorted);
  fx_.launcher.fail_with = "No such program";
  Sort();
  EXPECT_EQ(ReadBytes(Out()), kSorted);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].flags, 48);
  ExpectUndone();
}

// An existing dot-file output is asked about like any other.
TEST_F(SortCommand, ExistingHiddenOutputIsAskedAbout) {
  fx_.context.destination = ".hidden.txt";
  dir_.Write("in.txt", kUnsorted);
  dir_.Write(".hidden.txt", "precious\r\n");
  // The same output is tried twice: No must leave its old bytes, and Yes must then replace them,
  // which shows that the first run was stopped by the answer and not by the name.
  fx_.dialogs.answers = {kIdNo};
  Sort();
  EXPECT_EQ(messages(), std::vector<Message>{kExists});
  EXPECT_EQ(ReadBytes(dir_.File(".hidden.txt")), "precious\r\n");
  fx_.dialogs.answers = {kIdYes};
  Sort();
  EXPECT_EQ(ReadBytes(dir_.File(".hidden.txt")), kSorted);
}

TEST_F(SortCommand, SameFileAsksAndSortsInPlace) {
  fx_.context.destination = "in.txt";
  dir_.Write("in.txt", kUnsorted);
  fx_.dialogs.answers = {kIdNo};
  Sort();
  EXPECT_EQ(messages(), std::vector<Message>{kSameFile});
  EXPECT_EQ(ReadBytes(In()), kUnsorted);
  ExpectUntouched();

  fx_.dialogs.answers = {kIdYes};
  Sort();
  // The messages add up over both runs, one question for each. The launches add up too, so the
  // single entry below shows that the run answered with No opened no editor.
  EXPECT_EQ(messages(), (std::vector<Message>{kSameFile, kSameFile}));
  EXPECT_EQ(ReadBytes(In()), kSorted);
  EXPECT_EQ(fx_.launcher.launches,
            std::vector<testing::RecordingLauncher::Launch_>{EditorOn(In())});
  // No helper file may stay beside the input after a sort in place.
  EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"in.txt"});
  ExpectUndone();
}

TEST_F(SortCommand, SameFileWithoutConfirmationKeepsPermissions) {
  fx_.context.destination = "in.txt";
  fx_.options.Nocnfdlg = true;
  dir_.Write("in.txt", kUnsorted);
  // A mode unlike the usual one for new files shows whether the sort in place carries the
  // permissions over to the sorted file.
  ASSERT_EQ(::chmod(In().c_str(), 0640), 0);
  Sort();
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(ReadBytes(In()), kSorted);
  struct stat info;
  ASSERT_EQ(::stat(In().c_str(), &info), 0);
  // The mask drops the file type from `st_mode` and keeps the permission bits together with
  // set-user-ID, set-group-ID and sticky, so a stray special bit would fail too.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Other spellings of the input: each is the same-file case, so the input is
// never emptied before it is read, also without confirmation.
TEST_F(SortCommand, InputUnderAnotherNameIsTheSameFile) {
  struct Case {
    const char* destination;
    bool nocnfdlg;
  };
  for (const Case& c : {Case{"./in.txt", false}, Case{"link.txt", false},
                        Case{"link.txt", true}, Case{"./in.txt", true}}) {
    testing::FakeEnv fx;
    fx.context.dir_path = dir_.str();
    fx.context.list_count = 1;
    fx.context.file_name = "in.txt";
    fx.context.destination = c.destination;
    fx.options.Nocnfdlg = c.nocnfdlg;
    dir_.Write("in.txt", kUnsorted);
    // `create_symlink` throws when the name exists, so the link of the previous row goes first;
    // removing a name that is not there is no error. The link's target is relative and is resolved
    // in the link's own folder.
    std::filesystem::remove(dir_.File("link.txt"));
    std::filesystem::create_symlink("in.txt", dir_.File("link.txt"));
    mnuSort_Click(fx.env);
    EXPECT_EQ(fx.dialogs.messages, c.nocnfdlg ? std::vector<Message>{}
                                              : std::vector<Message>{kSameFile})
        << c.destination;
    EXPECT_EQ(ReadBytes(In()), kSorted) << c.destination;
    // Putting a new file under the name link.txt would replace the link itself and leave in.txt
    // unsorted; the link has to survive with the sort going through it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.txt")));
    EXPECT_EQ(Names(dir_.path()),
              (std::set<std::string>{"in.txt", "link.txt"}));
  }
}

// A second name of the input is the input: the file is sorted in place and
// keeps both its names.
TEST_F(SortCommand, HardLinkedDestinationGetsTheSortAndNoTaglineIsLost) {
  fx_.context.destination = "hard.txt";
  dir_.Write("in.txt", kUnsorted);
  std::filesystem::create_hard_link(In(), dir_.File("hard.txt"));
  Sort();
  EXPECT_EQ(messages(), std::vector<Message>{kSameFile});
  EXPECT_EQ(ReadBytes(dir_.File("hard.txt")), kSorted);
  EXPECT_EQ(ReadBytes(In()), kSorted);
  // Renaming a new file over one of the names would split the pair: the count would fall to 1 and
  // the other name would keep the unsorted text.
  EXPECT_EQ(std::filesystem::hard_link_count(In()), 2u);
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"in.txt", "hard.txt"}));
}

TEST_F(SortCommand, LineEndsAndBytes) {
  struct Case {
    std::string input;
    std::string output;
  };
  // The first line end decides for the whole output: a lone LF gives LF, while CR LF or a lone CR
  // gives CR LF, as in "b\ra\r\nc". Bytes compare as unsigned, so 0xff comes after 0x01; as signed
  // chars it would be -1 and come first. The strings with a NUL carry their length, 9, because a
  // plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"", ""},
      {"\r\n\r\n\r", ""},
      {"b\na\n", "a\nb\n"},                // Unix lines stay Unix lines
      {"b\na", "a\nb\n"},                  // no final LF
      {"b\ra\r\nc", "a\r\nb\r\nc\r\n"},    // lone CR, CR LF, none
      {"x\ny\rw", "w\nx\ny\n"},            // first line end a lone LF
      {"x\r\ny\nw\n", "w\r\nx\r\ny\r\n"},  // first line end CR LF
      {"delta\ncharlie\r\nbravo\nalpha\n", "alpha\nbravo\ncharlie\ndelta\n"},
      {"b\n\ra", "a\nb\n"},    // LF CR: two line ends
      {"single", "single\n"},  // the system's own line end
      {"\xff\r\n\x01\r\n", "\x01\r\n\xff\r\n"},
      {std::string("b\0c\r\na\0\r\n", 9), std::string("a\0\r\nb\0c\r\n", 9)},
  };
  // To a separate output, then in place.
  fx_.options.ActivateNP = false;
  // The output exists from the second row on, and the sort in place would ask as well; without
  // questions each row runs straight through.
  fx_.options.Nocnfdlg = true;
  for (const Case& c : cases) {
    dir_.Write("in.txt", c.input);
    Sort();
    EXPECT_EQ(ReadBytes(Out()), c.output) << c.input;
    // The first sort left the input alone, so the sort in place starts from the same bytes and
    // must give the same result. The destination is set back afterwards for the next row.
    fx_.context.destination = "in.txt";
    Sort();
    EXPECT_EQ(ReadBytes(In()), c.output) << c.input;
    fx_.context.destination = "tag_outp.txt";
  }
}

TEST_F(SortCommand, EmptySameFileBecomesEmpty) {
  fx_.context.destination = "in.txt";
  dir_.Write("in.txt", "\r\n\r\n");
  Sort();
  EXPECT_EQ(ReadBytes(In()), "");
  // With no tagline to sort the range is still 1, not 0, and the position still runs to its end.
  EXPECT_EQ(status_.max, 1);
  EXPECT_EQ(status_.values, (std::vector<float>{0, 1}));
}

// The numbers are padded to five digits, so byte order is number order ("tag00009" before
// "tag00010") and the list is already the expected result of sorting it. This holds up to 99999,
// above the 65536 used here.
std::vector<std::string> Taglines(int count) {
  std::vector<std::string> lines;
  char text[16];
  for (int k = 0; k < count; ++k) {
    std::snprintf(text, sizeof text, "tag%05d", k);
    lines.push_back(text);
  }
  return lines;
}

TEST_F(SortCommand, ProgressRangeIsAPowerOfTwoFromTheCount) {
  struct Case {
    int taglines;
    std::vector<float> maxima;  // every value the range was set to
  };
  // The rows come in pairs around each doubling: 14 taglines fit a range of 1 and 15 do not, then
  // 29 and 30, 58 and 59, 117 and 118. The bound is not a plain 14 taglines a step, which would
  // give 28, 56 and 112.
  const std::vector<Case> cases = {
      {0, {1}},           {14, {1}},           {15, {1, 2}},
      {29, {1, 2}},       {30, {1, 2, 4}},     {58, {1, 2, 4}},
      {59, {1, 2, 4, 8}}, {117, {1, 2, 4, 8}}, {118, {1, 2, 4, 8, 16}},
  };
  fx_.options.ActivateNP = false;
  for (const Case& c : cases) {
    testing::FakeEnv fx;
    // The range is set once for each doubling, so the whole series is logged; the last value alone
    // would not show the steps on the way. The call is passed on so that the base class keeps its
    // own records.
    struct MaxLog : testing::FakeStatus {
      std::vector<float> maxima;
      void SetMax(float m) override {
        maxima.push_back(m);
        FakeStatus::SetMax(m);
      }
    } status;
    // Built by hand because `fx.env` reports to the status inside `fx`, and the log would stay
    // empty.
    CommandEnv env{fx.context, status,   fx.dialogs, fx.launcher,
                   fx.options, fx.files, fx.random};
    fx.context.dir_path = dir_.str();
    fx.context.list_count = 1;
    fx.context.file_name = "in.txt";
    dir_.Write("in.txt", CrLf(Taglines(c.taglines)));
    mnuSort_Click(env);
    EXPECT_EQ(status.maxima, c.maxima) << c.taglines;
    EXPECT_EQ(ReadBytes(Out()), CrLf(Taglines(c.taglines)));
  }
}

std::string ShuffledTaglines(int count) {
  std::vector<std::string> lines = Taglines(count);
  // The fixed seed makes a failing run repeatable; the expected results do not depend on the order
  // it gives.
  std::shuffle(lines.begin(), lines.end(), std::mt19937(5));
  return CrLf(lines);
}

TEST_F(SortCommand, SortsTheMostTaglinesAFileMayHold) {
  // The two line ends added make empty lines, which must not count towards the limit: 65535
  // taglines are still accepted.
  dir_.Write("in.txt", ShuffledTaglines(65535) + "\r\n\r\n");
  Sort();
  EXPECT_EQ(ReadBytes(Out()), CrLf(Taglines(65535)));
  EXPECT_EQ(status_.max, 8192);
  EXPECT_TRUE(messages().empty());
  ExpectUndone();
}

TEST_F(SortCommand, OneTaglineTooManyIsRefusedAndNothingWritten) {
  const std::string input = ShuffledTaglines(65536);
  dir_.Write("in.txt", input);
  dir_.Write("tag_outp.txt", "old\r\n");
  Sort();
  // The question comes before the count, so the user agrees to the overwrite first and learns of
  // the limit afterwards.
  EXPECT_EQ(messages(), (std::vector<Message>{kExists, kLimit}));
  // Refused: the old output the user agreed to replace is kept.
  EXPECT_EQ(ReadBytes(Out()), "old\r\n");
  EXPECT_EQ(ReadBytes(In()), input);
  EXPECT_EQ(fx_.context.refresh_calls, 0);
  // The handler still goes on to the editor.
  EXPECT_EQ(fx_.launcher.launches,
            std::vector<testing::RecordingLauncher::Launch_>{EditorOn(Out())});
  EXPECT_EQ(fx_.context.enable_calls, (std::vector<bool>{false, true}));
  ExpectUndone();

  // In place: the file stays as it was, then "Done Sorting!".
  fx_.dialogs.messages.clear();
  fx_.context.destination = "in.txt";
  fx_.options.ActivateNP = false;
  Sort();
  // A refusal for the limit does not end the handler: with the editor off, the closing message
  // follows it even though nothing was sorted.
  EXPECT_EQ(messages(), (std::vector<Message>{kSameFile, kLimit, kDone}));
  EXPECT_EQ(ReadBytes(In()), input);
  EXPECT_EQ(Names(dir_.path()),
            (std::set<std::string>{"in.txt", "tag_outp.txt"}));
  ExpectUndone();
}

// ---- Failures ----

TEST_F(SortCommand, DestinationThatIsAFolderIsReported) {
  dir_.Write("in.txt", kUnsorted);
  std::filesystem::create_directory(Out());
  Sort();
  // One message means that no overwrite question was asked about the folder; the error is reported
  // directly.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].flags, 48);
  EXPECT_NE(messages()[0].prompt.find(Out()), std::string::npos);
  EXPECT_NE(messages()[0].prompt.find("(Error 75)"), std::string::npos);
  EXPECT_TRUE(fx_.launcher.launches.empty());
  EXPECT_EQ(ReadBytes(In()), kUnsorted);
  EXPECT_TRUE(std::filesystem::is_directory(Out()));
  ExpectUndone();
}

TEST_F(SortCommand, ReadOnlyFolderIsReportedAndTheOldOutputKept) {
  // A destination in a folder that cannot be written: the question is asked,
  // no replacement can be made beside the output.
  // Root may write in any folder: as root, the command runs as nobody.
  dir_.Write("in.txt", kUnsorted);
  dir_.Write("tag_outp.txt", "old\r\n");
  ASSERT_EQ(::chmod(dir_.str().c_str(), 0555), 0);
  // Filled with the reason when the unprivileged run is not possible. It is looked at only after
  // the folder's mode is restored, so that a skipped test does not leave a read-only folder
  // behind.
  std::string skip;
  ExpectUnprivileged(
      [&] {
        Sort();
        // A failed ASSERT returns from this lambda and not from the test, so the `chmod` below it
        // still runs.
        ASSERT_EQ(messages().size(), 2u);
        EXPECT_EQ(messages()[0], kExists);
        EXPECT_NE(messages()[1].prompt.find("(Error 70)"), std::string::npos);
        ExpectUntouched();
      },
      &skip);
  ::chmod(dir_.str().c_str(), 0755);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(ReadBytes(Out()), "old\r\n");
}

TEST_F(SortCommand, ReadOnlyDiskIsReportedAndTheOldOutputKept) {
  SmallDisk disk(dir_.path() / "disk");
  // A small disk has to be mounted, which not every system lets a test do; the test is then
  // skipped with the reason.
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  fx_.context.dir_path = (dir_.path() / "disk").string();
  dir_.Write("disk/in.txt", kUnsorted);
  dir_.Write("disk/tag_outp.txt", "old\r\n");
  // The files must be on the disk before this, since nothing can be written there afterwards.
  ASSERT_TRUE(disk.MakeReadOnly());
  Sort();
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0], kExists);
  EXPECT_NE(messages()[1].prompt.find("(Error 75)"), std::string::npos);
  EXPECT_EQ(ReadBytes((dir_.path() / "disk" / "tag_outp.txt").string()),
            "old\r\n");
  ExpectUntouched();
}

// Enough taglines that a second copy does not fit on a 64 KiB disk.
std::string FortyKilobytes() {
  std::vector<std::string> lines;
  // A line is 36 letters, the number and CR LF, 40890 bytes in all, so two copies need 81780 of
  // the disk's 65536. The letter starts again at "a" after every 26 lines, so the input is not in
  // order and a sort that did reach it would show.
  for (int k = 0; k < 1000; ++k) {
    lines.push_back(std::string(36, static_cast<char>('a' + k % 26)) +
                    std::to_string(k));
  }
  return CrLf(lines);
}

TEST_F(SortCommand, FullDiskInPlaceLeavesTheInputAsItWas) {
  SmallDisk disk(dir_.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  fx_.context.dir_path = (dir_.path() / "disk").string();
  fx_.context.destination = "in.txt";
  const std::string input = FortyKilobytes();
  const std::string in = (dir_.path() / "disk" / "in.txt").string();
  dir_.Write("disk/in.txt", input);
  Sort();
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0], kSameFile);
  EXPECT_NE(messages()[1].prompt.find("(Error 61)"), std::string::npos);
  EXPECT_EQ(ReadBytes(in), input);
  // The replacement that did not fit must be gone as well, not left half written and filling the
  // disk.
  EXPECT_EQ(Names(dir_.path() / "disk"), std::set<std::string>{"in.txt"});
  EXPECT_TRUE(fx_.launcher.launches.empty());
  EXPECT_EQ(fx_.context.enable_calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(status_.calls.back(), "hide");
  ExpectUndone();
}

TEST_F(SortCommand, FullDiskForASeparateOutputIsReported) {
  SmallDisk disk(dir_.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  fx_.context.dir_path = (dir_.path() / "disk").string();
  fx_.options.ActivateNP = false;
  const std::string input = FortyKilobytes();
  dir_.Write("disk/in.txt", input);
  Sort();
  // With the editor off a finished sort would say "Done Sorting!"; a single message shows that the
  // error ended the command before that.
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].prompt.find("(Error 61)"), std::string::npos);
  EXPECT_EQ(ReadBytes((dir_.path() / "disk" / "in.txt").string()), input);
  ExpectUndone();
}

// The file gains taglines after the count, before the second reading.
TEST_F(SortCommand, FileThatGrowsIsNotWritten) {
  const testing::LeasesOff leases_off;
  for (const char* destination : {"tag_outp.txt", "in.txt"}) {
    fx_.dialogs.messages.clear();
    fx_.context.destination = destination;
    dir_.Write("in.txt", kUnsorted);
    dir_.Write("tag_outp.txt", "old\r\n");
    // `kUnsorted` ends in "fig" without a line end, so the first CR LF only closes that line and
    // "kiwi" is the one tagline more, seven instead of the six counted.
    const std::string grown = kUnsorted + "\r\nkiwi\r\n";
    // Setting the range falls between the count and the second reading, which makes it the moment
    // to change the file. Six taglines set the range once, so the hook runs once in each sort.
    status_.on_set_max = [&] { dir_.Write("in.txt", grown); };
    Sort();
    const Message changed{FileChangedText(In()), 48, "Oh, No!"};
    EXPECT_EQ(messages(),
              (std::vector<Message>{
                  destination == std::string("in.txt") ? kSameFile : kExists,
                  changed}));
    EXPECT_EQ(ReadBytes(In()), grown);
    // One side has to be a `std::string`: comparing two `const char*` would compare addresses and
    // not the names.
    if (destination == std::string("tag_outp.txt")) {
      EXPECT_EQ(ReadBytes(Out()), "old\r\n");  // never replaced
    }
    EXPECT_EQ(Names(dir_.path()),
              (std::set<std::string>{"in.txt", "tag_outp.txt"}));
    EXPECT_TRUE(fx_.launcher.launches.empty());
    EXPECT_EQ(status_.calls.back(), "hide");
    ExpectUndone();
  }
}

// The file loses taglines after the count: a separate output gets the
// file as it is now; a file sorted in place has changed since it was first
// read, so the other program's version stays and the change is reported.
TEST_F(SortCommand, FileThatShrinksIsSortedAsItIsNow) {
  const testing::LeasesOff leases_off;
  const std::string shrunk = "pear\r\nfig\r\n";
  for (const char* destination : {"tag_outp.txt", "in.txt"}) {
    fx_.dialogs.messages.clear();
    fx_.context.destination = destination;
    // Without the overwrite questions, a message that does appear can only be about the changed
    // file.
    fx_.options.Nocnfdlg = true;
    dir_.Write("in.txt", kUnsorted);
    status_.on_set_max = [&] { dir_.Write("in.txt", shrunk); };
    Sort();
    if (destination == std::string("in.txt")) {
      EXPECT_EQ(ReadBytes(In()), shrunk);
      EXPECT_EQ(messages(),
                (std::vector<Message>{{FileChangedText(In()), 48, "Oh, No!"}}));
    } else {
      // The count was six and the second reading finds two; the output must hold just those two,
      // with nothing left over from the larger count.
      EXPECT_EQ(ReadBytes(Out()), "fig\r\npear\r\n");
      EXPECT_TRUE(messages().empty());
    }
    ExpectUndone();
  }
}

}  // namespace
}  // namespace nimbrel
