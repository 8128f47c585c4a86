// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/lines/replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "engine/lines/file_error.h"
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
        // As a user sends it: to the process, not to one thread.
        ::kill(::getpid(), signal_number);
        if (!ignored) ::sleep(10);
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

// The names in `dir` that are temporaries.
std::set<std::string> Temporaries(const std::filesystem::path& dir) {
  std::set<std::string> found;
  for (const std::string& name : Names(dir)) {
    if (name.starts_with(".nimbrel-")) found.insert(name);
  }
  return found;
}

// The stamp of `path` now, as a command's first reading notes it.
FileStamp StampOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return FileStamp::Of(info);
}

// Clears the hook however a case ends.
struct HookSet {
  explicit HookSet(ReplacementHook hook) {
    SetReplacementHook(std::move(hook));
  }
  ~HookSet() { SetReplacementHook(nullptr); }
};

// Another program's save: the whole file written beside and renamed over
// `path`.
void SaveAsAnotherProgram(const std::string& path, const std::string& bytes) {
  const std::string beside = path + ".theirs";
  std::ofstream(beside, std::ios::binary) << bytes;
  ASSERT_EQ(::rename(beside.c_str(), path.c_str()), 0);
}

// The kernel's protection of links in sticky folders, turned on for the
// test's time where it is off and root may turn it on (the setting is
// the whole system's: the safer value, and what it was is put back).
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    was_ = Read();
    if (was_ == 0 && Write(1)) restore_ = true;
  }
  ~ProtectedSymlinks() {
    if (restore_) Write(was_);
  }
  ProtectedSymlinks(const ProtectedSymlinks&) = delete;
  ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
  bool on() const { return Read() == 1; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  static int Read() {
    std::ifstream setting(kSetting);
    int value = -1;
    setting >> value;
    return value;
  }
  static bool Write(int value) {
    std::ofstream setting(kSetting);
    setting << value << '\n';
    setting.flush();
    return static_cast<bool>(setting);
  }
  int was_ = -1;
  bool restore_ = false;
};

// Links are followed by the kernel's rules: a magic link of /proc is not
// followed, and (where the system protects them) neither is another
// user's link in a shared sticky folder, even by root.
TEST(ReplacementWriters, KernelDecidesWhichLinksAreFollowed) {
  TempDir dir;
  const std::string path = dir.Write("t.txt", "old\n");
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_THROW(Replacement("/proc/self/fd/" + std::to_string(fd)), FileError);
  ::close(fd);
  EXPECT_EQ(ReadBytes(path), "old\n");

  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ProtectedSymlinks protection;
  if (!protection.on()) {
    GTEST_SKIP() << "needs fs.protected_symlinks = 1, which cannot be set";
  }
  const std::string sticky = dir.File("sticky");
  ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const std::string link = sticky + "/out.txt";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  EXPECT_THROW(Replacement{link}, FileError);
  EXPECT_EQ(ReadBytes(path), "old\n");
}

