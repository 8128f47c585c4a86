// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes that finish what the system does in parts, the writers'
// lock and the read leases, on real files.
#include "engine/system/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/system/file_handle.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using testing::TempDir;

// Each test makes its own temporary folder, opens real files there through Open, and passes raw
// descriptors to the calls under test while FileHandle objects keep ownership. A call that should
// fail is checked by its return value first and by errno right after it, before another system
// call can overwrite errno. The lock and lease tests go through refusal and release in sequence,
// so their steps depend on the order they stand in.
FileHandle Open(const std::string& path, int flags) {
  return FileHandle(::open(path.c_str(), flags | O_CLOEXEC, 0600));
}

// A file size limit makes the system take a write in part and refuse the
// rest, as a disk that fills does.
TEST(WriteAll, GoesOnAfterAShortWriteAndReportsWhatStopsIt) {
  TempDir dir;
  const std::string path = dir.File("file");
  FileHandle file = Open(path, O_WRONLY | O_CREAT);
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limit = before;
  // Only the soft limit drops, because an unprivileged process could not raise a lowered hard
  // limit again. Of the ten bytes, the first write puts four and the next one fails with EFBIG.
  limit.rlim_cur = 4;
  // By default SIGXFSZ would end the test process at the refused write; ignored, it lets the write
  // return an error.
  auto* const old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::vector<std::size_t> writes;
  errno = 0;
  const bool written = WriteAll(file.get(), "0123456789", [&](std::size_t put) {
    writes.push_back(put);
  });
  // Saved at once, since restoring the limit and the signal handler may change errno.
  const int error = errno;
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  // The callback hears of the four bytes that were put and nothing of the failed attempt.
  EXPECT_EQ(writes, std::vector<std::size_t>{4});

  FileHandle whole = Open(dir.File("whole"), O_WRONLY | O_CREAT);
  EXPECT_TRUE(WriteAll(whole.get(), "0123456789"));
  errno = 0;
  EXPECT_FALSE(WriteAll(-1, "x"));
  EXPECT_EQ(errno, EBADF);
}

TEST(ReadFullAt, UpToTheEndAndWriteAllAtLeavesTheRest) {
  TempDir dir;
  const std::string path = dir.Write("file", "0123456789");
  FileHandle file = Open(path, O_RDWR);
  // Three bytes go in at offset 4, which makes the file "0123abc789"; the eight bytes from offset
  // 2 are then "23abc789".
  ASSERT_TRUE(WriteAllAt(file.get(), "abc", 3, 4));
  char bytes[16] = {};
  EXPECT_EQ(ReadFullAt(file.get(), bytes, sizeof bytes, 2), 8);
  EXPECT_EQ(std::string(bytes, 8), "23abc789");
  EXPECT_EQ(ReadFullAt(file.get(), bytes, sizeof bytes, 10), 0);
  EXPECT_EQ(ReadSomeAt(file.get(), bytes, 2, 0), 2);
  EXPECT_EQ(std::string(bytes, 2), "01");
  EXPECT_EQ(SyncFile(file.get()), 0);
  EXPECT_EQ(ReadFullAt(-1, bytes, 1, 0), -1);
}

TEST(TryLockExclusive, OneHolderAtATime) {
  TempDir dir;
  const std::string path = dir.Write("file", "x");
  // The two handles come from separate opens in one process and must still conflict, so a lock
  // owned by the process as a whole would not pass.
  FileHandle first = Open(path, O_RDONLY);
  FileHandle second = Open(path, O_RDONLY);
  ASSERT_EQ(TryLockExclusive(first.get()), 0);
  EXPECT_EQ(TryLockExclusive(second.get()), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  first.Reset();  // which lets the lock go
  EXPECT_EQ(TryLockExclusive(second.get()), 0);
}

TEST(ReadLease, RefusedWhileAWriterHoldsTheFileAndGivenUp) {
  TempDir dir;
  const std::string path = dir.Write("file", "x");
  FileHandle reader = Open(path, O_RDONLY);
  if (TryReadLease(reader.get()) != 0) {
    GTEST_SKIP() << "no leases here: " << ::strerror(errno);
  }
  EXPECT_TRUE(ReadLeaseStands(reader.get()));
  GiveUpLease(reader.get());
  EXPECT_FALSE(ReadLeaseStands(reader.get()));

  // An open writer is enough to have the lease refused; nothing needs to be written.
  FileHandle writer = Open(path, O_WRONLY);
  EXPECT_EQ(TryReadLease(reader.get()), -1);
  EXPECT_EQ(errno, EAGAIN);
  writer.Reset();
  EXPECT_EQ(TryReadLease(reader.get()), 0);
  EXPECT_TRUE(AnnounceLeaseBreakBy(reader.get(), SIGRTMIN + 4));
  GiveUpLease(reader.get());
}

}  // namespace
}  // namespace nimbrel
