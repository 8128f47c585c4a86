// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/editor.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

namespace fs = std::filesystem;

// The test compares this with the whole prompt of the recorded box. The two literals join into one
// string, so the space at the end of the first is part of the expected text.
const char kPrompt[] =
    "Please input the name and path (if needed) of the text editor you want "
    "to open files with.";
// Expected boxes are compared as whole lists, so text, flags, title, number and order must all
// match.
const Message kWoops{"That file doesn't seem to exist.", kMbWarning, "Woops!"};
const Message kSillyHuman{"That's not a file name!!!", kMbWarning,
                          "Silly human!"};
// Goes with the end of the program: the cases that list it also set melts.
const Message kMelting{"Ahhhhhhh!!!  I'm melting!!!", kMbWarning, "Splash!"};

// Ends the program, noting how many boxes had been shown by then.
class RecordingEnd : public ProgramEnd {
 public:
  // Keeps a reference, not a copy, so the count read in EndProgram is the current one. The dialogs
  // must outlive this object.
  explicit RecordingEnd(const ScriptedDialogs& dialogs) : dialogs_(dialogs) {}
  void EndProgram() override {
    // Counting calls, rather than setting a flag, lets the test catch a second end. The message
    // count is that of the latest call.
    ++ended;
    messages_before_end = dialogs_.messages.size();
  }
  int ended = 0;
  std::size_t messages_before_end = 0;

 private:
  const ScriptedDialogs& dialogs_;
};

// One answer to the Define Text Editor box. "$DIR" stands for the working
// directory, which holds the files "ed1", "notes.txt" and the folder "sub".
struct DefineCase {
  // The defaults describe a refused answer without a box: notepad.exe is current and no message is
  // expected. A case names only what differs.
  const char* name = "";
  std::string current = "notepad.exe";
  std::string answer;
  std::string result;
  std::vector<Message> messages = {};
  bool melts = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const DefineCase& c, std::ostream* out) { *out << c.name; }

const DefineCase kDefineCases[] = {
    {.name = "CancelOrEmpty", .current = "ed1", .answer = "", .result = "ed1"},
    {.name = "NotepadTakenWithoutTest",
     .current = "ed1",
     .answer = "notepad.exe",
     .result = "notepad.exe"},
    {.name = "SameValueTestedAgain",
     .current = "ed1",
     .answer = "ed1",
     .result = "ed1"},
    {.name = "VanishedValueFailsAgain",
     .current = "gone",
     .answer = "gone",
     .result = "gone",
     .messages = {kWoops}},
    {.name = "NotepadInCapitalsIsTested",
     .answer = "NOTEPAD.EXE",
     .result = "notepad.exe",
     .messages = {kWoops}},
    {.name = "FullPathOfATextFile",
     .answer = "$DIR/notes.txt",
     .result = "$DIR/notes.txt"},
    {.name = "ProgramWithArgumentsIsOneName",
     .answer = "ed1 -n",
     .result = "notepad.exe",
     .messages = {kWoops}},
    {.name = "NameTooLong",
     .current = "ed1",
     .answer = std::string(300, 'e'),
     .result = "ed1",
     .messages = {kSillyHuman}},
    {.name = "FolderMelts",
     .current = "ed1",
     .answer = "sub",
     .result = "ed1",
     .messages = {kMelting},
     .melts = true},
    {.name = "MissingFolderMelts",
     .answer = "$DIR/nodir/ed",
     .result = "notepad.exe",
     .messages = {kMelting},
     .melts = true},
};

// Replaces each "$DIR" and searches again from the start, so dir must not contain that marker
// itself or the loop would not end.
std::string WithDir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) {
    text.replace(at, 4, dir);
  }
  return text;
}

