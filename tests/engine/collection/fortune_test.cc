// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/fortune.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/collection/sampling.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "gtest/gtest.h"
#include "tests/fuzz/reference_lines.h"
#include "tests/support/strfile.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

// Every entry of a database given as lines, as the sampler reads them.
std::vector<std::string> Entries(const std::vector<std::string>& lines) {
  StandardRandom random;
  DrawChoice choice;
  choice.count = 1000;
  choice.fortune = true;
  TaglineSampler sampler(choice, random, nullptr);
  for (const std::string& line : lines) sampler.DatabaseLine(line);
  sampler.EndDatabase();
  std::vector<std::string> found = sampler.Finish();
  std::sort(found.begin(), found.end());
  return found;
}

TEST(FortuneEntries, LinesBetweenSeparators) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines lines;
    Lines entries;  // in byte order
  };
  const Case cases[] = {
      {{"one", "%", "two", "lines", "%"}, {"one", "two\nlines"}},
      {{"no final separator"}, {"no final separator"}},
      {{"%", "%", "a", "%", "%", "", "%", "b"}, {"a", "b"}},
      {{"a", "", "b", "%", ""}, {"a\n\nb"}},
      {{"%%", " %", "% "}, {"%%\n %\n% "}},
      {{"", "x", ""}, {"\nx\n"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Entries(c.lines), c.entries) << c.lines.size();
  }
}

// The text of an entry is kept only while it may be drawn, and the choice
// looks at every line.
TEST(FortuneEntries, ChoiceOverEveryLine) {
  StandardRandom random;
  random.SeedRandom(9.5f);
  DrawChoice choice;
  choice.count = 10;
  choice.fortune = true;
  choice.match = "CAT";
  choice.max_width = 8;
  TaglineSampler sampler(choice, random, nullptr);
  for (const char* line : {"a dog", "the cat", "%", "too wide, cat", "x", "%",
                           "cat", "and a very long line", "%", "no", "%"}) {
    sampler.DatabaseLine(line);
  }
  sampler.EndDatabase();
  EXPECT_EQ(sampler.Finish(), std::vector<std::string>{"a dog\nthe cat"});
}

// A database read a run of lines at a time takes the entries it takes line
// by line, with and without a match text.
TEST(FortuneEntries, RunsOfLinesAsLineByLine) {
  const std::string run =
      "a cat\r\n%\r\nno\nCAT at the end\n%\n\n%\rdog\rand dog\r%\ncat";
  for (const char* match : {"", "cat", "dog", "at the"}) {
    DrawChoice choice;
    choice.count = 100;
    choice.fortune = true;
    choice.match = match;
    StandardRandom random;
    TaglineSampler whole(choice, random, nullptr);
    whole.DatabaseLines(run);
    whole.EndDatabase();
    TaglineSampler each(choice, random, nullptr);
    for (const std::string& line : fuzz::ReferenceLines(run)) {
      each.DatabaseLine(line);
    }
    each.EndDatabase();
    std::vector<std::string> a = whole.Finish(), b = each.Finish();
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << match;
    EXPECT_FALSE(a.empty()) << match;
  }
}

TEST(FortuneFiles, TheFilesWithAnIndexBeside) {
  testing::TempDir dir;
  for (const char* name : {"b", "b.dat", "a", "a.dat", "lonely", "c.u8",
                           ".hidden", ".hidden.dat", "x.dat"}) {
    dir.Write(name, "x\n%\n");
  }
  std::filesystem::create_directory(dir.File("d"));
  dir.Write("d.dat", "");
  std::filesystem::create_symlink("b", dir.File("link"));
  dir.Write("link.dat", "");
  EXPECT_EQ(FortuneFiles(dir.str()),
            (std::vector<std::string>{dir.File("a"), dir.File("b"),
                                      dir.File("link")}));
  EXPECT_EQ(FortuneFiles(dir.str() + "/").front(), dir.File("a"));
  EXPECT_TRUE(IsFolder(dir.str()));
  EXPECT_FALSE(IsFolder(dir.File("a")));
  EXPECT_THROW(FortuneFiles(dir.File("missing")), FileError);
}

