// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/file_error.h"
#include "tests/engine/command_test_support.h"

namespace nimbrel {
namespace {

using testing::Names;
using testing::ReadBytes;
using testing::TempDir;

void Write(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

// A child process with a replacement open receives a signal: the program
// ends as the signal ends it, without its temporary, the target as it was.
// A signal the program ignores stays ignored.
TEST(Replacement, SignalRemovesTheTemporaryAndEndsTheProgram) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool ignored : {false, true}) {
      TempDir dir;
      const std::string path = dir.Write("t.txt", "old\r\n");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (ignored) ::signal(signal_number, SIG_IGN);
        RemoveTemporariesOnInterrupt();
        Replacement replacement(path);
        (void)::write(replacement.fd(), "new\r\n", 5);
        ::raise(signal_number);
        ::_exit(ignored ? 0 : 3);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << status;
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"t.txt"})
            << "signal " << signal_number;
      }
      EXPECT_EQ(ReadBytes(path), "old\r\n");
    }
  }
}

// The name is resolved when the replacement opens: a link put in the
// target's place afterwards is replaced itself, and the file it names is
// never written.
TEST(Replacement, LinkPlantedLaterIsNotFollowed) {
  TempDir dir;
  const std::string path = dir.Write("t.txt", "old\r\n");
  const std::string other = dir.Write("other.txt", "someone else's\r\n");
  Replacement replacement(path);
  Write(replacement.fd(), "new\r\n");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
  replacement.Commit();
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadBytes(path), "new\r\n");
  EXPECT_EQ(ReadBytes(other), "someone else's\r\n");
}

// A link that stands at the name when the replacement opens is followed,
// once: the file it names gets the content, the link stays.
TEST(Replacement, LinkStandingAtTheStartIsFollowedOnce) {
  TempDir dir;
  const std::string real = dir.Write("real.txt", "old\r\n");
  const std::string link = dir.File("link.txt");
  ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
  Replacement replacement(link);
  Write(replacement.fd(), "new\r\n");
  replacement.Commit();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "new\r\n");
}

// With a stamp to match, a target changed since (here: another file saved
// in its place) is left alone and the temporary removed; so is one deleted.
TEST(Replacement, ChangedTargetIsNotReplaced) {
  for (bool deleted : {false, true}) {
    TempDir dir;
    const std::string path = dir.Write("t.txt", "old\r\n");
    struct stat first;
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    Replacement replacement(path);
    replacement.RequireUnchanged(FileStamp::Of(first));
    Write(replacement.fd(), "new\r\n");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    if (!deleted) dir.Write("t.txt", "theirs\r\n");
    EXPECT_THROW(replacement.Commit(), FileChangedError);
    EXPECT_EQ(Names(dir.path()), deleted ? std::set<std::string>{}
                                         : std::set<std::string>{"t.txt"});
    if (!deleted) {
      EXPECT_EQ(ReadBytes(path), "theirs\r\n");
    }
  }
}

// A new target that is never committed is never created; a committed one
// gets the mode any new file gets.
TEST(Replacement, NewTargetExistsOnlyOnceCommitted) {
  TempDir dir;
  const std::string path = dir.File("new.txt");
  {
    Replacement replacement(path);
    Write(replacement.fd(), "abandoned\r\n");
  }
  EXPECT_TRUE(Names(dir.path()).empty());
  const mode_t mask = ::umask(022);
  Replacement replacement(path);
  Write(replacement.fd(), "kept\r\n");
  replacement.Commit();
  ::umask(mask);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadBytes(path), "kept\r\n");
}

// A file with a second name is written into: both names see the content,
// the inode stays, no temporary is left.
TEST(Replacement, FileWithTwoNamesIsWrittenIntoAndKeepsThem) {
  TempDir dir;
  const std::string path = dir.Write("t.txt", "a longer old content\r\n");
  const std::string second = dir.File("second.txt");
  ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  for (const std::string& content :
       {std::string("short\r\n"), std::string(300000, 'x') + "\r\n"}) {
    Replacement replacement(path);
    Write(replacement.fd(), content);
    replacement.Commit();
    EXPECT_EQ(ReadBytes(path), content);
    EXPECT_EQ(ReadBytes(second), content);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Names(dir.path()),
              (std::set<std::string>{"t.txt", "second.txt"}));
  }
}

}  // namespace
}  // namespace nimbrel