class DefineEditorTest : public ::testing::TestWithParam<DefineCase> {
 protected:
  // cwd_ is built from dir_, so dir_ must stay declared before it. The cases' relative names "ed1"
  // and "sub" resolve in this folder.
  DefineEditorTest() : cwd_(dir_.path()) {
    dir_.Write("ed1", "#!/bin/sh\n");
    dir_.Write("notes.txt", "not a program\r\n");
    fs::create_directory(dir_.File("sub"));
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  FakeEnv fake_;
};

TEST_P(DefineEditorTest, AsksTestsAndTells) {
  const DefineCase& c = GetParam();
  fake_.options.TextEditor = c.current;
  // The scripted answer must be queued before the click, which asks for it.
  fake_.dialogs.inputs.push_back(WithDir(c.answer, dir_.str()));
  RecordingEnd end(fake_.dialogs);

  mnuDefEditor_Click(fake_.env, end);

  ASSERT_EQ(fake_.dialogs.input_boxes.size(), 1u);
  // The third text is the current editor, offered as the box's initial answer.
  EXPECT_EQ(fake_.dialogs.input_boxes[0],
            (std::vector<std::string>{kPrompt, "Text Editor", c.current}));
  EXPECT_EQ(fake_.options.TextEditor, WithDir(c.result, dir_.str()));
  EXPECT_EQ(fake_.dialogs.messages, c.messages);
  EXPECT_EQ(end.ended, c.melts ? 1 : 0);
  // One message at the time of the call shows that the box came before the end, not after it.
  if (c.melts) {
    EXPECT_EQ(end.messages_before_end, 1u);  // only once the box is closed
  }
  // The file test must close what it opened, on the refusing paths too, and defining an editor
  // must not start it.
  EXPECT_EQ(fake_.files.OpenCount(), 0);
  EXPECT_TRUE(fake_.launcher.launches.empty());
}

// The names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Answers, DefineEditorTest,
                         ::testing::ValuesIn(kDefineCases),
                         [](const auto& info) { return info.param.name; });

// A file name is set here too, so it is the list count of 0 that causes the refusal.
TEST(OpenFileTest, NoListedFileRefusesAndLaunchesNothing) {
  FakeEnv fake;
  fake.context.dir_path = "/tags";
  fake.context.file_name = "a.txt";
  fake.context.list_count = 0;
  mnuOpen_Click(fake.env);
  EXPECT_EQ(fake.dialogs.messages,
            (std::vector<Message>{
                {"You must select a file!", kMbWarning, "Stupid!"}}));
  EXPECT_TRUE(fake.launcher.launches.empty());
}

// Neither the folder nor the file exists, yet the start is made and no box appears: the path is
// passed on without a look at the disk.
TEST(OpenFileTest, StartsTheEditorOnTheFullPathUntested) {
  FakeEnv fake;
  fake.options.TextEditor = "notepad.exe";
  fake.options.ActivateNP = false;  // not looked at
  fake.context.dir_path = "/no such/folder";
  fake.context.file_name = "deleted since.txt";
  fake.context.list_count = 3;
  mnuOpen_Click(fake.env);
  // Folder and name are joined with "/" and stay one argument, with the spaces kept and no quotes
  // added.
  EXPECT_EQ(fake.launcher.launches,
            (std::vector<RecordingLauncher::Launch_>{
                {"notepad.exe", "/no such/folder/deleted since.txt"}}));
  EXPECT_TRUE(fake.dialogs.messages.empty());
  EXPECT_TRUE(fake.context.enable_calls.empty());
  EXPECT_EQ(fake.files.OpenCount(), 0);
}

// fail_with makes the fake launcher report a failed start with this reason.
TEST(OpenFileTest, FailedStartIsReportedNamingTheCommand) {
  FakeEnv fake;
  fake.options.TextEditor = "/opt/ed";
  fake.context.dir_path = "/tags";
  fake.context.file_name = "a.txt";
  fake.context.list_count = 1;
  fake.launcher.fail_with = "No such file or directory";
  mnuOpen_Click(fake.env);
  ASSERT_EQ(fake.dialogs.messages.size(), 1u);
  const Message& box = fake.dialogs.messages[0];
  EXPECT_EQ(box.flags, kMbWarning);
  // Searching for parts leaves the rest of the wording free, but the command, the path and the
  // system's reason must all be there.
  EXPECT_NE(box.prompt.find("/opt/ed /tags/a.txt"), std::string::npos);
  EXPECT_NE(box.prompt.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace nimbrel::testing
