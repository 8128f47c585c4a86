// SPDX-License-Identifier: GPL-3.0-or-later
// Every message of the table as the two front ends word it: the window's
// text, title and flags (as the dialogs fake records what the window is
// given), and the console's line on standard error or standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "engine/messages/message_table.h"
#include "gtest/gtest.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::cli {
namespace {

using testing::FlagNumber;
using testing::ScopedWorkingDir;
using testing::ScriptedDialogs;
using testing::TempDir;

// Collects what is written to one of the process's descriptors while it
// lives.
class Captured {
 public:
  // The original is duplicated before anything is redirected, since the dup2 below drops what
  // `fd_` referred to. From then on two descriptors write to the pipe, `pipe_[1]` and `fd_`
  // itself, and both have to go before the reader can see an end.
  explicit Captured(int fd) : fd_(fd), saved_(dup(fd)) {
    std::fflush(nullptr);  // what the test framework wrote goes where it was
    // Nothing reads the pipe until Take, so a write that found it full would wait forever in this
    // one process. With O_NONBLOCK such a write fails instead, and the text comparison shows what
    // is lacking.
    if (pipe2(pipe_, O_NONBLOCK) != 0) ADD_FAILURE() << "no pipe";
    dup2(pipe_[1], fd_);
  }
  // Puts the descriptor back where a scope is left before Take; after Take it finds nothing to do.
  ~Captured() { Release(); }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  // Gives the descriptor back first and reads afterwards: the pipe holds the bytes meanwhile, and
  // with its write ends closed the read comes to an end. It sees only what has reached the
  // descriptor, because nothing here flushes stdio, so text must have been flushed or written
  // directly before the call. It works once; a second call reads from descriptor -1 and returns an
  // empty string.
  std::string Take() {
    Release();
    std::string text;
    char buffer[4096];
    ssize_t got;
    // A read returns 0 once the pipe is drained and has no writer left, and -1 on an error; both
    // end the loop. Longer text comes in pieces of up to 4096 bytes and is joined here.
    while ((got = read(pipe_[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_[0]);
    pipe_[0] = -1;
    return text;
  }

 private:
  // Runs from both Take and the destructor, so `saved_` doubles as the mark that it is done: -1
  // makes the next call return at once. Without that mark the destructor would close descriptor
  // numbers that may have been handed out again since. The dup2 closes the pipe's copy in `fd_`,
  // and the last close drops the other write end.
  void Release() {
    if (saved_ < 0) return;
    dup2(saved_, fd_);
    close(saved_);
    close(pipe_[1]);
    saved_ = -1;
  }

  int fd_;
  int saved_;
  // Read end, then write end, as pipe2 fills them.
  int pipe_[2] = {-1, -1};
};

// One notice and what both front ends must make of it. The first three expectations belong to the
// window, the last two to the console. `flags` also steers the console checks: the rows that ask a
// question carry 4, which the test compares with kMbYesNo, and a row of 0 must never count as a
// failure.
struct Row {
  Notice notice;
  std::string window_text;
  std::string title;
  int flags;
  std::string console;       // standard error
  // Defaults to empty because only the tagline rows print anything; all other rows thereby also
  // check that standard output stays untouched.
  std::string printed = "";  // standard output
};

// What the console adds to a question it answers with No by itself. It opens with a space, since
// it follows the question on the same line, and closes with the line end, so the rows that use it
// add neither.
constexpr const char* kRefusedNo =
    " No: standard input is not a terminal (-y answers Yes)\n";

// The expected wording, written out by hand and not built from the message table, so that a slip
// in the table shows up as a difference. The window sets the parts of a message on lines of their
// own, while the console joins them with a colon and a space: for kSomethingWrong, "Something went
// wrong:\nvector::_M_range_check" becomes "Something went wrong: vector::_M_range_check" on one
// line. The order of the rows does not matter.
std::vector<Row> Rows() {
  using enum MessageId;
  // Shared by the window and console columns, which must agree to the letter, including the two
  // spaces between sentences.
  const std::string limit =
      "The current maximum number of taglines is 65535.  Bug me if you want "
      "a new version.";
  // Both columns use this too; they differ only in how the file's name is put in front.
  const std::string changed =
      "The file changed while it was being read.  Nothing was written; "
      "please try again.";
  // The names in the console column follow from the SetInput and SetOutput calls in the test. The
  // three kFileError rows show the rule: "/work/tags.txt" is the input and comes out as
  // "tags.txt", "/elsewhere/x" is neither input nor output and keeps its full path, and a notice
  // without a file is said of the input. Some messages concern no file, such as kNoDestination,
  // and get no name at all. The number of a file error is for the window alone.
  return {
      {{kNoFileSelected},
       "You must select a file!",
       "Stupid!",
       48,
       "nimbrel-cli: tags.txt: You must select a file!\n"},
      {{kNoDestination},
       "You must input a filename!",
       "Stupider!",
       48,
       "nimbrel-cli: You must input a filename!\n"},
      {{kInputMissing},
       "Input file doesn't exist!",
       "Oh, No!",
       48,
       "nimbrel-cli: tags.txt: No such file or directory\n"},
      {{kFindInputMissing},
       "Input file doesn't exist!",
       "Help!",
       48,
       "nimbrel-cli: tags.txt: No such file or directory\n"},
      {{kSortOverInput},
       "Output file is input file!  Overwrite?",
       "Uh, Oh",
       4,
       std::string("nimbrel-cli: tags.txt: Output file is input file!  "
                   "Overwrite?") +
           kRefusedNo},
      {{kOutputExists},
       "Output file already exists!  Overwrite?",
       "Uh, Oh",
       4,
       std::string("nimbrel-cli: out.txt: Output file already exists!  "
                   "Overwrite?") +
           kRefusedNo},
      {{kNoFindText},
       "You must input the text to find!",
       "Stupider!",
       48,
       "nimbrel-cli: You must input the text to find!\n"},
      {{kFindIntoInput},
       "Output file is input file!",
       "Oops",
       48,
       "nimbrel-cli: tags.txt: Output file is input file!\n"},
      {{kTooManyTaglines},
       limit,
       "Sorry!",
       64,
       "nimbrel-cli: tags.txt: " + limit + "\n"},
      {{kDoneSorting}, "Done Sorting!", "Yaaaa!", 0, ""},
      {{kDoneFinding}, "Done Finding!", "Yaaaa!", 0, ""},
      {{.id = kTagline, .text = "A closed mouth gathers no foot."},
       "A closed mouth gathers no foot.",
       "Your tagline:",
       0,
       "",
       "A closed mouth gathers no foot.\n"},
      {{.id = kTagline}, "", "Your tagline:", 0, "", "\n"},
      {{kNotAFileName},
       "That's not a file name!!!",
       "Silly human!",
       48,
       "nimbrel-cli: That's not a file name!!!\n"},
      {{kEditorMissing},
       "That file doesn't seem to exist.",
       "Woops!",
       48,
       "nimbrel-cli: That file doesn't seem to exist.\n"},
      {{kMelting},
       "Ahhhhhhh!!!  I'm melting!!!",
       "Splash!",
       48,
       "nimbrel-cli: Ahhhhhhh!!!  I'm melting!!!\n"},
      {{.id = kEditorNotStarted,
        .text = "vi /work/out.txt",
        .reason = "No such file or directory"},
       "Could not start the text editor:\nvi /work/out.txt\nNo such file or "
       "directory",
       "Text Editor",
       48,
       "nimbrel-cli: Could not start the text editor: vi /work/out.txt: No "
       "such file or directory\n"},
      {{.id = kFileError,
        .file = "/work/tags.txt",
        .reason = "Permission denied",
        .number = 70},
       "\"/work/tags.txt\"\nPermission denied.  (Error 70)",
       "File Error",
       48,
       "nimbrel-cli: tags.txt: Permission denied\n"},
      {{.id = kFileError,
        .file = "/elsewhere/x",
        .reason = "Out of memory",
        .number = 7},
       "\"/elsewhere/x\"\nOut of memory.  (Error 7)",
       "File Error",
       48,
       "nimbrel-cli: /elsewhere/x: Out of memory\n"},
      {{.id = kFileError, .reason = "No file name given", .number = 52},
       "No file name given.  (Error 52)",
       "File Error",
       48,
       "nimbrel-cli: tags.txt: No file name given\n"},
      {{.id = kFileChanged, .file = "/work/out.txt"},
       "\"/work/out.txt\"\n" + changed,
       "Oh, No!",
       48,
       "nimbrel-cli: out.txt: " + changed + "\n"},
      {{.id = kSomethingWrong, .reason = "vector::_M_range_check"},
       "Something went wrong:\nvector::_M_range_check",
       "Error!",
       48,
       "nimbrel-cli: tags.txt: Something went wrong: vector::_M_range_check\n"},
      {{kInputIsOutput},
       "input file is also the output",
       "Oops",
       48,
       "nimbrel-cli: tags.txt: input file is also the output\n"},
      {{kNoTerminalForEditor},
       "no terminal for the text editor; set VISUAL to an editor that needs "
       "none",
       "Text Editor",
       48,
       "nimbrel-cli: out.txt: no terminal for the text editor; set VISUAL to "
       "an editor that needs none\n"},
      {{kDriveNotReady},
       "Floppy not responding.  Format hard drive instead?",
       "Ahh!",
       48,
       "nimbrel-cli: Floppy not responding.  Format hard drive instead?\n"},
      {{kDriveError},
       "'Error' Error:  Error not found!",
       "Error!",
       48,
       "nimbrel-cli: 'Error' Error:  Error not found!\n"},
      {{.id = kTaglineControl, .reason = "U+001B ESC at character 5"},
       "A tagline is text; this one holds a control character and is not "
       "added:\nU+001B ESC at character 5",
       "Not Text!",
       48,
       "nimbrel-cli: tags.txt: A tagline is text; this one holds a control "
       "character and is not added: U+001B ESC at character 5\n"},
      {{.id = kTaglineNotUtf8, .reason = "byte 0xE9 at byte 4"},
       "A tagline is text; this one holds bytes that are not UTF-8 and is "
       "not added:\nbyte 0xE9 at byte 4",
       "Not Text!",
       48,
       "nimbrel-cli: tags.txt: A tagline is text; this one holds bytes that "
       "are not UTF-8 and is not added: byte 0xE9 at byte 4\n"},
      {{.id = kFileReason,
        .file = "standard output",
        .reason = "No space left on device"},
       "\"standard output\"\nNo space left on device",
       "File Error",
       48,
       "nimbrel-cli: standard output: No space left on device\n"},
      {{kEmptyText},
       "an empty TEXT is no tagline; nothing added",
       "Not Added",
       48,
       "nimbrel-cli: an empty TEXT is no tagline; nothing added\n"},
      {{kBlankText},
       "a TEXT of blanks only is no tagline; nothing added",
       "Not Added",
       48,
       "nimbrel-cli: a TEXT of blanks only is no tagline; nothing added\n"},
      {{kTextHoldsLineEnd},
       "a TEXT holds a line break, and a tagline is one line; nothing added",
       "Not Added",
       48,
       "nimbrel-cli: a TEXT holds a line break, and a tagline is one line; "
       "nothing added\n"},
      {{kAddToStandardInput},
       "add writes into a file, not standard input",
       "Not Added",
       48,
       "nimbrel-cli: add writes into a file, not standard input\n"},
      // The notes are said, and the run does not fail.
      {{.id = kAlreadyThere, .text = "Quip"},
       "already holds 'Quip'",
       "Added",
       64,
       "nimbrel-cli: out.txt: already holds 'Quip'\n"},
      {{.id = kGivenTwice, .text = "Quip"},
       "'Quip' is given twice, and added once",
       "Added",
       64,
       "nimbrel-cli: out.txt: 'Quip' is given twice, and added once\n"},
      {{kGrabFileIsInput},
       "grab reads the message from standard input; FILE is the tagline "
       "file it adds to",
       "Not Added",
       48,
       "nimbrel-cli: grab reads the message from standard input; FILE is "
       "the tagline file it adds to\n"},
      {{kNoPlainText},
       "the message has no plain text (only HTML or attachments); nothing "
       "added",
       "Not Added",
       48,
       "nimbrel-cli: tags.txt: the message has no plain text (only HTML or "
       "attachments); nothing added\n"},
      {{kNoMailTagline},
       "no tagline in the message; nothing added",
       "Not Added",
       48,
       "nimbrel-cli: tags.txt: no tagline in the message; nothing added\n"},
      {{kNoRotationFolder},
       "--no-repeat: no home folder to keep the rotation in; drawing without "
       "it",
       "Rotation",
       64,
       "nimbrel-cli: --no-repeat: no home folder to keep the rotation in; "
       "drawing without it\n"},
      {{.id = kNoRotation, .file = "/st/nimbrel", .text = "Permission denied"},
       "\"/st/nimbrel\"\nPermission denied; drawing without a rotation",
       "Rotation",
       64,
       "nimbrel-cli: /st/nimbrel: Permission denied; drawing without a "
       "rotation\n"},
      {{.id = kRotationDamaged, .file = "/st/r", .text = "a damaged state"},
       "\"/st/r\"\na damaged state; a new cycle begins",
       "Rotation",
       64,
       "nimbrel-cli: /st/r: a damaged state; a new cycle begins\n"},
      {{.id = kRotationNotKept, .file = "/st/r", .text = "Disk quota exceeded"},
       "\"/st/r\"\nDisk quota exceeded; the rotation is not kept",
       "Rotation",
       64,
       "nimbrel-cli: /st/r: Disk quota exceeded; the rotation is not kept\n"},
      {{.id = kNothingDrawnInFile,
        .file = "/work/tags.txt",
        .text = "No tagline holding 'cat'"},
       "\"/work/tags.txt\"\nNo tagline holding 'cat' in the file",
       "Nothing Drawn",
       48,
       "nimbrel-cli: tags.txt: No tagline holding 'cat' in the file\n"},
      {{.id = kNothingDrawnInFiles, .text = "No tagline in any of the 2 files"},
       "No tagline in any of the 2 files",
       "Nothing Drawn",
       48,
       "nimbrel-cli: No tagline in any of the 2 files\n"},
      {{.id = kTaglineGone, .file = "/t/a.txt", .text = "Quip"},
       "\"/t/a.txt\"\nno longer holds 'Quip' (another program changed it); "
       "nothing changed",
       "Not Changed",
       48,
       "nimbrel-cli: /t/a.txt: no longer holds 'Quip' (another program "
       "changed it); nothing changed\n"},
      {{.id = kRemoveTagline, .file = "/t/a.txt", .text = "Quip"},
       "\"/t/a.txt\"\nRemove 'Quip' from the file?",
       "Remove Tagline",
       4,
       "nimbrel-cli: /t/a.txt: Remove 'Quip' from the file? No: standard "
       "input is not a terminal (-y answers Yes)\n"},
      {{kNothingToPick},
       "no tagline file to pick from: give one (nimbrel --pick FILE) and it "
       "is remembered",
       "Nothing to Pick",
       48,
       "nimbrel-cli: no tagline file to pick from: give one (nimbrel --pick "
       "FILE) and it is remembered\n"},
      {{.id = kLoneSeparator, .text = "3"},
       "line 3 is a lone '%', which a fortune database "
       "takes for a separator; nothing written",
       "Not Converted",
       48,
       "nimbrel-cli: tags.txt: line 3 is a lone '%', which a fortune database "
       "takes for a separator; nothing written\n"},
      {{.id = kEntryOfLines, .text = "2"},
       "entry 2 has more than one line of text, and a "
       "tagline is one line; nothing written",
       "Not Converted",
       48,
       "nimbrel-cli: tags.txt: entry 2 has more than one line of text, and a "
       "tagline is one line; nothing written\n"},
      {{.id = kDatabaseTooLarge, .text = "9"},
       "line 9 takes the database past the 4 GiB a "
       "strfile index can reach; nothing written",
       "Not Converted",
       48,
       "nimbrel-cli: tags.txt: line 9 takes the database past the 4 GiB a "
       "strfile index can reach; nothing written\n"},
      {{.id = kIndexNotStrfile, .file = "/t/db.dat"},
       "\"/t/db.dat\"\nis no strfile index, yet beside the lines it would "
       "be taken for theirs; nothing written",
       "Not Converted",
       48,
       "nimbrel-cli: /t/db.dat: is no strfile index, yet beside the lines it "
       "would be taken for theirs; nothing written\n"},
      {{.id = kFortuneDatabase, .file = "/t/db"},
       "\"/t/db\"\nis a fortune database, which a change would leave out "
       "of step with its strfile index (.dat); nothing changed",
       "Not Changed",
       48,
       "nimbrel-cli: /t/db: is a fortune database, which a change would "
       "leave out of step with its strfile index (.dat); nothing changed\n"},
  };
}

// Sends each row's notice to a recording window and to a real console, then compares the words,
// the answer and the failure state. The last loop turns the check around and goes through the
// message table, so a message added there without a row fails the test.
TEST(Messages, EveryMessageAsTheWindowAndTheConsoleWordIt) {
  TempDir dir;  // holds no tags.txt, so a missing input is simply missing
  // The console looks at the disk when it words a missing input, as
  // AMissingInputThatIsAFolderSaysSo shows, so the working folder must be one whose content is
  // known.
  ScopedWorkingDir here(dir.path());
  // A set, because some messages have several rows, such as kFileError with and without a file.
  std::set<MessageId> seen;
  for (const Row& row : Rows()) {
    // The enum class has no stream output of its own, so failures name the message by its number.
    const int id = static_cast<int>(row.notice.id);
    seen.insert(row.notice.id);

    // A new recorder for each row keeps the count at one and makes `messages[0]` this row's
    // message.
    ScriptedDialogs window;
    window.default_yes_no = kIdNo;
    window.MessageBox(row.notice);
    // Has to stop the test, since the checks below index the first element and would read past an
    // empty vector.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].prompt, row.window_text) << id;
    EXPECT_EQ(window.messages[0].title, row.title) << id;
    EXPECT_EQ(window.messages[0].flags, row.flags) << id;

    // Also new for each row: `failed()` is read at the end of the loop body, and a failure left
    // from an earlier row would spoil it. kAnswerNo gives the case without a terminal and without
    // -y, which is where the refusal text in the question rows comes from.
    ConsoleDialogs console(nullptr, ConsoleDialogs::Questions::kAnswerNo);
    // The first argument is the full path that a notice may carry, the second the name as the user
    // typed it, which is what the console prints. The folder /work need not exist.
    console.SetInput("/work/tags.txt", "tags.txt");
    console.SetOutput("/work/out.txt", "out.txt");
    // Both streams are captured, so text that goes to the wrong one is caught as well: it would be
    // missing from one comparison and surplus in the other.
    Captured out(STDOUT_FILENO);
    Captured err(STDERR_FILENO);
    const Answer answer = console.MessageBox(row.notice);
    // Both texts are taken before the first check that follows. A failed EXPECT reports on
    // standard output, and while that is still redirected its report would end up in the pipe and
    // not in the test log.
    const std::string said = err.Take();
    const std::string printed = out.Take();
    EXPECT_EQ(said, row.console) << id;
    EXPECT_EQ(printed, row.printed) << id;
    // Both read the buttons alike: a question is refused on both.
    EXPECT_EQ(answer == Answer::kNo, row.flags == kMbYesNo) << id;
    // With flags of 0, as for a drawn tagline or "Done Sorting!", the run must not count as failed
    // whatever the form says. For the others the form's `fails` decides, so a note such as
    // kAlreadyThere is written to standard error and still leaves `failed()` false.
    EXPECT_EQ(console.failed(), row.flags != 0 && FormOf(row.notice.id).fails)
        << id;
  }
  // The reverse check, from the table to the rows. A new message needs a row above, or a place
  // among the exceptions here if it is asked in an input box.
  for (const MessageForm& form : MessageForms()) {
    if (form.id == MessageId::kEditorPrompt ||
        form.id == MessageId::kEditTaglinePrompt ||
        form.id == MessageId::kAddTaglinePrompt) {
      continue;  // input boxes, asked below or by the picker's own tests
    }
    EXPECT_TRUE(seen.contains(form.id))
        << "no row for message " << static_cast<int>(form.id);
  }
}

// Every phrase, worded with its values: each "{}" the next value.
TEST(Messages, EveryPhraseWithItsValues) {
  using enum PhraseId;
  // The values are views, which is fine here because the rows below fill them from string literals
  // that live as long as the program.
  struct PhraseRow {
    PhraseId id;
    std::vector<std::string_view> values;
    std::string text;
  };
  // Spaces and signs around a value show which side supplies them. In kAmbiguousOption the second
  // value brings its own leading space, so the phrase ends right after "possibilities:"; in
  // kPercentagesOver the value is "110" and the percent sign is the phrase's. The phrases that
  // begin with a space are tails to be joined: "No tagline" and " holding 'cat'" make the text
  // seen in the kNothingDrawnInFile row.
  const PhraseRow rows[] = {
      {kNoCommand, {}, "no command given"},
      {kUnknownCommand, {"shuffle"}, "unknown command 'shuffle'"},
      {kUnknownOption, {"-x"}, "unknown option '-x'"},
      {kUnknownOptionFor, {"-x", "sort"}, "unknown option '-x' for sort"},
      {kAmbiguousOption,
       {"--n", " '--no-repeat' '--no-x'"},
       "option '--n' is ambiguous; possibilities: '--no-repeat' '--no-x'"},
      {kOptionNeeds, {"-o", "a file name"}, "option '-o' needs a file name"},
      {kOptionTakesNoValue, {"--yes"}, "option '--yes' takes no value"},
      {kNeedsNumber, {"0"}, "needs a whole number from 1 on, not '0'"},
      {kNeedsText, {}, "needs a text"},
      {kEditNeedsOutput, {}, "--edit needs -o PATH: there is no file to open"},
      {kTakesFileAndTexts, {"add"}, "add takes FILE and one or more TEXTs"},
      {kTakesTextAndFiles, {"find"}, "find takes TEXT and one or more FILEs"},
      {kTakesFiles, {"dups"}, "dups takes one or more FILEs"},
      {kTakesOneFile, {"grab"}, "grab takes one FILE"},
      {kDailyWithNoRepeat, {}, "--daily and --no-repeat do not combine"},
      {kTryHelp, {"nimbrel-cli"}, "Try 'nimbrel-cli --help'."},
      {kNotARegularFile, {}, "not a regular file"},
      {kDamagedRotationState, {}, "damaged rotation state"},
      {kNoTaglineDrawn, {}, "No tagline"},
      {kNoFortuneDrawn, {}, "No fortune entry"},
      // A value is put in as it stands, braces and all.
      {kHolding, {"{}"}, " holding '{}'"},
      {kOfAtMostColumns, {"76"}, " of at most 76 columns"},
      {kInAnyOfFiles, {"2"}, " in any of the 2 files"},
      {kEndedBySignal, {"Killed"}, "ended by signal Killed"},
      {kEndedWithStatus, {"127"}, "ended with exit status 127"},
      {kEditorNeedsEdit, {}, "starting the text editor needs --edit"},
      {kStandardInput, {}, "standard input"},
      {kStandardOutput, {}, "standard output"},
      {kNoFileNameGiven, {}, "No file name given"},
      {kOutOfMemory, {}, "Out of memory"},
      {kFileNameTooLong, {}, "File name too long"},
      {kIsAFolder, {}, "Is a folder, not a file"},
      {kNotRegular, {}, "Not a regular file"},
      {kIsAFifo, {}, "Is a FIFO (a named pipe), not a file"},
      {kIsASocket, {}, "Is a socket, not a file"},
      {kIsADevice, {}, "Is a device, not a file"},
      {kInputPastEnd, {}, "Input past end of file"},
      {kBadFileNumber, {}, "Bad file number"},
      {kFileNumberNotOpen, {}, "File number not open"},
      {kFileAlreadyOpen, {}, "File already open"},
      {kNotOpenForReading, {}, "File not open for reading"},
      {kNotOpenForWriting, {}, "File not open for writing"},
      {kOpenForWriting, {}, "Another program has the file open for writing"},
      {kLockedFor,
       {"5"},
       "Another Nimbrel has kept the file locked for 5 seconds"},
      {kChangedMeanwhile, {}, "Another program changed the file meanwhile"},
      {kWouldClearSetId,
       {},
       "Writing into the file would clear its set-user-ID or set-group-ID "
       "bit, which only its owner can set again"},
      {kCopiesOnWrite,
       {},
       "The file system copies what is written, so no space can be reserved "
       "for writing into the file"},
      {kContentKeptIn,
       {"Disk full", "/t/.nimbrel-x"},
       "Disk full.  The whole new content is kept in \"/t/.nimbrel-x\""},
      {kByteAt, {"FF", "3"}, "byte 0xFF at byte 3"},
      {kCharacterAt, {"001B", "ESC", "5"}, "U+001B ESC at character 5"},
      {kNoEntropy, {}, "cannot read the system's entropy source"},
      {kNoEditorNorOpener,
       {"notepad.exe", "xdg-open"},
       "notepad.exe is not installed, and neither is xdg-open to open the "
       "file in the desktop's editor"},
      {kNoTerminalToAsk,
       {"tags.txt: Overwrite?"},
       "tags.txt: Overwrite? No: standard input is not a terminal (-y "
       "answers Yes)"},
      {kPercentWithoutFile, {}, "a percentage must come before a FILE"},
      {kPercentagesOver,
       {"110"},
       "the percentages add up to 110%, more than 100%"},
      {kPercentagesLeaveRest,
       {"10"},
       "the percentages leave 10% and no FILE without one to take it"},
      {kPercentagesLeaveNone,
       {},
       "the percentages take 100% and leave none for the FILEs without one"},
      {kOfAtMostLength, {"160"}, " of at most 160 characters"},
      {kOfAtLeastLength, {"161"}, " of at least 161 characters"},
      {kShortWithLong, {}, "-s and -l do not combine"},
      {kNoCollectionFolder,
       {},
       "no FILE given, and neither XDG_DATA_HOME nor HOME is set"},
      {kNoDefaultTaglines,
       {"/d/nimbrel"},
       "no FILE given, and no taglines files (*.txt) in '/d/nimbrel'"},
      {kNoDefaultFortunes,
       {"/d/nimbrel"},
       "no FILE given, no taglines files (*.txt) in '/d/nimbrel' and no "
       "fortune databases installed"},
      {kConvertNeedsOutput,
       {},
       "convert needs -o PATH: a database is PATH and PATH.dat"},
  };
  // Filled as the rows are worked through and compared with the full phrase list at the end.
  std::set<PhraseId> seen;
  for (const PhraseRow& row : rows) {
    seen.insert(row.id);
    std::string got;
    // PhraseText is given its values as a braced list, whose length is fixed when the test is
    // compiled, so each number of values needs a call of its own.
    switch (row.values.size()) {
      case 0:
        got = PhraseText(row.id);
        break;
      case 1:
        got = PhraseText(row.id, {row.values[0]});
        break;
      case 2:
        got = PhraseText(row.id, {row.values[0], row.values[1]});
        break;
      // Stands for exactly three values, as kCharacterAt has. A row with four would silently lose
      // the last one here, so a longer phrase needs another case.
      default:
        got = PhraseText(row.id, {row.values[0], row.values[1], row.values[2]});
    }
    EXPECT_EQ(got, row.text) << static_cast<int>(row.id);
  }
  // No exceptions here, unlike the messages: a phrase in the table without a row above fails the
  // test.
  for (const Phrase& phrase : Phrases()) {
    EXPECT_TRUE(seen.contains(phrase.id))
        << "no row for phrase " << static_cast<int>(phrase.id);
  }
}

// Covers the editor prompt, which the message table test passes over because it is an input box
// and not a message box. The window's side must hand on the prompt, the title and the suggested
// text, in that order.
TEST(Messages, DefineTextEditorAsksInItsInputBox) {
  ScriptedDialogs window;
  window.InputBox(MessageId::kEditorPrompt, "notepad.exe");
  ASSERT_EQ(window.input_boxes.size(), 1u);
  EXPECT_EQ(window.input_boxes[0],
            (std::vector<std::string>{
                "Please input the name and path (if needed) of the text "
                "editor you want to open files with.",
                "Text Editor", "notepad.exe"}));
  // The console asks nothing: its input box is cancelled.
  ConsoleDialogs console(nullptr, ConsoleDialogs::Questions::kAnswerYes);
  // The console is built with kAnswerYes on purpose: answering Yes to questions must not make it
  // accept the suggested "notepad.exe". The empty string is what a cancelled box returns.
  EXPECT_EQ(console.InputBox(MessageId::kEditorPrompt, "notepad.exe"), "");
}

// A topic stands in front of messages that name no file. kEditorMissing has no name in the table
// test and gets "nimbrel.ini: Text Editor: " here, while a file error that carries its own file
// keeps that file's name, since the topic would hide which file failed.
TEST(Messages, WhileTheSettingsFileIsReadItsLineNamesTheMessages) {
  ConsoleDialogs console(nullptr, ConsoleDialogs::Questions::kAnswerNo);
  console.SetInput("/work/tags.txt", "tags.txt");
  console.SetTopic("nimbrel.ini: Text Editor");
  // One capture spans both messages, so the comparison also covers their order and that each ends
  // its own line.
  Captured err(STDERR_FILENO);
  console.MessageBox({MessageId::kEditorMissing});
  console.MessageBox({.id = MessageId::kFileError,
                      .file = "/work/tags.txt",
                      .reason = "Permission denied",
                      .number = 70});
  // The second line is worded as it is without a topic, with the path shortened to the input's
  // name.
  EXPECT_EQ(err.Take(),
            "nimbrel-cli: nimbrel.ini: Text Editor: That file doesn't seem "
            "to exist.\n"
            "nimbrel-cli: tags.txt: Permission denied\n");
}

// The same message reads "No such file or directory" in the table test, where nothing is at the
// input's path. Here a folder is there, and the console has to tell the two apart by looking at
// the disk.
TEST(Messages, AMissingInputThatIsAFolderSaysSo) {
  TempDir dir;
  ScopedWorkingDir here(dir.path());
  std::filesystem::create_directory(dir.path() / "tags");
  ConsoleDialogs console(nullptr, ConsoleDialogs::Questions::kAnswerNo);
  // The real path in the temporary folder is what can be looked up; "tags" is only the name to
  // print.
  console.SetInput(dir.File("tags"), "tags");
  Captured err(STDERR_FILENO);
  console.MessageBox({MessageId::kFindInputMissing});
  EXPECT_EQ(err.Take(), "nimbrel-cli: tags: Is a directory\n");
}

}  // namespace
}  // namespace nimbrel::cli
