// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/process.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbrel {
namespace {

// Forks a child that leaves with code 3, through _exit so that the copied test program runs no
// exit handlers, then collects it once; a second wait must fail with ECHILD.
TEST(WaitForChild, GivesTheChildsStatusAndRefusesAStranger) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(3);
  int status = 0;
  EXPECT_EQ(WaitForChild(child, &status), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(WaitForChild(child, &status), -1);  // waited for already
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace nimbrel
