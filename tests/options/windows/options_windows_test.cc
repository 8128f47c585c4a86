// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows decides for the options: the settings file in a folder
// named beyond ASCII, always CR LF, and the editor started by
// CreateProcessW, found where Windows keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/lines/line_files.h"
#include "options/options.h"
#include "options/system_launcher.h"
#include "tests/engine/system/system_files.h"
#include "tests/support/fakes.h"

namespace nimbrel {
namespace {

using testing::ReadAll;
using testing::Utf8Path;

TEST(WindowsOptions, SettingsRoundTripInAFolderBeyondAscii) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / u8"Einstellungen Цитаты");
  const std::string settings =
      Utf8Path(dir.path() / u8"Einstellungen Цитаты" / "nimbrel.ini");
  OptionFlags options;
  testing::FakeCheckMarks marks;
  testing::ScriptedDialogs dialogs;
  FileTable files;
  OptionsEnv env{options, marks, dialogs, files, settings};
  mnuRIText_Click(env);
  // An editor that exists, as loading checks it, named beyond ASCII too.
  options.TextEditor =
      Utf8Path(dir.path() / u8"Einstellungen Цитаты" / u8"Prüfung.exe");
  testing::WriteNew(options.TextEditor, "MZ");
  mnuSaveOpts_Click(env);
  EXPECT_EQ(ReadAll(settings),
            "[Nimbrel]\r\nActivateNP = True\r\nRandInText = True\r\n"
            "Nocnfdlg = False\r\nText Editor = " +
                options.TextEditor + "\r\n");
  EXPECT_TRUE(dialogs.messages.empty());

  OptionFlags loaded;
  OptionsEnv fresh{loaded, marks, dialogs, files, settings};
  LoadOptions(fresh);
  EXPECT_TRUE(loaded.RandInText);
  EXPECT_EQ(loaded.TextEditor, options.TextEditor);
}

// The editor's end as the waiting launcher reports it; cmd.exe stands in
// for an editor, since Wine has it where Windows does.
TEST(WindowsLauncher, StartsByCreateProcessAndReportsTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* program;
    bool fails;
  };
  const Case cases[] = {
      {"ends well", {"/c", "exit", "0"}, "cmd.exe", false},
      {"ends with a status", {"/c", "exit", "3"}, "cmd.exe", true},
      {"not installed", {}, "no-such-editor-here", true},
  };
  testing::TempDir dir;
  const std::string file = Utf8Path(dir.path() / "tags.txt");
  testing::WriteNew(file, "one\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemLauncher launcher(LaunchStyle{
        .search_path = true, .wait = true, .arguments = c.arguments});
    if (c.fails) {
      EXPECT_THROW(launcher.Launch(c.program, file), LaunchError);
    } else {
      EXPECT_NO_THROW(launcher.Launch(c.program, file));
    }
  }
}

}  // namespace
}  // namespace nimbrel
