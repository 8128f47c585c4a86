// SPDX-License-Identifier: GPL-3.0-or-later
// The real nimbrel-cli committing while another program writes the same
// file: a shell's `>>` that holds the file open, or opens it during the
// commit, a truncation or an overwrite in the middle of the copy into a
// hard-linked file, and a signal after such a change. The moments are
// forced by strace's delay injection: the other program, or nimbrel-cli,
// is held inside one system call while the other side acts.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

// Shell functions for the scripts below: `held FILE` waits until some
// process has FILE open, `temporary DIR` until DIR holds a .nimbrel-
// temporary, `started FILE` until FILE begins with the given bytes; each
// gives up (status 99) after about ten seconds.
constexpr const char* kShellHelpers = R"sh(
wait_for() { i=0; until "$@"; do i=$((i+1)); [ $i -gt 2000 ] && exit 99; sleep 0.005; done; }
is_held() { ls -l /proc/[0-9]*/fd 2>/dev/null | grep -qF -- "-> $1"; }
has_temporary() { ls -A "$1" | grep -q '^\.nimbrel-'; }
begins() { [ "$(head -c ${#2} "$1")" = "$2" ]; }
)sh";

bool StraceWorks() {
  if (::access("/usr/bin/strace", X_OK) != 0) return false;
  const ProcessResult run =
      RunProcess("/usr/bin/strace", {"-qq", "-o", "/dev/null", "/bin/true"});
  return run.exit_status == 0;
}

// Runs `script` under /bin/sh with the helpers, nimbrel-cli as $CLI, the
// folder as $D and the file as $F.
ProcessResult Script(const std::string& script, const TempDir& dir,
                     const std::string& file) {
  ProcessOptions options;
  options.timeout = std::chrono::milliseconds(30000);
  return RunProcess(
      "/bin/sh",
      {"-c",
       std::string(kShellHelpers) + "CLI=\"$0\"; D=\"$1\"; F=\"$2\"\n" + script,
       CliPath(), dir.str(), file},
      options);
}

struct Committer {
  const char* name;
  const char* before;  // the file's bytes
  const char* command;
  const char* after;  // with the other program's line and the commit's
  const char* later;  // the same with the other's line after the commit
};

const Committer kCommitters[] = {
    {"add", "one\n", "\"$CLI\" add \"$F\" new", "one\nappended\nnew\n",
     "one\nnew\nappended\n"},
    {"in-place sort", "b\na\n", "\"$CLI\" sort -y -o \"$F\" \"$F\"",
     "a\nappended\nb\n", "a\nb\nappended\n"},
};

// A shell's `echo >> FILE` that opened the file before nimbrel-cli read it
// and writes only a second later (a mail filter, a slow script): the
// commit waits for it and takes its line in; nothing is lost.
TEST(CliOutsideWriter, AnAppenderHoldingTheFileOpenIsWaitedFor) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  for (const Committer& committer : kCommitters) {
    SCOPED_TRACE(committer.name);
    TempDir dir;
    const std::string file = dir.Write("t.txt", committer.before);
    const ProcessResult run = Script(std::string(R"sh(
strace -qq -o /dev/null -e inject=write:delay_enter=1000000:when=1 \
  sh -c 'echo appended >> "$0"' "$F" &
wait_for is_held "$F"
)sh") + committer.command + "\nstatus=$?\nwait\nexit $status\n",
                                     dir, file);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(ReadBytes(file), committer.after);
  }
}

// The `>>` opens the file while nimbrel-cli is held at the exchange of
// names, after it read the file, and writes a moment later: its open waits
// for the commit, which stops, and reads the file again once the append
// is in.
TEST(CliOutsideWriter, AnAppenderOpeningDuringTheCommitIsNotLost) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  for (const Committer& committer : kCommitters) {
    SCOPED_TRACE(committer.name);
    TempDir dir;
    const std::string file = dir.Write("t.txt", committer.before);
    const ProcessResult run = Script(std::string(R"sh(
strace -qq -o /dev/null -e inject=renameat2:delay_enter=1000000:when=1 \
  )sh") + committer.command +
                                         R"sh( &
cli=$!
wait_for has_temporary "$D"
strace -qq -o /dev/null -e inject=write:delay_enter=800000:when=1 \
  sh -c 'echo appended >> "$0"' "$F"
wait $cli
)sh",
                                     dir, file);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Its line taken in, or (on a machine too busy to start the other
    // program inside the held moment) appended to the new file.
    const std::string now = ReadBytes(file);
    EXPECT_TRUE(now == committer.after || now == committer.later) << now;
  }
}

