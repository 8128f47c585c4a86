/*
 * Checks how lines are gathered into entries and which files of a folder are taken as databases.
 * Lines go one at a time into a FortuneEntries, whose entry() is read whenever AddLine or Finish
 * returns true; Finish comes after the last line, for text that no separator closed. The folder
 * tests compare FortuneFiles with a small directory built for the purpose. The last test joins the
 * two: it sends installed databases through a FileTable and compares the number of entries with a
 * separate count.
 */
#include "engine/fortune.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/file_error.h"
#include "engine/line_files.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

std::vector<std::string> Entries(const std::vector<std::string>& lines) {
  FortuneEntries entries;
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (entries.AddLine(line)) found.push_back(entries.entry());
  }
  if (entries.Finish()) found.push_back(entries.entry());
  return found;
}

TEST(FortuneEntries, LinesBetweenSeparators) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines lines;
    Lines entries;
  };
  // Only a line that is exactly "%" separates: "%%", " %" and "% " stay text. A run of nothing but
  // empty lines gives no entry, yet empty lines beside text are kept, so "", "x", "" becomes
  // "\nx\n".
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

TEST(FortuneFiles, TheFilesWithAnIndexBeside) {
  testing::TempDir dir;
  // "lonely" and "c.u8" have no index, "x.dat" has no file to index, and ".hidden" is left out
  // although its index is there.
  for (const char* name : {"b", "b.dat", "a", "a.dat", "lonely", "c.u8",
                           ".hidden", ".hidden.dat", "x.dat"}) {
    dir.Write(name, "x\n%\n");
  }
  // An index beside a folder does not make the folder a database.
  std::filesystem::create_directory(dir.File("d"));
  dir.Write("d.dat", "");
  // The target is relative to the link's own folder, so this reaches the "b" written above.
  std::filesystem::create_symlink("b", dir.File("link"));
  dir.Write("link.dat", "");
  EXPECT_EQ(FortuneFiles(dir.str()),
            (std::vector<std::string>{dir.File("a"), dir.File("b"),
                                      dir.File("link")}));
  // A slash already at the end must not be doubled in the paths returned.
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
        // The bool adds 1 for a run with text and 0 for an empty one, as between two separators in
        // a row.
        runs += text;
        text = false;
      } else {
        text = text || !line.empty();
      }
    }
    // The last run may have no separator after it; Finish is the counterpart below.
    runs += text;
    FileTable table;
    table.OpenInput(file, 1);
    FortuneEntries entries;
    std::int64_t found = 0;
    while (!table.AtEnd(1)) found += entries.AddLine(table.ReadLine(1));
    found += entries.Finish();
    EXPECT_EQ(found, runs) << file;
  }
}

}  // namespace
}  // namespace nimbrel
