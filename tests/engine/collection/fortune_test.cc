// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/fortune.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
      testing::StrfileIndex(text, 0x1),           // places shuffled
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
  // A FIFO in the index's place is no index, and is not waited on.
  std::filesystem::remove(dir.File("db.dat"));
  ASSERT_EQ(::mkfifo(dir.File("db.dat").c_str(), 0600), 0);
  EXPECT_FALSE(index.Open(db));
  EXPECT_FALSE(IsRotatedDatabase(db));
}

// strfile(1) of fortune-mod run on `database` with `flags` ("-s" quiet,
// "-x" the ROT13 flag), as a user makes the index; false when it is not
// installed.
bool Strfile(const std::string& database, const std::string& flags = "") {
  if (::access("/usr/bin/strfile", X_OK) != 0) return false;
  const std::string command =
      "/usr/bin/strfile -s " + flags + " '" + database + "' >/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ROT13 of the ASCII letters, as strfile's users encode a database.
std::string Rot13(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return text;
}

// Every entry an index leads to.
std::vector<std::string> IndexedEntries(const FortuneIndex& index) {
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < index.size(); ++k) {
    entries.push_back(index.Entry(k));
  }
  return entries;
}

// An index strfile made is used only while it indexes the database as it
// is: every place just after a separator line (or at the start), every
// separator line followed by a place (or only by separators), the last
// place at the end. Otherwise the database is read whole.
TEST(FortuneIndex, StrfilesOwnIndexAsTheDatabaseIsNow) {
  testing::TempDir dir;
  const std::string db = dir.File("db");
  struct Case {
    const char* what;
    std::string indexed;               // the database strfile indexed
    std::string now;                   // what it holds when it is drawn from
    std::vector<std::string> entries;  // through the index; none: not used
  };
  const Case cases[] = {
      {"as indexed", "aa\n%\nb\n%\n", "aa\n%\nb\n%\n", {"aa", "b"}},
      {"separators first, an entry of an empty line, no separator last",
       "%\n%\none\n%\n\n%\ntwo",
       "%\n%\none\n%\n\n%\ntwo",
       {"one", "", "two"}},
      {"rewritten to the same size", "aa\n%\nb\n%\n", "b\n%\naa\n%\n", {}},
      {"an entry split since, every place still after a separator",
       "abc\nd\n%\ne\n%\n",
       "a\n%\nd\n%\ne\n%\n",
       {}},
      {"two entries joined since", "a\n%\nbc\n%\n", "a\n\n%bc\n%\n", {}},
      {"grown", "a\n%\nb\n%\n", "a\n%\nb\n%\nc\n", {}},
      // strfile knows only "%" LF; "%" CR LF and "%" CR end an entry too.
      {"CR LF", "one\r\n%\r\ntwo\r\n%\r\n", "one\r\n%\r\ntwo\r\n%\r\n", {}},
      {"a lone CR", "one\r%\rtwo\r%\r", "one\r%\rtwo\r%\r", {}},
      {"a CR LF separator among LF ones",
       "a\n%\nb\n%\r\nc\n",
       "a\n%\nb\n%\r\nc\n",
       {}},
      {"CR LF without a separator",
       "one\r\nentry\r\n",
       "one\r\nentry\r\n",
       {"one\nentry"}},
      // strfile reads 255 bytes at a time: "%" LF at the start of a piece
      // of a long line is no separator.
      {"a long line ending in %",
       std::string(255, 'x') + "%\nb\n",
       std::string(255, 'x') + "%\nb\n",
       {}},
  };
  for (const Case& c : cases) {
    dir.Write("db", c.indexed);
    if (!Strfile(db)) GTEST_SKIP() << "strfile is not installed";
    dir.Write("db", c.now);
    FortuneIndex index;
    if (c.entries.empty()) {
      EXPECT_FALSE(index.Open(db)) << c.what;
      continue;
    }
    ASSERT_TRUE(index.Open(db)) << c.what;
    EXPECT_EQ(IndexedEntries(index), c.entries) << c.what;
  }
}

// Debian's databases with their indexes: the LF ones (the fortunes
// package) are reached through them; the CR LF ones of fortunes-ru are
// read whole, where each "%" CR LF line is a separator.
TEST(FortuneIndex, DebianIndexes) {
  const std::string folder = "/usr/share/games/fortunes";
  if (!IsFolder(folder)) GTEST_SKIP() << "the fortunes package is missing";
  for (const std::string& file : FortuneFiles(folder)) {
    FortuneIndex index;
    EXPECT_TRUE(index.Open(file)) << file;
  }
  for (const char* name : {"ru/amur", "ru/b0"}) {
    const std::string file = folder + "/" + name;
    if (!std::filesystem::exists(file + ".dat")) continue;
    FortuneIndex index;
    EXPECT_FALSE(index.Open(file)) << file;
  }
}

// strfile -x marks a database of ROT13 text: its entries are decoded,
// through the index and read whole, before they are matched, measured or
// shown, as fortune decodes them.
TEST(FortuneIndex, RotatedEntriesAreDecoded) {
  testing::TempDir dir;
  const std::string plain =
      "El 60% de los casos\nse resuelve solo.\n%\nCaf\xc3\xa9 con leche\n%\n";
  const std::string db = dir.Write("off", Rot13(plain));
  if (!Strfile(db, "-x")) GTEST_SKIP() << "strfile is not installed";
  EXPECT_TRUE(IsRotatedDatabase(db));
  FortuneIndex index;
  ASSERT_TRUE(index.Open(db));
  EXPECT_EQ(IndexedEntries(index),
            (std::vector<std::string>{"El 60% de los casos\nse resuelve solo.",
                                      "Caf\xc3\xa9 con leche"}));
  // Read whole (the index no longer matches): decoded all the same.
  dir.Write("off", Rot13(plain) + "Zhl ovra\n");
  EXPECT_FALSE(index.Open(db));
  EXPECT_TRUE(IsRotatedDatabase(db));
  StandardRandom random;
  DrawChoice choice;
  choice.count = 10;
  choice.fortune = true;
  choice.match = "RESUELVE";
  TaglineSampler sampler(choice, random, nullptr);
  sampler.BeginDatabase(true);
  sampler.DatabaseLines(Rot13(plain) + "Zhl ovra\n");
  sampler.EndDatabase();
  EXPECT_EQ(
      sampler.Finish(),
      (std::vector<std::string>{"El 60% de los casos\nse resuelve solo."}));
  EXPECT_FALSE(IsRotatedDatabase(dir.Write("plain", plain)));
}

}  // namespace
}  // namespace nimbrel