// A tagline file of five megabytes with a second name, so that the sort
// writes into it block by block; sorted it begins "line 00000".
std::string LinkedFile(const TempDir& dir) {
  std::string bytes;
  for (int k = 4999; k >= 0; --k) {
    char head[16];
    std::snprintf(head, sizeof head, "line %05d ", k);
    bytes += head + std::string(988, 'x') + "\n";
  }
  const std::string file = dir.Write("t.txt", bytes);
  std::filesystem::create_hard_link(file, dir.File("other-name.txt"));
  return file;
}

// Holds nimbrel-cli's second block written into the file for `seconds`,
// once the first is in; then runs `change`, which must be done within
// that time even on a busy machine.
std::string HeldCopy(const std::string& change, int seconds = 2) {
  return R"sh(
strace -qq -o /dev/null -e inject=pwrite64:delay_enter=)sh" +
         std::to_string(seconds * 1000000) + R"sh(:when=2 \
  "$CLI" sort -y -o "$F" "$F" 2>"$D/err" &
tracer=$!
wait_for begins "$F" "line 00000"
)sh" + change +
         R"sh(
wait $tracer
status=$?
cat "$D/err" >&2
exit $status
)sh";
}

std::string KeptCopy(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with(".nimbrel-")) {
      return entry.path().string();
    }
  }
  return {};
}

// A truncation while a block is being written: the copy stops, the file is
// left at the end the truncation gave it (no hole of NUL bytes after it),
// and the message names the whole new content kept beside it.
TEST(CliOutsideWriter, ATruncationInTheCopyLeavesNoHole) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TempDir dir;
  const std::string file = LinkedFile(dir);
  const ProcessResult run =
      Script(HeldCopy("truncate -s 1000 \"$F\""), dir, file);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const std::string now = ReadBytes(file);
  EXPECT_EQ(now.size(), 1000u);
  EXPECT_EQ(std::count(now.begin(), now.end(), '\0'), 0);
  EXPECT_TRUE(now.starts_with("line 00000 "));
  const std::string kept = KeptCopy(dir);
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(run.err.find(kept), std::string::npos) << run.err;
}

// Another program's write of the same size while a block is being written
// (neither size nor times tell it from the copy's own): the copy notices,
// reports and keeps its content beside the file.
TEST(CliOutsideWriter, AnOverwriteInTheCopyIsNoticed) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TempDir dir;
  const std::string file = LinkedFile(dir);
  const ProcessResult run =
      Script(HeldCopy("printf 'SAVED BY ANOTHER PROGRAM\\n' | "
                      "dd of=\"$F\" conv=notrunc status=none"),
             dir, file);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_TRUE(ReadBytes(file).starts_with("SAVED BY ANOTHER PROGRAM\n"));
  const std::string kept = KeptCopy(dir);
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(run.err.find(kept), std::string::npos) << run.err;
}

// SIGTERM arrives while the copy is held, after another program's change:
// the program ends (by the signal, or by the change it found) and still
// names the kept copy.
TEST(CliOutsideWriter, ASignalAfterAChangeStillNamesTheKeptCopy) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TempDir dir;
  const std::string file = LinkedFile(dir);
  const ProcessResult run =
      Script(HeldCopy("truncate -s 1000 \"$F\"\n"
                      "kill -TERM $(cat /proc/$tracer/task/$tracer/children)",
                      4),
             dir, file);
  // The signal thread waits for the copy to end; the copy's own failure
  // may then be reported first, and the program end with it. Either way
  // the kept copy is named.
  EXPECT_TRUE(run.exit_status == 128 + 15 || run.exit_status == 1)
      << run.exit_status << ": " << run.err;
  const std::string kept = KeptCopy(dir);
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(run.err.find("kept in \"" + kept + "\""), std::string::npos)
      << run.err;
}

// The rotation state is a link to another file: it is replaced, and the
// file the link names is never written.
TEST(CliStateFiles, ALinkAtTheRotationStateIsReplacedNotWrittenThrough) {
  TempDir dir;
  const std::string tags = dir.Write("t.txt", "one\ntwo\nthree\n");
  const std::string victim = dir.Write("victim", "precious\n");
  ScopedEnv state("XDG_STATE_HOME", dir.File("state"));
  ProcessResult first = RunProcess(CliPath(), {"random", "--no-repeat", tags});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  std::string state_file;
  for (const auto& entry :
       std::filesystem::directory_iterator(dir.File("state/nimbrel"))) {
    if (entry.path().filename().string().starts_with("rotation-")) {
      state_file = entry.path().string();
    }
  }
  ASSERT_FALSE(state_file.empty());
  std::filesystem::remove(state_file);
  std::filesystem::create_symlink(victim, state_file);
  ProcessResult second = RunProcess(CliPath(), {"random", "--no-repeat", tags});
  EXPECT_EQ(second.exit_status, 0) << second.err;
  EXPECT_EQ(ReadBytes(victim), "precious\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(state_file)));
}

}  // namespace
}  // namespace nimbrel::testing
