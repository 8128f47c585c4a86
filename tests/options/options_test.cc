// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/options.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/lines/file_error.h"
#include "gtest/gtest.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace nimbrel::testing {
namespace {

namespace fs = std::filesystem;

// Expected when the editor value names a file that isn't there. Messages are compared whole, so
// the text, the flag and the title must all match exactly.
const Message kWoops{"That file doesn't seem to exist.", kMbWarning, "Woops!"};
// Expected when the editor value can't be a file name at all: the table gets it from an empty
// value and from a name of 300 letters.
const Message kSillyHuman{"That's not a file name!!!", kMbWarning,
                          "Silly human!"};

// The order in which the marks are set, both by one load and by clicking the three toggles from
// first to last.
const std::vector<OptionEntry> kMarkOrder = {
    OptionEntry::kOpenNP, OptionEntry::kRIText, OptionEntry::kNocnfdlg};

// Options, check marks and dialogs around one settings file in a fresh
// working directory.
class OptionsTest : public ::testing::Test {
 protected:
  // Entering the folder makes the default relative settings path land in it, so no test touches a
  // real settings file.
  OptionsTest() : cwd_(dir_.path()) {}

  // Flags that differ from every default, to show that loading starts over.
  void Scramble() {
    options_.ActivateNP = false;
    options_.RandInText = true;
    options_.Nocnfdlg = true;
    options_.TextEditor = "left over";
  }

  // The order is compared as a whole list, so a mark that is left out, set twice or set out of
  // turn fails here even if its final state is right. Call it after exactly one load.
  void ExpectMarksShowFlags() {
    EXPECT_EQ(marks_.order, kMarkOrder);
    EXPECT_EQ(marks_.open_np, options_.ActivateNP);
    EXPECT_EQ(marks_.ri_text, options_.RandInText);
    EXPECT_EQ(marks_.nocnfdlg, options_.Nocnfdlg);
  }

  // Looks at the flags only; tests that care about the check marks compare them separately.
  void ExpectDefaults() {
    EXPECT_TRUE(options_.ActivateNP);
    EXPECT_FALSE(options_.RandInText);
    EXPECT_FALSE(options_.Nocnfdlg);
    EXPECT_EQ(options_.TextEditor, "notepad.exe");
  }

  // Raw bytes, so the CR LF line ends and trailing spaces of a saved file count in comparisons.
  std::string Settings() { return ReadBytes(dir_.File("nimbrel.ini")); }

  // Names in the folder other than the settings file: leftovers of a save.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      std::string name = entry.path().filename().string();
      if (name != "nimbrel.ini") names.push_back(name);
    }
    return names;
  }

  // Declaration order matters: the folder must exist before cwd_ enters it and must outlive it,
  // and env_ comes last because it is built on the four objects above it. Tests change options_
  // later and the handlers see the change through env_.
  TempDir dir_;
  ScopedWorkingDir cwd_;
  OptionFlags options_;
  FakeCheckMarks marks_;
  ScriptedDialogs dialogs_;
  FileTable files_;
  OptionsEnv env_{options_, marks_, dialogs_, files_};
};

// One settings file and what loading it yields. "$DIR" in the content
// stands for the working directory.
struct LoadCase {
  // The defaults below describe a load that yields the default options in silence and keeps the
  // file, so a case names only what differs. Designated initializers must follow this order of
  // fields.
  const char* name = "";
  std::optional<std::string> content = {};     // no settings file when absent
  std::vector<std::string> editor_files = {};  // made in the folder first
  bool activate_np = true;
  bool rand_in_text = false;
  bool nocnfdlg = false;
  std::string text_editor = "notepad.exe";
  std::vector<Message> messages = {};
  // When true, the test also compares the file with `content`, so a case without content must set
  // this to false.
  bool file_stays = true;
};

// GoogleTest finds this by argument type and prints the case name in place of a dump of the
// object's bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

