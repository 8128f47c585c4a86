// SPDX-License-Identifier: GPL-3.0-or-later
// The real nimbrel-cli when the kernel's calls fail or are interrupted as
// they may on a real system (a disk error at fsync or close, a full disk,
// a signal mid-call), the failures injected by strace; and the order of the
// calls that replace a file, which is what keeps it through a power cut.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/call_trace.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

using ::testing::HasSubstr;

bool HoldsTemporary(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".nimbrel")) return true;
  }
  return false;
}

// nimbrel-cli `args` under strace, which makes the calls of `trace` fail as
// `inject` says (strace's -e inject=...), only on descriptors of `path`
// when it is given; the log of the calls goes to `log` when it is given.
ProcessResult Traced(const std::vector<std::string>& args,
                     const std::string& trace, const std::string& inject,
                     const std::string& path = "", const std::string& log = "",
                     const ProcessOptions& options = {}) {
  std::vector<std::string> all = {TracedAsanOptions(),
                                  "/usr/bin/strace",
                                  "-f",
                                  "-qq",
                                  "-o",
                                  log.empty() ? "/dev/null" : log};
  if (!path.empty()) all.insert(all.end(), {"-P", path});
  all.insert(all.end(), {"-e", "trace=" + trace});
  if (!inject.empty()) all.insert(all.end(), {"-e", "inject=" + inject});
  all.push_back(CliPath());
  all.insert(all.end(), args.begin(), args.end());
  ProcessResult run = RunProcess("/usr/bin/env", all, options);
  EXPECT_FALSE(run.timed_out) << "nimbrel-cli did not finish";
  return run;
}

class CliSystemCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanTrace()) GTEST_SKIP() << "strace is missing or cannot trace here";
  }
  TempDir dir_;
};

// Every way a sort replaces its output, each in the order that keeps the
// file whole through a power cut.
TEST_F(CliSystemCalls, ReplacementSyncsBeforeAndAfterTheName) {
  enum class Target { kNew, kExisting, kLinked };
  for (Target target : {Target::kNew, Target::kExisting, Target::kLinked}) {
    SCOPED_TRACE(static_cast<int>(target));
    TempDir dir;
    const std::string in = dir.Write("in.txt", "b\r\na\r\n");
    std::string out = in;
    if (target == Target::kNew) out = dir.File("out.txt");
    if (target == Target::kLinked) {
      std::filesystem::create_hard_link(in, dir.File("link.txt"));
    }
    const std::string log = dir.File("calls.log");
    const ProcessResult run =
        Traced({"sort", "-y", "-o", out, in}, kReplacementCalls, "", "", log);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ReadBytes(out), "a\r\nb\r\n");
    EXPECT_EQ(ReplacementOrderProblem(ReadCallLog(log), dir.str(),
                                      out.substr(dir.str().size() + 1),
                                      target == Target::kLinked),
              "")
        << ReadBytes(log);
  }
}

// A call a signal interrupts before it did anything is made again: the
// sort ends as it would have without the signal.
TEST_F(CliSystemCalls, InterruptedCallsAreMadeAgain) {
  struct Case {
    const char* call;
    const char* when;
    bool on_input;  // only the input's descriptors
  };
  const Case cases[] = {
      {"read", "1", true},   {"read", "2", true},   {"write", "1", false},
      {"fsync", "1", false}, {"fsync", "2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " #" + c.when);
    const std::string in = dir_.Write("in.txt", "b\na\n");
    const ProcessResult run =
        Traced({"sort", "-y", "-o", in, in}, c.call,
               std::string(c.call) + ":error=EINTR:when=" + c.when,
               c.on_input ? in : "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(in), "a\nb\n");
    EXPECT_FALSE(HoldsTemporary(dir_.str()));
  }
}

// A disk error or a full disk reported by fsync, of the temporary or of the
// folder after the new file took the name: the sort says so with the
// system's reason, fails, and leaves no temporary; the file is the old one
// when the temporary could not be synced, and whole either way.
TEST_F(CliSystemCalls, FailedSyncsAreReportedAndKeepTheOldFile) {
  const std::pair<const char*, const char*> errors[] = {
      {"EIO", "Input/output error"}, {"ENOSPC", "No space left on device"}};
  for (const auto& [error, reason] : errors) {
    for (const char* when : {"1", "2"}) {
      SCOPED_TRACE(std::string(error) + " at fsync #" + when);
      const std::string in = dir_.Write("in.txt", "b\na\n");
      const ProcessResult run =
          Traced({"sort", "-y", "-o", in, in}, "fsync",
                 std::string("fsync:error=") + error + ":when=" + when);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_THAT(run.err, HasSubstr(in + ": " + reason));
      const std::string now = ReadBytes(in);
      if (std::string(when) == "1") {
        EXPECT_EQ(now, "b\na\n");
      } else {
        EXPECT_TRUE(now == "b\na\n" || now == "a\nb\n") << now;
      }
      EXPECT_FALSE(HoldsTemporary(dir_.str()));
    }
  }
}

// Standard output is a file whose last writes fail only at close (as on NFS
// or a full disk): the result is reported as not written, not as done.
TEST_F(CliSystemCalls, AFailedCloseOfTheOutputIsReported) {
  const std::string in = dir_.Write("in.txt", "b\na\n");
  const std::string out = dir_.File("out.txt");
  for (const char* error : {"EIO", "ENOSPC"}) {
    SCOPED_TRACE(error);
    const ProcessResult run = RunProcess(
        "/bin/sh",
        {"-c",
         "ASAN_OPTIONS=detect_leaks=0 exec /usr/bin/strace -qq -o /dev/null "
         "-P \"$3\" -e trace=close "
         "-e inject=close:error=$2 \"$0\" sort \"$1\" >\"$3\"",
         CliPath(), in, error, out});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr("standard output: "));
  }
}

// The answer to the overwrite question is read again after a signal that
// came while the program waited for it.
TEST_F(CliSystemCalls, AnInterruptedAnswerIsReadAgain) {
  if (!TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  const std::string in = dir_.Write("in.txt", "b\na\n");
  const std::string out = dir_.Write("out.txt", "old\n");
  ProcessOptions options;
  options.input = Input::kTerminal;
  options.answer = "y\n";
  const ProcessResult run =
      Traced({"sort", "-o", out, in}, "read", "read:error=EINTR:when=1",
             "/dev/tty", "", options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadBytes(out), "a\nb\n");
}

}  // namespace
}  // namespace nimbrel::testing
