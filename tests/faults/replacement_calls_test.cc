// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Sort, as Mainbox runs it, under strace: the calls that
// replace its output come in the order that keeps the file through a
// power cut, for a new file, an existing one and one with two links.

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/commands/commands.h"
#include "gtest/gtest.h"
#include "tests/faults/fault_rig.h"
#include "tests/support/call_trace.h"

namespace nimbrel::faults {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Names the folder the traced run sorts in; set only for that run.
constexpr char kTracedFolder[] = "NIMBREL_TRACED_SORT_FOLDER";

// The run strace watches: in.txt sorted into out.txt in the folder named,
// through the fakes the window's commands take.
TEST(WindowReplacementCalls, TracedSort) {
  const char* folder = ::getenv(kTracedFolder);
  if (folder == nullptr) GTEST_SKIP() << "run under strace by the case below";
  TempDir unused;
  Rig rig(unused);
  rig.dir = folder;
  rig.context.dir_path = folder;
  mnuSort_Click(rig.env);
  EXPECT_EQ(ReadBytes(rig.Path("out.txt")), "a\r\nb\r\n");
}

TEST(WindowReplacementCalls, SyncedBeforeAndAfterTheName) {
  if (!testing::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  enum class Target { kNew, kExisting, kLinked };
  for (Target target : {Target::kNew, Target::kExisting, Target::kLinked}) {
    SCOPED_TRACE(static_cast<int>(target));
    TempDir folder;
    folder.Write("in.txt", "b\r\na\r\n");
    if (target != Target::kNew) folder.Write("out.txt", "old\r\n");
    if (target == Target::kLinked) {
      std::filesystem::create_hard_link(folder.File("out.txt"),
                                        folder.File("link.txt"));
    }
    const std::string log = folder.File("calls.log");
    ASSERT_EQ(::setenv(kTracedFolder, folder.str().c_str(), 1), 0);
    const std::string command =
        // LeakSanitizer cannot work in a traced process.
        std::string(
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
            "detect_leaks=0\" /usr/bin/strace -f -qq -o '") +
        log + "' -e trace=" + testing::kReplacementCalls + " '" + self +
        "' --gtest_filter=WindowReplacementCalls.TracedSort >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ::unsetenv(kTracedFolder);
    ASSERT_EQ(status, 0) << "the traced sort failed";
    EXPECT_EQ(ReadBytes(folder.File("out.txt")), "a\r\nb\r\n");
    EXPECT_EQ(testing::ReplacementOrderProblem(testing::ReadCallLog(log),
                                               folder.str(), "out.txt",
                                               target == Target::kLinked),
              "")
        << ReadBytes(log);
  }
}

}  // namespace
}  // namespace nimbrel::faults
