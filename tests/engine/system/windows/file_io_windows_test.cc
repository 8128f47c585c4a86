// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes at an offset and the writers' lock, on Windows' handles.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/system/file_io.h"
#include "engine/system/file_open.h"
#include "tests/engine/system/system_files.h"

namespace nimbrel {
namespace {

TEST(WindowsFileIo, ReadsAndWritesAtAnOffsetLeaveThePlace) {
  const testing::ReplacementFiles files;
  FileHandle file = OpenPath(files.target, OpenFor::kReading);
  char byte = 0;
  ASSERT_EQ(ReadSome(file.get(), &byte, 1), 1);
  char at[2] = {};
  EXPECT_EQ(ReadSomeAt(file.get(), at, 2, 2), 2);
  EXPECT_EQ(std::string(at, 2), "d\r");
  // The next plain read goes on from where the last one stopped.
  EXPECT_EQ(ReadSome(file.get(), &byte, 1), 1);
  EXPECT_EQ(byte, 'l');
  char past[4];
  EXPECT_EQ(ReadSomeAt(file.get(), past, 4, 100), 0);  // past the end

  FileHandle writing = OpenPath(files.target, OpenFor::kWriting);
  ASSERT_TRUE(WriteAllAt(writing.get(), "N", 1, 0));
  EXPECT_EQ(SyncFile(writing.get()), 0);
  EXPECT_EQ(testing::ReadAll(files.target), "Nld\r\n");
}

TEST(WindowsFileIo, TheWritersLockKeepsWritersOutAndReadersIn) {
  const testing::ReplacementFiles files;
  FileHandle first = OpenPath(files.target, OpenFor::kReading);
  FileHandle second = OpenPath(files.target, OpenFor::kReading);
  ASSERT_EQ(TryLockExclusive(first.get()), 0);
  EXPECT_EQ(TryLockExclusive(second.get()), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  // Windows' locks are mandatory on the bytes they cover: none of the
  // file's own, so another program still reads and appends.
  EXPECT_EQ(testing::ReadAll(files.target), "old\r\n");
  FileHandle appender = OpenPath(files.target, OpenFor::kWriting);
  EXPECT_TRUE(WriteAllAt(appender.get(), "more\r\n", 6, 5));
  EXPECT_EQ(testing::ReadAll(files.target), "old\r\nmore\r\n");
  first.Reset();
  EXPECT_EQ(TryLockExclusive(second.get()), 0);
  // No leases here: the unchanged checks alone hold.
  EXPECT_EQ(TryReadLease(second.get()), -1);
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_FALSE(ReadLeaseStands(second.get()));
}

}  // namespace
}  // namespace nimbrel