// The first line must be exactly [Nimbrel], or the file is deleted and the defaults stand. Keys
// match in either case and anywhere in a line, but need the spaces around the equals sign. A bad
// editor ends the reading and keeps what was set before it: in MissingEditorStopsReading,
// RandInText, ed1 and the Nocnfdlg on the failing line hold, while ActivateNP = False on the next
// line is not reached, so that flag stays True. An exact notepad.exe is not looked up as a file
// and leaves an earlier editor in place.
const LoadCase kLoadCases[] = {
    {.name = "NoSettingsFile", .content = std::nullopt, .file_stays = false},
    {.name = "ZeroBytes", .content = "", .file_stays = false},
    {.name = "HeaderInOtherCase",
     .content = "[nimbrel]\r\nNocnfdlg = True\r\n",
     .file_stays = false},
    {.name = "HeaderWithTrailingSpace",
     .content = "[Nimbrel] \r\nNocnfdlg = True\r\n",
     .file_stays = false},
    {.name = "EmptyFirstLine",
     .content = "\r\n[Nimbrel]\r\nNocnfdlg = True\r\n",
     .file_stays = false},
    {.name = "HeaderOnly", .content = "[Nimbrel]\r\n"},
    {.name = "HeaderOnlyNoTerminator", .content = "[Nimbrel]"},
    {.name = "HeaderAndEmptyLines", .content = "[Nimbrel]\r\n\r\n\r\n"},
    {.name = "DefaultsAsWritten",
     .content = "[Nimbrel]\r\nActivateNP = True\r\nRandInText = False\r\n"
                "Nocnfdlg = False\r\nText Editor = notepad.exe\r\n"},
    {.name = "LowerCaseKey",
     .content = "[Nimbrel]\r\nactivatenp = false\r\n",
     .activate_np = false},
    {.name = "KeyInsideOtherText",
     .content = "[Nimbrel]\r\nsay ActivateNP = False, please\r\n",
     .activate_np = false},
    {.name = "KeyWithoutSpaces",
     .content = "[Nimbrel]\r\nActivateNP=False\r\nRandInText =True\r\n"
                "Nocnfdlg= True\r\n"},
    {.name = "OneFlagOnly",
     .content = "[Nimbrel]\r\nNocnfdlg = True\r\n",
     .nocnfdlg = true},
    {.name = "AnyOrderWithEmptyLines",
     .content = "[Nimbrel]\r\n\r\nNocnfdlg = True\r\n\r\n\r\n"
                "RandInText = True\r\n\r\nActivateNP = False\r\n\r\n\r\n",
     .activate_np = false,
     .rand_in_text = true,
     .nocnfdlg = true},
    {.name = "TwoFlagsOnOneLine",
     .content = "[Nimbrel]\r\nRandInText = True, Nocnfdlg = True\r\n",
     .rand_in_text = true,
     .nocnfdlg = true},
    {.name = "UnixLineEnds",
     .content = "[Nimbrel]\nRandInText = True\nText Editor = ed1\n",
     .editor_files = {"ed1"},
     .rand_in_text = true,
     .text_editor = "ed1"},
    {.name = "LaterEditorWins",
     .content = "[Nimbrel]\r\nText Editor = ed1\r\nText Editor = ed2\r\n",
     .editor_files = {"ed1", "ed2"},
     .text_editor = "ed2"},
    {.name = "LaterNotepadKeepsEarlierEditor",
     .content = "[Nimbrel]\r\nText Editor = ed1\r\n"
                "Text Editor = notepad.exe\r\n",
     .editor_files = {"ed1"},
     .text_editor = "ed1"},
    {.name = "EditorKeyInLowerCaseValueKeepsCaseAndSpaces",
     .content = "[Nimbrel]\r\ntext editor = My Editor \r\n",
     .editor_files = {"My Editor "},
     .text_editor = "My Editor "},
    {.name = "EditorIsEverythingAfterFirstKey",
     .content = "[Nimbrel]\r\nText Editor = Text Editor = x\r\n",
     .editor_files = {"Text Editor = x"},
     .text_editor = "Text Editor = x"},
    {.name = "EditorKeyAfterMultibyteText",
     .content = "[Nimbrel]\r\n\xC3\x84\xC3\x96\xC3\x9C Text Editor = "
                "\xC3\xA9"
                "diteur\r\n",
     .editor_files = {"\xC3\xA9"
                      "diteur"},
     .text_editor = "\xC3\xA9"
                    "diteur"},
    {.name = "EditorAsFullPath",
     .content = "[Nimbrel]\r\nText Editor = $DIR/ed1\r\n",
     .editor_files = {"ed1"},
     .text_editor = "$DIR/ed1"},
    {.name = "NotepadInCapitalsWithoutSuchFile",
     .content = "[Nimbrel]\r\nText Editor = NOTEPAD.EXE\r\n",
     .messages = {kWoops}},
    {.name = "NotepadInCapitalsWithSuchFile",
     .content = "[Nimbrel]\r\nText Editor = NOTEPAD.EXE\r\n",
     .editor_files = {"NOTEPAD.EXE"},
     .text_editor = "NOTEPAD.EXE"},
    {.name = "MissingEditorStopsReading",
     .content = "[Nimbrel]\r\nRandInText = True\r\nText Editor = ed1\r\n"
                "Nocnfdlg = True Text Editor = gone\r\n"
                "ActivateNP = False\r\nText Editor = ed2\r\n",
     .editor_files = {"ed1", "ed2"},
     .rand_in_text = true,
     .nocnfdlg = true,
     .text_editor = "ed1",
     .messages = {kWoops}},
    {.name = "AnEditorNamedAgainAfterAnother",
     .content = "[Nimbrel]\r\nText Editor = ed1\r\nText Editor = ed2\r\n"
                "Text Editor = ed1\r\nText Editor = ed1\r\n"
                "Text Editor = gone\r\nNocnfdlg = True\r\n",
     .editor_files = {"ed1", "ed2"},
     .text_editor = "ed1",
     .messages = {kWoops}},
    {.name = "EmptyEditorValue",
     .content = "[Nimbrel]\r\nText Editor = \r\nNocnfdlg = True\r\n",
     .messages = {kSillyHuman}},
    {.name = "EditorTooLongForAName",
     .content = "[Nimbrel]\r\nText Editor = " + std::string(300, 'e') +
                "\r\nNocnfdlg = True\r\n",
     .messages = {kSillyHuman}},
    // Other errors of the test stop the reading without a message.
    {.name = "EditorIsAFolder",
     .content = "[Nimbrel]\r\nText Editor = sub\r\nNocnfdlg = True\r\n",
     .editor_files = {"sub/"}},
    {.name = "EditorInMissingFolder",
     .content = "[Nimbrel]\r\nText Editor = nodir/ed\r\nNocnfdlg = True\r\n"},
};

