// SPDX-License-Identifier: GPL-3.0-or-later
// Sort and Find over an existing output that is a second name of another
// file: replacing it keeps the file's hard links, so both names get the
// result, asked or not; No leaves both alone.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "tests/engine/command_test_support.h"

namespace nimbrel::testing {
namespace {

// Runs each command's click handler in a fresh folder with fresh fakes, once for each way the
// overwrite question can be settled. The old content is hard-linked to the output name, so reading
// both names afterwards tells a write into the shared file from a new file put in its place. The
// fakes then show whether the question was asked, the launch made and the list refreshed.
const Message kExists{"Output file already exists!  Overwrite?", 4, "Uh, Oh"};

TEST(ExistingOutput, ReplacedOnYesKeptOnNoLinksKept) {
  struct Command {
    const char* name;
    void (*click)(CommandEnv&);
    std::string input;
    std::string find_text;
    std::string result;
  };
  const Command commands[] = {
      {"Sort", mnuSort_Click, "pear\r\napple\r\n", "", "apple\r\npear\r\n"},
      {"Find", mnuFind_Click, "a tagline\r\nnone\r\n", "tagline",
       "a tagline\r\n"},
  };
  struct Case {
    bool nocnfdlg;
    int answer;
  };
  // The unasked case still carries kIdYes, because the expectations below derive the outcome from
  // the answer: no message, yet the output replaced.
  const Case cases[] = {{false, kIdYes}, {false, kIdNo}, {true, kIdYes}};
  const std::string old_content = "old\r\n";
  for (const Command& command : commands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command.name) + (c.nocnfdlg ? " unasked" : "") +
                   (c.answer == kIdNo ? " No" : " Yes"));
      TempDir dir;
      FakeEnv fx;
      fx.context.dir_path = dir.str();
      fx.context.list_count = 1;
      fx.context.file_name = "in.txt";
      fx.context.destination = "tag_outp.txt";
      fx.context.find_text = command.find_text;
      fx.options.Nocnfdlg = c.nocnfdlg;
      fx.dialogs.answers = {c.answer};
      dir.Write("in.txt", command.input);
      const std::string keep = dir.Write("keep.txt", old_content);
      const std::string out = dir.File("tag_outp.txt");
      // A new file renamed over the output name would leave keep.txt holding the old content.
      std::filesystem::create_hard_link(keep, out);
      command.click(fx.env);
      const bool yes = c.answer == kIdYes;
      EXPECT_EQ(fx.dialogs.messages, c.nocnfdlg
                                         ? std::vector<Message>{}
                                         : std::vector<Message>{kExists});
      EXPECT_EQ(ReadBytes(keep), yes ? command.result : old_content);
      EXPECT_EQ(ReadBytes(out), yes ? command.result : old_content);
      EXPECT_EQ(fx.launcher.launches.size(), yes ? 1u : 0u);
      EXPECT_EQ(fx.context.refresh_calls, yes ? 1 : 0);
      EXPECT_EQ(fx.files.OpenCount(), 0);
      // After No, the status window must not have been touched, not even shown and hidden again.
      if (!yes) {
        EXPECT_TRUE(fx.status.calls.empty());
      }
    }
  }
}

}  // namespace
}  // namespace nimbrel::testing
