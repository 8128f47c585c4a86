// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/rotation_store.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/lines/file_error.h"
#include "gtest/gtest.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using Hashes = std::vector<std::uint64_t>;

TEST(RotationFolder, StateHomeOrTheDefault) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv state("XDG_STATE_HOME", "/var/state");
    EXPECT_EQ(RotationFolder(), "/var/state/nimbrel");
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "rel"}) {
    ScopedEnv state("XDG_STATE_HOME", ignored);
    EXPECT_EQ(RotationFolder(), "/home/someone/.local/state/nimbrel");
  }
  ScopedEnv state("XDG_STATE_HOME", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(RotationFolder(), "");
}

TEST(RotationKey, ASetOfFilesAndAChoice) {
  const RotationKey ab = MakeRotationKey({"/a", "/b"}, "lines");
  EXPECT_EQ(ab.name, MakeRotationKey({"/b", "/a", "/b"}, "lines").name);
  EXPECT_EQ(ab.check, MakeRotationKey({"/b", "/a"}, "lines").check);
  EXPECT_NE(ab.name, MakeRotationKey({"/a"}, "lines").name);
  EXPECT_NE(ab.name, MakeRotationKey({"/a", "/b"}, "entries").name);
  EXPECT_NE(ab.name, MakeRotationKey({"/a/b"}, "lines").name);
  EXPECT_TRUE(ab.name.starts_with("rotation-"));
  EXPECT_EQ(ab.name.find('/'), std::string::npos);
}

TEST(RotationStore, SavedStateLoadsBackAndNeverHoldsText) {
  testing::TempDir dir;
  const std::string folder = dir.File("state/nimbrel");
  const RotationKey key = MakeRotationKey({"/tags"}, "lines");
  std::string problem = "x";
  {
    RotationStore store(folder);
    EXPECT_EQ(store.Load(key, &problem), Hashes{});
    EXPECT_EQ(problem, "");
    store.Save(key, {30, 10, 20, 10});
    EXPECT_EQ(store.Load(key, &problem), (Hashes{10, 20, 30}));
    EXPECT_EQ(problem, "");
    store.Save(key, {});
    EXPECT_EQ(store.Load(key, &problem), Hashes{});
  }
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Only the state itself is left: no temporary.
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{key.name});
}

TEST(RotationStore, DamagedOrForeignStateIsANewCycle) {
  testing::TempDir dir;
  const RotationKey key = MakeRotationKey({"/tags"}, "lines");
  RotationStore store(dir.str());
  store.Save(key, {1, 2, 3});
  const std::string good = testing::ReadBytes(store.PathOf(key));
  std::string flipped = good;
  flipped[34] ^= 1;
  std::string unsorted = good;
  std::swap(unsorted[32], unsorted[40]);
  const std::string cases[] = {
      "",      "garbage", good.substr(0, good.size() - 1), good + "x",
      flipped, unsorted,  std::string(good.size(), '\0'),
  };
  for (const std::string& bytes : cases) {
    dir.Write(key.name, bytes);
    std::string problem;
    EXPECT_EQ(store.Load(key, &problem), Hashes{}) << bytes.size();
    EXPECT_EQ(problem, "damaged rotation state") << bytes.size();
  }
  // Another rotation's state under this name.
  dir.Write(key.name, good);
  const RotationKey other{key.name, key.check + 1};
  std::string problem;
  EXPECT_EQ(store.Load(other, &problem), Hashes{});
  EXPECT_FALSE(problem.empty());
  // A folder where the state should be cannot be read.
  std::filesystem::remove(store.PathOf(key));
  std::filesystem::create_directory(store.PathOf(key));
  EXPECT_EQ(store.Load(key, &problem), Hashes{});
  EXPECT_FALSE(problem.empty());
  EXPECT_THROW(store.Save(key, {1}), FileError);
}

// Only a regular file of a state's size is read: a FIFO (which would wait
// for a writer forever), a link, or a file far larger than any state is a
// problem reported at once, before any byte is read. Run in a child with an
// alarm, so that a wait fails the case instead of hanging it.
TEST(RotationStore, OnlyARegularFileOfAStatesSizeIsRead) {
  testing::TempDir dir;
  const RotationKey key = MakeRotationKey({"/tags"}, "lines");
  enum class Kind { kFifo, kLink, kHuge };
  for (Kind kind : {Kind::kFifo, Kind::kLink, Kind::kHuge}) {
    RotationStore store(dir.str());
    const std::string path = store.PathOf(key);
    std::filesystem::remove(path);
    store.Save(MakeRotationKey({"/tags"}, "words"), {1});
    if (kind == Kind::kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (kind == Kind::kLink) {
      store.Save(key, {1, 2});
      const std::string real = dir.File("real");
      std::filesystem::rename(path, real);
      std::filesystem::create_symlink(real, path);
    }
    if (kind == Kind::kHuge) {
      dir.Write(key.name, "");
      std::filesystem::resize_file(path, std::uintmax_t{1} << 36);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      std::string problem;
      const bool ok = store.Load(key, &problem).empty() && !problem.empty();
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << static_cast<int>(kind) << ": " << status;
  }
}

// What Load refuses (a link, a FIFO) or another name of the same file is
// replaced by the next Save, never written through: the file behind it
// stays as it was.
TEST(RotationStore, ARefusedStateIsReplacedNotWrittenThrough) {
  testing::TempDir dir;
  const RotationKey key = MakeRotationKey({"/tags"}, "lines");
  enum class Kind { kLink, kFifo, kHardLink };
  for (Kind kind : {Kind::kLink, Kind::kFifo, Kind::kHardLink}) {
    SCOPED_TRACE(static_cast<int>(kind));
    RotationStore store(dir.File("state"));
    const std::string path = store.PathOf(key);
    const std::string victim = dir.Write("victim", "precious\n");
    std::filesystem::remove(path);
    if (kind == Kind::kLink) std::filesystem::create_symlink(victim, path);
    if (kind == Kind::kFifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (kind == Kind::kHardLink)
      std::filesystem::create_hard_link(victim, path);
    store.Save(key, {1, 2});
    EXPECT_EQ(testing::ReadBytes(victim), "precious\n");
    struct stat info;
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_nlink, 1u);
    std::string problem;
    EXPECT_EQ(store.Load(key, &problem), (Hashes{1, 2}));
    std::filesystem::remove(victim);
  }
}

TEST(RotationStore, OneHolderAtATime) {
  testing::TempDir dir;
  const std::string folder = dir.str();
  auto store = std::make_unique<RotationStore>(folder);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another process, not sharing the parent's open folder (a forked
    // copy of it would keep the lock alive), waits for the lock and then
    // records that it got it.
    close_range(3, ~0U, 0);
    RotationStore mine(folder);
    mine.Save(MakeRotationKey({"/x"}, "child"), {1});
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const RotationKey child_key = MakeRotationKey({"/x"}, "child");
  EXPECT_FALSE(std::filesystem::exists(store->PathOf(child_key)));
  store.reset();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File(child_key.name)));
}

TEST(RotationStore, AFolderThatCannotBeMade) {
  testing::TempDir dir;
  dir.Write("file", "");
  EXPECT_THROW(RotationStore(dir.File("file/nimbrel")), FileError);
}

}  // namespace
}  // namespace nimbrel