// Each case runs in a fixture of its own, so it starts with an empty folder and no recorded
// messages or marks.
class LoadTableTest : public OptionsTest,
                      public ::testing::WithParamInterface<LoadCase> {};

// Replaces each $DIR, four characters long, so with /tmp/x the text $DIR/ed1 becomes /tmp/x/ed1.
// The search restarts at the front after each step, so `dir` must not contain the mark itself.
std::string WithDir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) {
    text.replace(at, 4, dir);
  }
  return text;
}

TEST_P(LoadTableTest, YieldsFlagsMessagesAndKeepsOrDeletesTheFile) {
  const LoadCase& c = GetParam();
  for (const std::string& name : c.editor_files) {
    // A trailing slash in the table asks for a folder in place of a file, as EditorIsAFolder does
    // with sub/.
    if (name.back() == '/') {
      fs::create_directory(dir_.File(name));
    } else {
      dir_.Write(name, "an editor");
    }
  }
  if (c.content) dir_.Write("nimbrel.ini", WithDir(*c.content, dir_.str()));
  // With every option off its default, an option the file doesn't mention can only come out right
  // if the load resets it first.
  Scramble();

  LoadOptions(env_);

  EXPECT_EQ(options_.ActivateNP, c.activate_np);
  EXPECT_EQ(options_.RandInText, c.rand_in_text);
  EXPECT_EQ(options_.Nocnfdlg, c.nocnfdlg);
  EXPECT_EQ(options_.TextEditor, WithDir(c.text_editor, dir_.str()));
  EXPECT_EQ(dialogs_.messages, c.messages);
  EXPECT_EQ(fs::exists(dir_.File("nimbrel.ini")), c.file_stays);
  // A kept file must also be unchanged: loading may delete it, but doesn't rewrite it.
  if (c.file_stays) {
    EXPECT_EQ(Settings(), WithDir(*c.content, dir_.str()));
  }
  // Holds for the cases that stop early too: each way out of the load has to close the settings
  // file and the editor it probed.
  EXPECT_EQ(files_.OpenCount(), 0);
  ExpectMarksShowFlags();
}

