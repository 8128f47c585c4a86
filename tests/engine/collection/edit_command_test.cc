// SPDX-License-Identifier: GPL-3.0-or-later
// Editing and removing one tagline in its file: the bytes around it kept
// exactly, the line named by its text and occurrence, and another
// program's write during the change kept too.
#include "engine/collection/edit_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/collection/convert_command.h"
#include "engine/lines/replacement.h"
#include "gtest/gtest.h"
#include "tests/support/fakes.h"
#include "tests/support/lease_watch.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using testing::LeaseBreaking;
using testing::ReadBytes;
using testing::ScriptedDialogs;
using testing::TempDir;

struct ChangeCase {
  const char* name;
  const char* before;
  TaglineAt at;
  std::optional<std::string> text;  // none: remove
  const char* after;
};

// Every line end kept as it was (CR LF, a lone CR, LF, none at the end),
// and only the occurrence named changed.
const ChangeCase kChanges[] = {
    {"edit in CR LF",
     "one\r\ntwo\r\nthree\r\n",
     {"two"},
     "2",
     "one\r\n2\r\nthree\r\n"},
    {"remove in CR LF",
     "one\r\ntwo\r\nthree\r\n",
     {"two"},
     {},
     "one\r\nthree\r\n"},
    {"edit in lone CRs", "one\rtwo\rthree", {"three"}, "3", "one\rtwo\r3"},
    {"remove the last, unended", "one\ntwo", {"two"}, {}, "one\n"},
    {"remove the first", "one\ntwo\n", {"one"}, {}, "two\n"},
    {"the second of equal lines",
     "x\ny\nx\ny\n",
     {"x", 1},
     "X",
     "x\ny\nX\ny\n"},
    {"remove the second of equal lines", "x\ny\nx\n", {"x", 1}, {}, "x\ny\n"},
    {"empty lines kept",
     "\n\none\n\ntwo\n",
     {"two"},
     "deux",
     "\n\none\n\ndeux\n"},
    {"mixed ends", "a\r\nb\nc\rd", {"c"}, "C", "a\r\nb\nC\rd"},
};

TEST(EditCommand, ChangesOneLineAndKeepsEveryOtherByte) {
  for (const ChangeCase& change : kChanges) {
    SCOPED_TRACE(change.name);
    TempDir dir;
    const std::string file = dir.Write("t.txt", change.before);
    ScriptedDialogs dialogs;
    const bool done = change.text
                          ? EditTagline(file, change.at, *change.text, dialogs)
                          : RemoveTagline(file, change.at, dialogs);
    EXPECT_TRUE(done);
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_EQ(ReadBytes(file), change.after);
  }
}

// A line that another program took away (or an occurrence past the last)
// is refused, the file left exactly as it is; an unfit text is refused
// before the file is read; a missing file is a file error.
TEST(EditCommand, RefusesALineNoLongerThereAndAnUnfitText) {
  TempDir dir;
  const std::string file = dir.Write("t.txt", "one\ntwo\n");
  ScriptedDialogs dialogs;
  EXPECT_FALSE(RemoveTagline(file, {"three"}, dialogs));
  EXPECT_FALSE(EditTagline(file, {"one", 1}, "uno", dialogs));
  EXPECT_FALSE(EditTagline(file, {"one"}, "bad\x1b]0;x", dialogs));
  EXPECT_FALSE(EditTagline(file, {"one"}, "  ", dialogs));
  EXPECT_FALSE(RemoveTagline(dir.File("missing.txt"), {"one"}, dialogs));
  ASSERT_EQ(dialogs.notices.size(), 5u);
  EXPECT_EQ(dialogs.notices[0].id, MessageId::kTaglineGone);
  EXPECT_EQ(dialogs.notices[0].text, "three");
  EXPECT_EQ(dialogs.notices[1].id, MessageId::kTaglineGone);
  EXPECT_EQ(dialogs.notices[2].id, MessageId::kTaglineControl);
  EXPECT_EQ(dialogs.notices[3].id, MessageId::kBlankText);
  EXPECT_EQ(dialogs.notices[4].id, MessageId::kFileError);
  EXPECT_EQ(ReadBytes(file), "one\ntwo\n");
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Another program opens the file to append a line when the change has
// been read and checked, just before its commit: its open waits for the
// lease, the commit stops, and the change is made again over the file
// with its line. Nothing is lost.
// The picker changes a fortune database no more than add does: its
// index would no longer fit it. Refused with a message, nothing changed.
TEST(EditCommand, RefusesAFortuneDatabase) {
  TempDir dir;
  const std::string before = "One.\n%\nTwo.\n";
  const std::string db = dir.Write("db", before);
  const std::string index = StrfileIndexOf({0, 7, 12});
  dir.Write("db.dat", index);
  for (const bool edit : {true, false}) {
    ScriptedDialogs dialogs;
    EXPECT_FALSE(edit ? EditTagline(db, {"Two."}, "2", dialogs)
                      : RemoveTagline(db, {"Two."}, dialogs));
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].id, MessageId::kFortuneDatabase);
    EXPECT_EQ(dialogs.notices[0].file, db);
    EXPECT_EQ(ReadBytes(db), before);
    EXPECT_EQ(ReadBytes(db + ".dat"), index);
  }
}

TEST(EditCommand, AnAppendDuringTheChangeIsKept) {
  for (bool edit : {true, false}) {
    SCOPED_TRACE(edit ? "edit" : "remove");
    TempDir dir;
    const std::string file = dir.Write("t.txt", "one\r\ntwo\r\n");
    {
      WriterLock probe(file);
      if (!probe.leased()) GTEST_SKIP() << "no leases are granted here";
    }
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    std::thread appender;
    std::atomic<bool> appended = false;
    SetReplacementHook([&](ReplacementStep step, const std::string&) {
      if (step != ReplacementStep::kChecked || appender.joinable()) return;
      appender = std::thread([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0) return;
        appended = ::write(fd, "appended\r\n", 10) == 10;
        ::close(fd);
      });
      // Its open waits for the lease until the commit has let it go.
      EXPECT_TRUE(LeaseBreaking(info.st_ino));
    });
    ScriptedDialogs dialogs;
    const bool done = edit ? EditTagline(file, {"one"}, "uno", dialogs)
                           : RemoveTagline(file, {"one"}, dialogs);
    SetReplacementHook(nullptr);
    ASSERT_TRUE(appender.joinable());
    appender.join();
    EXPECT_TRUE(appended);
    EXPECT_TRUE(done);
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_EQ(ReadBytes(file),
              edit ? "uno\r\ntwo\r\nappended\r\n" : "two\r\nappended\r\n");
  }
}

}  // namespace
}  // namespace nimbrel
