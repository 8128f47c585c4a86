// SPDX-License-Identifier: GPL-3.0-or-later
// The owner of an open file: it closes what it holds exactly once, when it
// goes, and hands it on when moved or released.
#include "engine/system/file_handle.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace nimbrel {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(FileHandle, ClosesWhatItHoldsOnceAndOnlyThat) {
  int fd = -1;
  {
    FileHandle file(OpenNull());
    fd = file.get();
    ASSERT_TRUE(file.is_open());
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));

  FileHandle from(OpenNull());
  fd = from.get();
  FileHandle to(std::move(from));
  EXPECT_FALSE(from.is_open());
  EXPECT_EQ(to.get(), fd);
  FileHandle other(OpenNull());
  const int replaced = other.get();
  other = std::move(to);  // closes the one it held, takes the other
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_EQ(other.get(), fd);
  EXPECT_TRUE(IsOpen(fd));

  const int released = other.Release();
  EXPECT_FALSE(other.is_open());
  EXPECT_TRUE(IsOpen(released));
  ::close(released);
}

TEST(FileHandle, ResetKeepsErrnoAndCloseReportsTheSystemsError) {
  FileHandle file(OpenNull());
  ::close(file.get());  // so that its close fails and sets errno
  errno = ENOSPC;       // the error a caller is about to report
  file.Reset();
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(file.is_open());

  file.Reset(OpenNull());
  ::close(file.get());  // closed behind its back
  EXPECT_EQ(file.Close(), EBADF);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.Close(), 0);  // nothing held, nothing to report
}

}  // namespace
}  // namespace nimbrel