// The case names become parts of test names, so they must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(SettingsFiles, LoadTableTest,
                         ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return info.param.name; });

// Without a settings file and without Scramble, this pins the marks to literal values, where
// ExpectMarksShowFlags only compares them with the flags.
TEST_F(OptionsTest, DefaultsShowOnlyTheFirstCheckMark) {
  LoadOptions(env_);
  EXPECT_TRUE(marks_.open_np);
  EXPECT_FALSE(marks_.ri_text);
  EXPECT_FALSE(marks_.nocnfdlg);
  EXPECT_EQ(marks_.order, kMarkOrder);
}

// A folder under the settings name counts as no file: no message, and it isn't removed as a file
// with a bad header would be. Saving over such a folder does report, as a later test shows.
TEST_F(OptionsTest, SettingsFolderInsteadOfFileMeansDefaults) {
  fs::create_directory(dir_.File("nimbrel.ini"));
  Scramble();
  LoadOptions(env_);
  EXPECT_EQ(options_.TextEditor, "notepad.exe");
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(fs::is_directory(dir_.File("nimbrel.ini")));
  ExpectMarksShowFlags();
}

TEST_F(OptionsTest, SavedDefaultsAreTheFiveLinesAndLoadBack) {
  mnuSaveOpts_Click(env_);
  EXPECT_EQ(Settings(),
            "[Nimbrel]\r\nActivateNP = True\r\nRandInText = False\r\n"
            "Nocnfdlg = False\r\nText Editor = notepad.exe\r\n");
  EXPECT_TRUE(dialogs_.messages.empty());

  Scramble();
  LoadOptions(env_);
  ExpectDefaults();
  // A rejected header would give the defaults too, but would delete the file. That it is still
  // there shows that the saved bytes were accepted.
  EXPECT_TRUE(fs::exists(dir_.File("nimbrel.ini")));
}

