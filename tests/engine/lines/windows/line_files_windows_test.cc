// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows decides for the lines room: files named beyond ASCII read
// and replaced by their UTF-8 names, the unchanged checks by the file's
// id, a large file read without views, and the writers' lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/lines/replacement.h"
#include "engine/system/file_io.h"
#include "engine/system/file_open.h"
#include "tests/engine/system/system_files.h"

namespace nimbrel {
namespace {

using testing::ReadAll;
using testing::Utf8Path;
using testing::WriteNew;

// A folder and a file whose names the system's code page cannot spell.
struct ForeignFiles {
  ForeignFiles() {
    std::filesystem::create_directory(dir.path() / u8"Sprüche Цитаты");
  }
  testing::TempDir dir;
  std::string folder = Utf8Path(dir.path() / u8"Sprüche Цитаты");
  std::string file =
      folder + "/" + reinterpret_cast<const char*>(u8"Mönche.txt");

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(
             std::u8string(folder.begin(), folder.end())))) {
      names.push_back(Utf8Path(entry.path().filename()));
    }
    return names;
  }
};

std::vector<std::string> LinesOf(const std::string& path) {
  FileTable files;
  files.OpenInput(path, 1);
  std::vector<std::string> lines;
  while (!files.AtEnd(1)) lines.emplace_back(files.ReadLine(1));
  return lines;
}

TEST(WindowsLineFiles, ReadsEveryLineEndByItsUtf8Name) {
  ForeignFiles files;
  WriteNew(files.file, "Ünïcödé\r\nЦитата\rlast\nno end");
  EXPECT_TRUE(FileExists(files.file));
  EXPECT_TRUE(SameFile(
      files.file,
      files.folder + "/./" + reinterpret_cast<const char*>(u8"Mönche.txt")));
  EXPECT_EQ(LinesOf(files.file),
            (std::vector<std::string>{"Ünïcödé", "Цитата", "last", "no end"}));
}

TEST(WindowsLineFiles, LargeFileIsReadWithoutViews) {
  ForeignFiles files;
  // Past the size from which POSIX reads through views, with a line
  // across the 2 MiB step where a view would end.
  std::string bytes;
  const std::string line(999, 'x');
  while (bytes.size() < (3u << 20)) bytes += line + "\r\n";
  WriteNew(files.file, bytes);
  FileTable table;
  table.OpenInput(files.file, 1);
  std::string last;
  EXPECT_EQ(table.CountLines(1, last),
            static_cast<std::int64_t>(bytes.size() / (line.size() + 2)));
  EXPECT_EQ(last, line);
}

TEST(WindowsLineFiles, OutputAndDeleteByUtf8Name) {
  ForeignFiles files;
  {
    FileTable table;
    table.OpenOutput(files.file, 1);
    table.SetLineEnd(1, LineEnd::kCrLf);
    table.WriteLine(1, "one");
    table.CloseAll();
  }
  EXPECT_EQ(ReadAll(files.file), "one\r\n");
  DeleteFile(files.file);
  EXPECT_FALSE(FileExists(files.file));
}

// The replacement of a file, by the stamp its reading took, as the
// commands use it; the table's rows differ in what happens in between.
TEST(WindowsReplacement, CommitsOnlyOverTheFileItRead) {
  struct Case {
    const char* name;
    bool other_writer;  // another program rewrites the file in between
    const char* expected;
  };
  const Case cases[] = {
      {"unchanged", false, "new\r\n"},
      {"rewritten", true, "OLD\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForeignFiles files;
    WriteNew(files.file, "old\r\n");
    FileStamp stamp;
    {
      FileTable table;
      table.OpenInput(files.file, 1);
      stamp = table.Stamp(1);
    }
    Replacement replacement(files.file);
    ASSERT_TRUE(WriteAll(replacement.fd(), "new\r\n"));
    replacement.RequireUnchanged(stamp);
    if (c.other_writer) {
      // In place and of the same size, so only the times can tell.
      FileHandle other = OpenPath(files.file, OpenFor::kWriting);
      ASSERT_TRUE(other.is_open());
      ASSERT_TRUE(WriteAll(other.get(), "OLD\r\n"));
      other.Reset();
      EXPECT_THROW(replacement.Commit(), FileChangedError);
    } else {
      replacement.Commit();
    }
    EXPECT_EQ(ReadAll(files.file), c.expected);
    // No temporary of ours is left beside the file either way.
    for (const std::string& name : files.Names()) {
      EXPECT_NE(name.rfind(".nimbrel-", 0), 0u) << name;
    }
  }
}

TEST(WindowsReplacement, NewFileOnlyWhileTheNameIsFree) {
  ForeignFiles files;
  Replacement replacement(files.file);
  ASSERT_TRUE(WriteAll(replacement.fd(), "mine\r\n"));
  replacement.RequireUnchanged(FileStamp());  // read when nothing stood there
  WriteNew(files.file, "theirs\r\n");
  EXPECT_THROW(replacement.Commit(), FileChangedError);
  EXPECT_EQ(ReadAll(files.file), "theirs\r\n");
  for (const std::string& name : files.Names()) {
    EXPECT_NE(name.rfind(".nimbrel-", 0), 0u) << name;
  }
}

TEST(WindowsReplacement, WritersTakeTurnsByTheLock) {
  ForeignFiles files;
  WriteNew(files.file, "old\r\n");
  WriterLock lock(files.file);
  ASSERT_TRUE(lock.held());
  // Another writer's handle finds the byte locked.
  {
    FileHandle other = OpenPath(files.file, OpenFor::kReading);
    ASSERT_TRUE(other.is_open());
    EXPECT_NE(TryLockExclusive(other.get()), 0);
  }
  // The same process's replacement works under the lock it holds.
  Replacement replacement(files.file);
  ASSERT_TRUE(WriteAll(replacement.fd(), "new\r\n"));
  replacement.Commit();
  EXPECT_EQ(ReadAll(files.file), "new\r\n");
}

}  // namespace
}  // namespace nimbrel
