// SPDX-License-Identifier: GPL-3.0-or-later
// A replacement against another program that writes the same file: the
// lease a WriterLock holds, and the set-group-ID bit of a file written
// into.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/lines/file_error.h"
#include "engine/lines/replacement.h"
#include "tests/support/lease_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace nimbrel {
namespace {

using testing::LeaseBreaking;
using testing::ReadBytes;
using testing::TempDir;

void Write(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

class OpenWriterWait {
 public:
  explicit OpenWriterWait(std::chrono::milliseconds wait) {
    SetOpenWriterWait(wait);
  }
  ~OpenWriterWait() { SetOpenWriterWait(std::chrono::seconds(10)); }
};

// A writer that holds the file open is waited for; one that stays past
// the wait gets the file refused, untouched.
TEST(WriterLease, AWriterHoldingTheFileOpenIsWaitedForThenRefused) {
  TempDir dir;
  const std::string file = dir.Write("t.txt", "one\n");
  {
    WriterLock probe(file);
    if (!probe.leased()) GTEST_SKIP() << "no leases are granted here";
  }
  OpenWriterWait short_wait(std::chrono::milliseconds(300));
  const int writer = ::open(file.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  try {
    WriterLock lock(file);
    ADD_FAILURE() << "the file was locked while another held it open";
  } catch (const FileError& error) {
    EXPECT_EQ(error.reason(), "Another program has the file open for writing");
  }
  ::close(writer);
  EXPECT_EQ(ReadBytes(file), "one\n");

  // Closed within the wait: the lock and its lease are had.
  OpenWriterWait long_wait(std::chrono::seconds(5));
  const int brief = ::open(file.c_str(), O_WRONLY | O_APPEND);
  std::thread closer([brief] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(brief);
  });
  WriterLock lock(file);
  closer.join();
  EXPECT_TRUE(lock.leased());
}

// Another program opens the file for writing after it was read, before
// the exchange of names or just after it: its open waits, the commit stops
// (exchanging the names back), and the write lands in the file, under its
// name, once the lock is let go.
TEST(WriterLease, AWriterOpeningBeforeTheCommitStopsIt) {
  for (ReplacementStep at :
       {ReplacementStep::kChecked, ReplacementStep::kExchanged}) {
    TempDir dir;
    const std::string file = dir.Write("t.txt", "one\n");
    std::thread appender;
    {
      WriterLock lock(file);
      if (!lock.leased()) GTEST_SKIP() << "no leases are granted here";
      struct stat info;
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      Replacement replacement(file);
      replacement.RequireUnchanged(FileStamp::Of(info));
      Write(replacement.fd(), "new\n");
      SetReplacementHook(
          [&](ReplacementStep step, const std::string& temporary) {
            if (step != at || appender.joinable()) return;
            // Once exchanged, the file that was read has the temporary's name:
            // the writer is one that found it under its own name just before.
            const std::string old_file =
                step == ReplacementStep::kExchanged ? temporary : file;
            appender = std::thread([old_file] {
              const int fd = ::open(old_file.c_str(), O_WRONLY | O_APPEND);
              if (fd >= 0) {
                Write(fd, "appended\n");
                ::close(fd);
              }
            });
            EXPECT_TRUE(LeaseBreaking(info.st_ino));
          });
      EXPECT_THROW(replacement.Commit(), WriterWaitingError);
      SetReplacementHook(nullptr);
      EXPECT_EQ(ReadBytes(file), "one\n");
    }
    appender.join();
    EXPECT_EQ(ReadBytes(file), "one\nappended\n");
  }
}

// A signal during the copy into a file, after another program truncated
// it: the program ends by the signal, and the kept copy is named in the
// notes the window's next start reports (standard error for nimbrel-cli).
TEST(KeptCopy, ASignalAfterAChangeLeavesANote) {
  TempDir dir;
  const std::string file = dir.Write("t.txt", std::string(3 << 20, 'a'));
  std::filesystem::create_hard_link(file, dir.File("other-name.txt"));
  const std::string notes = dir.File("state/nimbrel/kept-copies");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    KeepKeptCopyNotesIn(notes);
    RemoveTemporariesOnInterrupt();
    SetReplacementHook([&](ReplacementStep step, const std::string&) {
      if (step != ReplacementStep::kCopying) return;
      if (::truncate(file.c_str(), 1000) != 0) ::_exit(3);
      ::kill(::getpid(), SIGTERM);  // waits for the copy to end
    });
    try {
      Replacement replacement(file);
      Write(replacement.fd(), std::string(3 << 20, 'b'));
      replacement.Commit();
      ::_exit(4);  // the change went unnoticed
    } catch (const FileError&) {
    }
    for (;;) ::pause();  // the signal thread ends the program
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const std::vector<KeptCopyNote> taken = TakeKeptCopyNotes(notes);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].path, file);
  const std::size_t at = taken[0].reason.find("kept in \"");
  ASSERT_NE(at, std::string::npos) << taken[0].reason;
  const std::string kept =
      taken[0].reason.substr(at + 9, taken[0].reason.size() - at - 10);
  EXPECT_EQ(ReadBytes(kept), std::string(3 << 20, 'b'));
  EXPECT_FALSE(std::filesystem::exists(notes));
  EXPECT_EQ(ReadBytes(file).size(), 1000u);
}

// A set-group-ID file without group execute keeps that bit through a
// write by a member of its group who is not its owner (the kernel clears
// it only with group execute): such a file is written into, its mode kept.
TEST(SetGroupId, AMarkWithoutGroupExecuteIsKeptWhenWrittenInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another's file";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  TempDir dir(testing::FolderEveryoneReaches());
  ASSERT_EQ(::chmod(dir.str().c_str(), 0777), 0);
  const std::string file = dir.Write("t.txt", "b\na\n");
  ASSERT_EQ(::chown(file.c_str(), 0, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod(file.c_str(), 02664), 0);
  std::string skip;
  const testing::Problems problems = testing::RunUnprivileged(
      [&] {
        testing::Problems found;
        try {
          Replacement replacement(file);
          Write(replacement.fd(), "a\nb\n");
          replacement.Commit();
        } catch (const FileError& error) {
          found.push_back(std::string("refused: ") + error.what() + " " +
                          error.reason());
        }
        return found;
      },
      &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(problems, testing::Problems{});
  EXPECT_EQ(ReadBytes(file), "a\nb\n");
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 02664u);
  EXPECT_EQ(info.st_uid, 0u);
}

}  // namespace
}  // namespace nimbrel