// The editor has to exist, since loading checks it and would otherwise show a message and keep
// notepad.exe. Its name has spaces and parentheses, which must come back without quoting.
TEST_F(OptionsTest, AllFourValuesRoundTrip) {
  const std::string editor = dir_.Write("my editor (2).sh", "#!/bin/sh\n");
  mnuOpenNP_Click(env_);
  mnuRIText_Click(env_);
  mnuNocnfdlg_Click(env_);
  options_.TextEditor = editor;
  mnuSaveOpts_Click(env_);
  EXPECT_EQ(Settings(),
            "[Nimbrel]\r\nActivateNP = False\r\nRandInText = True\r\n"
            "Nocnfdlg = True\r\nText Editor = " +
                editor + "\r\n");

  // New flags and marks, so the values can only come from the file. The dialogs are shared, so the
  // last check covers the save as well as the load.
  OptionFlags loaded;
  FakeCheckMarks marks;
  OptionsEnv fresh{loaded, marks, dialogs_, files_};
  LoadOptions(fresh);
  EXPECT_FALSE(loaded.ActivateNP);
  EXPECT_TRUE(loaded.RandInText);
  EXPECT_TRUE(loaded.Nocnfdlg);
  EXPECT_EQ(loaded.TextEditor, editor);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OptionsTest, SaveReplacesWhateverTheFileHeldAndLeavesNothingElse) {
  // The old content is far longer than the new, so a save that overwrote it in place without
  // cutting it off would leave a tail of x.
  dir_.Write("nimbrel.ini", "[Nimbrel]\r\n" + std::string(100000, 'x'));
  ::chmod(dir_.File("nimbrel.ini").c_str(), 0640);
  options_.TextEditor = "";
  mnuSaveOpts_Click(env_);
  EXPECT_EQ(Settings(),
            "[Nimbrel]\r\nActivateNP = True\r\nRandInText = False\r\n"
            "Nocnfdlg = False\r\nText Editor = \r\n");
  // The replaced file keeps the mode it had, 0640, and doesn't fall back to that of a newly made
  // file.
  EXPECT_EQ(fs::status(dir_.File("nimbrel.ini")).permissions() & fs::perms::all,
            fs::perms(0640));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(files_.OpenCount(), 0);
}

TEST_F(OptionsTest, TogglesInvertTheirOwnFlagAndMark) {
  mnuOpenNP_Click(env_);
  EXPECT_FALSE(options_.ActivateNP);
  EXPECT_FALSE(marks_.open_np);
  mnuRIText_Click(env_);
  EXPECT_TRUE(options_.RandInText);
  EXPECT_TRUE(marks_.ri_text);
  mnuNocnfdlg_Click(env_);
  EXPECT_TRUE(options_.Nocnfdlg);
  EXPECT_TRUE(marks_.nocnfdlg);
  // Three clicks so far and exactly three entries: each click sets its own mark and no other. This
  // has to come before the second round of clicks.
  EXPECT_EQ(marks_.order, kMarkOrder);

  mnuOpenNP_Click(env_);
  mnuRIText_Click(env_);
  mnuNocnfdlg_Click(env_);
  ExpectDefaults();
  EXPECT_TRUE(marks_.open_np);
  EXPECT_FALSE(marks_.ri_text);
  EXPECT_FALSE(marks_.nocnfdlg);
  EXPECT_FALSE(fs::exists(dir_.File("nimbrel.ini")));  // memory only
}

// --- Failures no handler of the settings file catches --------------------

TEST_F(OptionsTest, SaveOverAFolderReportsAndKeepsTheFolder) {
  fs::create_directory(dir_.File("nimbrel.ini"));
  mnuSaveOpts_Click(env_);
  // ASSERT, not EXPECT, because the next lines index the first message and must not run when there
  // is none.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].flags, kMbWarning);
  EXPECT_NE(dialogs_.messages[0].prompt.find("nimbrel.ini"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_.File("nimbrel.ini")));
  // Leftovers skips the folder named nimbrel.ini, so this says that the failed save left no
  // partial file beside it.
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(files_.OpenCount(), 0);
}

TEST_F(OptionsTest, UnreadableSettingsReportedAndMarksStillSet) {
  dir_.Write("nimbrel.ini", "[Nimbrel]\r\nNocnfdlg = True\r\n");
  if (::geteuid() == 0) {
    // Root reads any file, but no one reads this one from its start.
    env_.settings_path = "/proc/self/mem";
  } else {
    ::chmod(dir_.File("nimbrel.ini").c_str(), 0);
  }
  Scramble();
  LoadOptions(env_);
  // The file asks for Nocnfdlg = True, so the default False shows that nothing was taken from it.
  ExpectDefaults();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].flags, kMbWarning);
  EXPECT_TRUE(fs::exists(dir_.File("nimbrel.ini")));
  EXPECT_EQ(files_.OpenCount(), 0);
  ExpectMarksShowFlags();
}