// The databases of Debian's fortunes package, where it is installed.
TEST(FortuneFiles, DebianDatabases) {
  const std::string folder = "/usr/share/games/fortunes";
  if (!IsFolder(folder)) GTEST_SKIP() << "the fortunes package is missing";
  const std::vector<std::string> files = FortuneFiles(folder);
  ASSERT_GT(files.size(), 10u);
  for (const std::string& file : files) {
    EXPECT_FALSE(file.ends_with(".dat") || file.ends_with(".u8")) << file;
  }
  // Each database's entries, read through the file table, against the
  // runs of lines between separators that hold some text, counted here
  // (some of Debian's begin with a separator, or two).
  for (const std::string& file : files) {
    std::ifstream in(file);
    std::string line;
    std::int64_t runs = 0;
    bool text = false;
    while (std::getline(in, line)) {
      if (line == "%") {
        runs += text;
        text = false;
      } else {
        text = text || !line.empty();
      }
    }
    runs += text;
    FileTable table;
    table.OpenInput(file, 1);
    StandardRandom random;
    DrawChoice choice;
    choice.fortune = true;
    TaglineSampler sampler(choice, random, nullptr);
    while (!table.AtEnd(1)) sampler.DatabaseLine(table.ReadLine(1));
    sampler.EndDatabase();
    EXPECT_EQ(sampler.eligible(), runs) << file;
  }
}

// Through a matching index each entry is read as the whole database reads
// it: lines joined by LF, the separators left out, strfile's empty entries
// passed over, the last entry with or without a separator after it.
TEST(FortuneIndex, ReachesEachEntryAsTheDatabaseReadsIt) {
  testing::TempDir dir;
  struct Case {
    std::string database;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"first entry\nsecond line\n%\nshort\n%\n%\nlast\n",
       {"first entry\nsecond line", "short", "last"}},
      {"%\none\n%\n\ntwo, after an empty line\n%\n",
       {"one", "\ntwo, after an empty line"}},
      {"only\n", {"only"}},
  };
  for (const Case& c : cases) {
    const std::string db = dir.Write("db", c.database);
    dir.Write("db.dat", testing::StrfileIndex(c.database));
    FortuneIndex index;
    ASSERT_TRUE(index.Open(db)) << c.database;
    ASSERT_EQ(index.size(), c.entries.size()) << c.database;
    for (std::size_t k = 0; k < c.entries.size(); ++k) {
      EXPECT_EQ(index.Entry(k), c.entries[k]) << c.database;
    }
  }
}

// An index that does not match its database is not used: the database is
// read whole instead.
TEST(FortuneIndex, OneThatDoesNotMatchIsNotUsed) {
  testing::TempDir dir;
  const std::string text = "one\n%\ntwo\n%\n";
  const std::string db = dir.Write("db", text);
  FortuneIndex index;
  EXPECT_FALSE(index.Open(db)) << "no index";
  const std::string cases[] = {
      "",                                         // empty
      testing::StrfileIndex(text).substr(0, 30),  // cut short
      testing::StrfileIndex(text + "three\n"),    // of a longer database
      testing::StrfileIndex("on\n%\ntwo\n%\n"),   // of a shorter one
      testing::StrfileIndex(text, 0x4),           // ROT13 entries
      testing::StrfileIndex(text, 0x2),           // places sorted
  };
  for (const std::string& bad : cases) {
    dir.Write("db.dat", bad);
    EXPECT_FALSE(index.Open(db)) << bad.size();
    EXPECT_EQ(index.size(), 0u);
  }
  // A database rewritten to the same size since: the places no longer
  // lead to entries, and nothing is drawn from them.
  dir.Write("db.dat", testing::StrfileIndex(text));
  ASSERT_TRUE(index.Open(db));
  dir.Write("db", "on\n%\ntwo\n%\n\n");
  EXPECT_EQ(index.Entry(0), "");
  EXPECT_TRUE(IsFortuneIndex(dir.File("db.dat")));
  EXPECT_FALSE(IsFortuneIndex(db));
  dir.Write("notes.dat", testing::StrfileIndex(text));
  EXPECT_FALSE(IsFortuneIndex(dir.File("notes.dat"))) << "no database beside";
}

}  // namespace
}  // namespace nimbrel
