// SPDX-License-Identifier: GPL-3.0-or-later
// The console's stand-ins for the window: the folder it shows for a file
// argument, and a progress line that is drawn only when it changes.
#include "cli/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::cli {
namespace {

namespace fs = std::filesystem;
using nimbrel::testing::ScopedWorkingDir;
using nimbrel::testing::TempDir;

// Exercises a console context through its getters and a status line through the bytes it writes.
// Each status test hands the write end of a pipe to the status line, runs its calls in an inner
// scope, and only then drains the read end, so the output covers the object's whole life.
TEST(ConsoleContext, FolderIsAbsoluteAndNameAsGiven) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  // The expected folders start from the resolved path, because the system reports the working
  // directory with symbolic links resolved, and the temporary folder may lie behind one.
  std::string base = fs::canonical(dir.path()).string();
  ScopedWorkingDir here(dir.path());
  struct Case {
    std::string file;
    std::string folder;
    std::string name;
  };
  // Folders are normalised, so "sub/../sub//Tags.TXT" gives base + "/sub", while the name keeps
  // its letter case. The "missing" row shows that the folder need not exist.
  const Case cases[] = {
      {"tags.txt", base, "tags.txt"},
      {"./tags.txt", base, "tags.txt"},
      {"sub/tags.txt", base + "/sub", "tags.txt"},
      {"sub/../sub//Tags.TXT", base + "/sub", "Tags.TXT"},
      {"sub/", base + "/sub", ""},
      {"missing/tags.txt", base + "/missing", "tags.txt"},
      {"/tags.txt", "/", "tags.txt"},
      {base + "/sub/tags.txt", base + "/sub", "tags.txt"},
  };
  for (const Case& c : cases) {
    ConsoleContext context(c.file, "", "tag_outp.txt");
    EXPECT_EQ(context.DirListPath(), c.folder) << c.file;
    EXPECT_EQ(context.FileName(), c.name) << c.file;
    EXPECT_EQ(context.FileListCount(), 1);
  }
}

TEST(ConsoleContext, FindTextChangesItsGeneration) {
  ConsoleContext context("tags.txt", "cat", "out.txt");
  EXPECT_EQ(context.FindText(), "cat");
  auto before = context.FindTextGeneration();
  context.SetFindText("dog");
  EXPECT_EQ(context.FindText(), "dog");
  EXPECT_NE(context.FindTextGeneration(), before);
  EXPECT_EQ(context.DestinationText(), "out.txt");
}

// Everything the status line wrote into a pipe.
std::string Drawn(int fd) {
  std::string text;
  char buffer[4096];
  // With the pipe non-blocking, read fails once the pipe is empty and the loop ends. A blocking
  // read would hang, since the callers still hold the write end open.
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  return text;
}

TEST(ConsoleStatus, RedrawsOnlyWhenTheLineChanges) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    ConsoleStatus status(fds[1], true);
    status.SetMessage("Please Wait, Finding Text...");
    status.SetValue(0);
    status.SetMax(100);
    status.Show();
    // A million updates, as a long find makes; the line changes only with
    // the 101 percentages and the bar's 40 cells.
    for (int i = 0; i <= 1000000; ++i) status.SetValue(i / 10000.0f);
    EXPECT_EQ(status.Value(), 100.0f);
    status.Hide();
  }
  std::string drawn = Drawn(fds[0]);
  close(fds[0]);
  close(fds[1]);
  std::size_t frames = 0;
  for (std::size_t at = drawn.find("] "); at != std::string::npos;
       at = drawn.find("] ", at + 1)) {
    ++frames;
  }
  // Each of the 101 percentages needs a frame. The bar can add at most 40 changes between them,
  // giving 141.
  EXPECT_GE(frames, 101u);
  EXPECT_LE(frames, 141u);
  EXPECT_NE(drawn.find("Please Wait, Finding Text... [#"), std::string::npos);
  EXPECT_NE(drawn.find("] 100%"), std::string::npos);
  // Nothing may be written after this wipe, not even on destruction.
  EXPECT_TRUE(drawn.ends_with("\r\033[K")) << "the line is wiped at Hide";
}

TEST(ConsoleStatus, DrawsNothingOffATerminalButKeepsItsValues) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    ConsoleStatus status(fds[1], false);
    status.SetMax(8);
    status.Show();
    status.SetValue(3);
    status.Refresh();
    EXPECT_EQ(status.Max(), 8.0f);
    EXPECT_EQ(status.Value(), 3.0f);
    status.Hide();
  }
  EXPECT_EQ(Drawn(fds[0]), "");
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalText, ControlCharactersBecomeVisibleEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, caf\xc3\xa9", "plain text, caf\xc3\xa9"},
      {"tab\tand line\r\n", "tab\tand line\r\n"},
      {"\033[2J\033]0;t\007", "\\033[2J\\033]0;t\\a"},
      {std::string("nul\0del\x7f", 8), "nul\\000del\\177"},
      {"csi \xc2\x9b as UTF-8", "csi \\302\\233 as UTF-8"},
      {"stray \x9b and \xff", "stray \\233 and \xff"},
      {"\xe2\x80\xa8 stays", "\xe2\x80\xa8 stays"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& [bytes, shown] : cases) {
    EXPECT_EQ(ShownOnTerminal(bytes), shown) << bytes;
  }
  // A name holds no line: its line ends are escapes, tab stays.
  EXPECT_EQ(ShownOnTerminal("a\tb\r\nc\033", LineEnds::kEscaped),
            "a\tb\\r\\nc\\033");
}

// As coreutils quotes a name in a message.
TEST(TerminalText, NamesWithControlCharactersAreQuoted) {
  const std::pair<std::string, std::string> cases[] = {
      {"tags.txt", "tags.txt"},      {"my tags.txt", "my tags.txt"},
      {"a\nb", "'a'$'\\n''b'"},      {"\033[2Jx", "''$'\\033''[2Jx'"},
      {"end\n", "'end'$'\\n'"},      {"it's\t", "'it'\\''s'$'\\t'"},
      {"two\r\n", "'two'$'\\r\\n'"},
  };
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(QuotedName(name), quoted) << name;
  }
}

// A character cut between two writes reaches the terminal whole, never
// taken for a stray C1 byte.
TEST(TerminalRelay, KeepsACutCharacterWhole) {
  int terminal[2];
  ASSERT_EQ(::pipe2(terminal, O_CLOEXEC), 0);
  {
    TerminalRelay relay(terminal[1]);
    ASSERT_EQ(::write(relay.fd(), "\xe2\x80", 2), 2);
    relay.Drain();
    ASSERT_EQ(::write(relay.fd(), "\x9c quote\033\n", 9), 9);
    relay.Drain();
    // A message written straight to the terminal after a drain comes after
    // what was written before it.
    ASSERT_EQ(::write(terminal[1], "message\n", 8), 8);
  }
  ::close(terminal[1]);
  std::string shown;
  char buffer[256];
  for (ssize_t got; (got = ::read(terminal[0], buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(terminal[0]);
  EXPECT_EQ(shown, "\xe2\x80\x9c quote\\033\nmessage\n");
}

}  // namespace
}  // namespace nimbrel::cli