// A small tmpfs over a folder, for a full or read-only disk; `mounted()`
// says whether it worked, `reason()` why not.
class SmallDisk {
 public:
  // An empty reason from MountTmpfs means success. Mounting needs rights the test run may lack, so
  // callers check mounted() and skip with the reason.
  explicit SmallDisk(const std::string& at, const char* size = "size=64k")
      : at_(at) {
    fs::create_directory(at_);
    reason_ = testing::MountTmpfs(at_, size);
    mounted_ = reason_.empty();
  }
  const std::string& reason() const { return reason_; }
  // The detaching unmount works even if something still uses the disk. As a local of the test, the
  // disk goes before the fixture's TempDir, which can then remove an ordinary folder. Nothing is
  // unmounted if the mount failed.
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // A remount changes the flags and keeps the files. It is refused while a file on the disk is
  // open for writing, so close them first.
  bool MakeReadOnly() {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                   nullptr) == 0;
  }
  // Fills the disk until a write fails.
  void Fill() {
    std::string block(4096, 'f');
    FILE* out = std::fopen((at_ + "/filler").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Without a buffer, fwrite itself reports the full disk; with one, the error could wait until
    // a later flush or the close.
    std::setvbuf(out, nullptr, _IONBF, 0);
    // Ends at the first block not written whole. With 4 KiB pages a 64k disk has 16 of them, so
    // the loop is short.
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    std::fclose(out);
  }

 private:
  std::string at_;
  std::string reason_;
  bool mounted_ = false;
};

TEST_F(OptionsTest, FullDiskOnSaveKeepsTheOldFile) {
  SmallDisk disk(dir_.File("disk"));
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = dir_.File("disk/nimbrel.ini");
  const std::string old = "[Nimbrel]\r\nNocnfdlg = True\r\n";
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(old.data(), 1, old.size(), out);
    std::fclose(out);
  }
  // Only after the old settings are written, since they would find no room on a full disk.
  disk.Fill();
  env_.settings_path = path;
  // Makes the new content over 8 KiB, more than two 4 KiB pages, so it can't slip into space left
  // over on the disk.
  options_.TextEditor = std::string(8192, 'e');
  mnuSaveOpts_Click(env_);

  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].flags, kMbWarning);
  const std::string& prompt = dialogs_.messages[0].prompt;
  EXPECT_NE(prompt.find("(Error 61)"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("\"" + path + "\""), std::string::npos) << prompt;
  // The old bytes survive, so the save may not cut the file short before the new content is
  // completely written.
  EXPECT_EQ(ReadBytes(path), old);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.File("disk"))) {
    names.push_back(entry.path().filename().string());
  }
  // A directory listing has no fixed order. The two names expected also show that the partly
  // written new file was removed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "nimbrel.ini"}));
  EXPECT_EQ(files_.OpenCount(), 0);
}

// A read-only disk is used because it stops deletion even for root, whom folder permissions would
// not hold back.
TEST_F(OptionsTest, BadHeaderThatCannotBeDeletedIsReported) {
  SmallDisk disk(dir_.File("disk"), "size=1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = dir_.File("disk/nimbrel.ini");
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs("not the header\r\n", out);
    std::fclose(out);
  }
  // The file was closed above, as the remount needs. From here on the load can read the bad header
  // but not delete the file.
  ASSERT_TRUE(disk.MakeReadOnly());
  env_.settings_path = path;
  Scramble();
  LoadOptions(env_);
  ExpectDefaults();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].flags, kMbWarning);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(files_.OpenCount(), 0);
  // A failed deletion must not end the load early: the marks are still set, once each, to the
  // defaults.
  ExpectMarksShowFlags();
}

}  // namespace
}  // namespace nimbrel::testing