// A rewrite in place of the same size that puts the old modification time
// back still counts as a change: the change time tells it.
TEST(ReplacementWriters, RewriteThatRestoresTheTimeIsAChange) {
  TempDir dir;
  const std::string path = dir.Write("t.txt", "old\n");
  const FileStamp first = StampOf(path);
  Replacement replacement(path);
  replacement.RequireUnchanged(first);
  Write(replacement.fd(), "new\n");
  std::ofstream(path, std::ios::binary | std::ios::in) << "OLD\n";
  const timespec times[2] = {{0, UTIME_OMIT}, first.modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_THROW(replacement.Commit(), FileChangedError);
  EXPECT_EQ(ReadBytes(path), "OLD\n");
}

// A file that did not exist is created only while the name is free: the
// second of two new files, or one that finds another program's file at the
// name when its commit is due, is refused and the first one stays.
TEST(ReplacementWriters, NewFileNeverReplacesOneMadeMeanwhile) {
  TempDir dir;
  const std::string path = dir.File("new.txt");
  Replacement first(path);
  Replacement second(path);
  Write(first.fd(), "first\n");
  Write(second.fd(), "second\n");
  first.Commit();
  EXPECT_THROW(second.Commit(), FileChangedError);
  EXPECT_EQ(ReadBytes(path), "first\n");

  const std::string other = dir.File("other.txt");
  Replacement late(other);
  Write(late.fd(), "late\n");
  HookSet hook([&](ReplacementStep step, const std::string&) {
    if (step == ReplacementStep::kChecked) SaveAsAnotherProgram(other, "x\n");
  });
  EXPECT_THROW(late.Commit(), FileChangedError);
  EXPECT_EQ(ReadBytes(other), "x\n");
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// A writer that found no file (add to a new file) and opens its
// replacement only after another writer created it must not replace that
// file: the absent stamp says the name was free when it read.
TEST(ReplacementWriters, AbsentStampRefusesAFileMadeBeforeTheOpening) {
  TempDir dir;
  const std::string path = dir.File("new.txt");
  const FileStamp none;  // read when nothing stood at the name
  SaveAsAnotherProgram(path, "first\n");
  Replacement late(path);
  late.RequireUnchanged(none);
  Write(late.fd(), "second\n");
  EXPECT_THROW(late.Commit(), FileChangedError);
  EXPECT_EQ(ReadBytes(path), "first\n");
  EXPECT_TRUE(Temporaries(dir.path()).empty());

  const std::string free_name = dir.File("free.txt");
  Replacement fresh(free_name);
  fresh.RequireUnchanged(none);
  Write(fresh.fd(), "made\n");
  fresh.Commit();
  EXPECT_EQ(ReadBytes(free_name), "made\n");
}

// From the check to the commit the writers' lock is held: another process
// that tries to take it then is refused, while no lock stops it before the
// replacement opens or after it ends.
TEST(ReplacementWriters, LockIsHeldFromOpeningToCommit) {
  TempDir dir;
  const std::string path = dir.Write("t.txt", "old\n");
  auto other_can_lock = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_TRUE(other_can_lock());
  bool locked_at_check = false;
  {
    WriterLock lock(path);
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(other_can_lock());
    Replacement replacement(path);  // works under the same lock
    replacement.RequireUnchanged(StampOf(path));
    Write(replacement.fd(), "new\n");
    HookSet hook([&](ReplacementStep step, const std::string&) {
      if (step == ReplacementStep::kChecked)
        locked_at_check = !other_can_lock();
    });
    replacement.Commit();
  }
  EXPECT_TRUE(locked_at_check);
  EXPECT_TRUE(other_can_lock());
  EXPECT_EQ(ReadBytes(path), "new\n");
}

// After the exchange of names, another program's files take both the
// target's name and the temporary's: neither is removed, and the change is
// reported.
TEST(ReplacementWriters, TemporaryNameHoldingAnotherFileIsNotRemoved) {
  TempDir dir;
  const std::string path = dir.Write("t.txt", "old\n");
  Replacement replacement(path);
  replacement.RequireUnchanged(StampOf(path));
  Write(replacement.fd(), "new\n");
  std::string temporary;
  HookSet hook([&](ReplacementStep step, const std::string& name) {
    if (step != ReplacementStep::kExchanged) return;
    temporary = name;
    SaveAsAnotherProgram(path, "theirs\n");
    SaveAsAnotherProgram(name, "also theirs\n");
  });
  EXPECT_THROW(replacement.Commit(), FileChangedError);
  EXPECT_EQ(ReadBytes(path), "theirs\n");
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(ReadBytes(temporary), "also theirs\n");
}

// What a signal at each moment of a commit leaves behind, in a program
// with a second thread (as the window has Qt's): the program ends by the
// signal, no temporary is left, the target is whole (its old or its new
// content), and another program's save is never removed.
TEST(ReplacementWriters, SignalInEachStepOfACommit) {
  struct Case {
    const char* what;
    ReplacementStep signalled_at;
    bool hard_link;        // committed by writing into the file
    bool theirs_saved;     // another program saves between check and commit
    const char* expected;  // "old", "new" or "theirs"; "" for old or new
  };
  const Case cases[] = {
      {"between check and rename", ReplacementStep::kChecked, false, false, ""},
      {"between exchange and swap back", ReplacementStep::kExchanged, false,
       true, "theirs"},
      {"during the copy into the file", ReplacementStep::kCopying, true, false,
       "new"},
  };
  const std::string old_bytes = std::string(3 << 20, 'o') + "\n";
  const std::string new_bytes = std::string(3 << 20, 'n') + "\n";
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.Write("t.txt", old_bytes);
    if (c.hard_link) {
      ASSERT_EQ(::link(path.c_str(), dir.File("second.txt").c_str()), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveTemporariesOnInterrupt();
      std::thread([] { ::sleep(30); }).detach();
      SetReplacementHook([&](ReplacementStep step, const std::string&) {
        if (c.theirs_saved && step == ReplacementStep::kChecked) {
          SaveAsAnotherProgram(path, "theirs\n");
        }
        if (step == c.signalled_at) ::kill(::getpid(), SIGTERM);
      });
      try {
        Replacement replacement(path);
        replacement.RequireUnchanged(StampOf(path));
        Write(replacement.fd(), new_bytes);
        replacement.Commit();
      } catch (const FileChangedError&) {
      }
      ::sleep(10);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << c.what << ": " << status;
    EXPECT_TRUE(Temporaries(dir.path()).empty()) << c.what;
    const std::string now = ReadBytes(path);
    const std::string expected = c.expected;
    if (expected.empty()) {
      EXPECT_TRUE(now == old_bytes || now == new_bytes) << c.what;
    } else {
      const std::string& want = expected == "new"      ? new_bytes
                                : expected == "theirs" ? std::string("theirs\n")
                                                       : old_bytes;
      EXPECT_TRUE(now == want) << c.what << ": " << now.size() << " bytes";
    }
  }
}

// Another program changes a file with two names while the new content is
// copied into it: the copy stops before it writes over the change or past
// a new end, the message names the kept temporary, which holds the whole
// new content, and the file holds no NUL bytes.
TEST(ReplacementWriters, ChangeDuringTheCopyStopsItAndKeepsTheContent) {
  enum class Change { kAppend, kTruncate, kRewrite };
  const std::string new_bytes = std::string(3 << 20, 'n') + "\n";
  for (Change change : {Change::kAppend, Change::kTruncate, Change::kRewrite}) {
    TempDir dir;
    const std::string path =
        dir.Write("t.txt", std::string(3 << 20, 'o') + "\n");
    ASSERT_EQ(::link(path.c_str(), dir.File("second.txt").c_str()), 0);
    Replacement replacement(path);
    replacement.RequireUnchanged(StampOf(path));
    Write(replacement.fd(), new_bytes);
    HookSet hook([&](ReplacementStep step, const std::string&) {
      if (step != ReplacementStep::kCopying) return;
      const int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      if (change == Change::kAppend) {
        ASSERT_EQ(::pwrite(fd, "theirs\n", 7, (3 << 20) + 1), 7);
      } else if (change == Change::kTruncate) {
        ASSERT_EQ(::ftruncate(fd, 0), 0);
      } else {
        ASSERT_EQ(::pwrite(fd, "theirs", 6, 2 << 20), 6);
      }
      ::close(fd);
    });
    std::string message;
    try {
      replacement.Commit();
    } catch (const FileError& error) {
      message = error.reason();
    }
    const int which = static_cast<int>(change);
    const std::string now = ReadBytes(path);
    EXPECT_EQ(now.find('\0'), std::string::npos) << which;
    if (change != Change::kTruncate) {
      EXPECT_NE(now.find("theirs"), std::string::npos) << which;
    }
    const std::set<std::string> kept = Temporaries(dir.path());
    EXPECT_EQ(kept.size(), 1u) << which << ": " << message;
    if (kept.size() != 1) continue;
    const std::string kept_path = (dir.path() / *kept.begin()).string();
    EXPECT_NE(message.find("kept in \"" + kept_path), std::string::npos)
        << message;
    EXPECT_TRUE(ReadBytes(kept_path) == new_bytes);
  }
}

// A btrfs image mounted on a folder for the object's lifetime, where this
// process may make and mount one; `reason` says why not otherwise.
class CopyOnWriteDisk {
 public:
  explicit CopyOnWriteDisk(const TempDir& dir)
      : image_(dir.File("btrfs.img")), folder_(dir.File("mnt")) {
    if (::geteuid() != 0) {
      reason_ = "mounting a file system needs root";
      return;
    }
    std::filesystem::create_directory(folder_);
    const std::string make = "truncate -s 256M '" + image_ +
                             "' && mkfs.btrfs -q '" + image_ +
                             "' >/dev/null 2>&1 && mount -o loop '" + image_ +
                             "' '" + folder_ + "' 2>/dev/null";
    mounted_ = std::system(make.c_str()) == 0;
    if (!mounted_) reason_ = "cannot make and mount a btrfs image here";
  }
  ~CopyOnWriteDisk() {
    if (mounted_) {
      const std::string unmount = "umount '" + folder_ + "'";
      if (std::system(unmount.c_str()) != 0) {
      }
    }
  }
  CopyOnWriteDisk(const CopyOnWriteDisk&) = delete;
  CopyOnWriteDisk& operator=(const CopyOnWriteDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string image_;
  std::string folder_;
  bool mounted_ = false;
  std::string reason_;
};

// On a file system that copies what is written, reserved space does not
// cover writing over a file's own bytes, so a full disk could stop the
// copy into it halfway: it is refused before the first byte, the file
// stays as it was, and the message names the kept temporary.
TEST(ReplacementWriters, CopyIntoAFileOnACopyOnWriteDiskIsRefused) {
  TempDir dir;
  CopyOnWriteDisk disk(dir);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = disk.folder() + "/t.txt";
  std::ofstream(path, std::ios::binary) << "old\n";
  ASSERT_EQ(::link(path.c_str(), (disk.folder() + "/second.txt").c_str()), 0);
  std::string message;
  {
    Replacement replacement(path);
    replacement.RequireUnchanged(StampOf(path));
    Write(replacement.fd(), "new\n");
    try {
      replacement.Commit();
    } catch (const FileError& error) {
      message = error.reason();
    }
  }
  EXPECT_EQ(ReadBytes(path), "old\n");
  const std::set<std::string> kept = Temporaries(disk.folder());
  ASSERT_EQ(kept.size(), 1u) << message;
  const std::string kept_path = disk.folder() + "/" + *kept.begin();
  EXPECT_NE(message.find("kept in \"" + kept_path + "\""), std::string::npos)
      << message;
  EXPECT_EQ(ReadBytes(kept_path), "new\n");
}

}  // namespace
}  // namespace nimbrel
