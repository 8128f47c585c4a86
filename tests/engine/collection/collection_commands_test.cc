// SPDX-License-Identifier: GPL-3.0-or-later
// The collection's commands under fakes alone: no console, no terminal,
// the dialogs scripted and the output recorded, as any front end would
// run them.
#include <errno.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/collection/add_command.h"
#include "engine/collection/draw_command.h"
#include "engine/collection/dups_command.h"
#include "gtest/gtest.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using testing::ScriptedDialogs;
using testing::ScriptedRandom;
using testing::TempDir;

// Records what a command names and writes; a write fails with
// `fail_with` when it is not 0.
class RecordingFront : public CollectionFront {
 public:
  std::vector<std::string> named;
  std::string out;
  int fail_with = 0;

  void NameInput(const std::string& path, const std::string&) override {
    named.push_back(path);
  }
  bool WriteOut(std::string_view bytes) override {
    if (fail_with != 0) {
      errno = fail_with;
      return false;
    }
    out += bytes;
    return true;
  }
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<MessageId> Ids(const ScriptedDialogs& dialogs) {
  std::vector<MessageId> ids;
  for (const Notice& notice : dialogs.notices) ids.push_back(notice.id);
  return ids;
}

TEST(CollectionCommands, ADrawWithoutChoicesNamesEachFileAndWritesOne) {
  TempDir dir;
  const std::string first = dir.Write("a.txt", "one\r\n\r\ntwo\r\n");
  const std::string missing = dir.File("missing.txt");
  const std::string second = dir.Write("b.txt", "three\n");
  ScriptedDialogs dialogs;
  RecordingFront front;
  CollectionEnv env{dialogs, front};
  ScriptedRandom random;
  random.draws = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  DrawRequest request;
  request.files = {first, missing, second};

  // A FILE that is missing is named and the others still drawn from.
  EXPECT_EQ(DrawTaglines(request, env, random), Outcome::kTrouble);
  EXPECT_EQ(front.named, request.files);
  EXPECT_EQ(Ids(dialogs), std::vector<MessageId>{MessageId::kInputMissing});
  // One tagline, in the first file's line end.
  EXPECT_TRUE(front.out == "one\r\n" || front.out == "two\r\n" ||
              front.out == "three\r\n")
      << front.out;
}

TEST(CollectionCommands, NothingToDrawIsSaidWithWhereAndWhat) {
  TempDir dir;
  const std::string empty = dir.Write("empty.txt", "\n\n");
  ScriptedDialogs dialogs;
  RecordingFront front;
  CollectionEnv env{dialogs, front};
  ScriptedRandom random;
  DrawRequest request;
  request.files = {empty};
  request.match = "cat";

  EXPECT_EQ(DrawTaglines(request, env, random), Outcome::kNone);
  ASSERT_EQ(dialogs.notices.size(), 1u);
  EXPECT_EQ(dialogs.notices[0].id, MessageId::kNothingDrawnInFile);
  EXPECT_EQ(dialogs.notices[0].file, empty);
  EXPECT_EQ(dialogs.notices[0].text, "No tagline holding 'cat'");
  EXPECT_EQ(front.out, "");
}

TEST(CollectionCommands, DupsWritesEachRepeatWithItsPlaces) {
  TempDir dir;
  const std::string file = dir.Write("tags.txt", "x\ny\nx\n");
  ScriptedDialogs dialogs;
  RecordingFront front;
  CollectionEnv env{dialogs, front};

  EXPECT_EQ(FindDuplicates({file}, false, env), Outcome::kDone);
  EXPECT_EQ(front.out, "2\tx\n\t" + file + ":1\n\t" + file + ":3\n");
  EXPECT_TRUE(dialogs.notices.empty());

  // A result that cannot be written is trouble, said as the output's.
  front.fail_with = ENOSPC;
  EXPECT_EQ(FindDuplicates({file}, false, env), Outcome::kTrouble);
  ASSERT_EQ(dialogs.notices.size(), 1u);
  EXPECT_EQ(dialogs.notices[0].id, MessageId::kFileReason);
  EXPECT_EQ(dialogs.notices[0].file, "standard output");
}

TEST(CollectionCommands, AddAppendsWhatIsNewAndNotesTheRest) {
  TempDir dir;
  const std::string file = dir.Write("tags.txt", "Quip\r\n");
  ScriptedDialogs dialogs;

  ASSERT_TRUE(TextsFit({"quip", "New", "New"}, dialogs));
  AddTaglines(file, {"quip", "New", "New"}, dialogs);
  EXPECT_EQ(Read(file), "Quip\r\nNew\r\n");
  EXPECT_EQ(Ids(dialogs), (std::vector<MessageId>{MessageId::kAlreadyThere,
                                                  MessageId::kGivenTwice}));
  EXPECT_EQ(dialogs.notices[0].text, "quip");

  // A TEXT that is no tagline is refused before anything is read.
  ScriptedDialogs refused;
  EXPECT_FALSE(TextsFit({"fine", " \t"}, refused));
  EXPECT_EQ(Ids(refused), std::vector<MessageId>{MessageId::kBlankText});
}

}  // namespace
}  // namespace nimbrel
