// SPDX-License-Identifier: GPL-3.0-or-later
// The real nimbrel-cli sorting a file in place while a second process
// changes the file or interrupts the sort, and the system calls it makes to
// replace the file, seen through strace.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/call_trace.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace nimbrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Taglines long enough that sorting them in place takes a while: the file
// is tens of megabytes, with lines in no order.
std::string BigTaglineFile() {
  std::mt19937 random(7);
  std::string bytes;
  const std::string tail(960, 't');
  for (int i = 0; i < 65535; ++i) {
    std::string line;
    for (int k = 0; k < 16; ++k) line.push_back(char('a' + random() % 26));
    bytes += line + tail + "\r\n";
  }
  return bytes;
}

std::string SortedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line, '\n');) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool HoldsTemporary(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".nimbrel", 0) == 0) {
      return true;
    }
  }
  return false;
}

// nimbrel-cli with `args`, started without waiting for it; by default
// sorting `file` in place.
class RunningSort {
 public:
  explicit RunningSort(const std::string& file)
      : RunningSort(std::vector<std::string>{"sort", "-y", "-o", file, file}) {}
  explicit RunningSort(std::vector<std::string> args) {
    args.insert(args.begin(), NIMBREL_CLI_PATH);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(),
                      environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningSort() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool started() const { return pid_ > 0; }
  void Signal(int signal_number) { ::kill(pid_, signal_number); }
  // The wait status.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

class CliReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("tags.txt");
    old_ = BigTaglineFile();
    sorted_ = SortedLines(old_);
  }

  // How long one whole in-place sort of the file takes, once the file's
  // pages are cached.
  Clock::duration TimeOneSort() {
    SortOnce();
    return SortOnce();
  }
  Clock::duration SortOnce() {
    WriteFile(file_, old_);
    const auto start = Clock::now();
    RunningSort sort(file_);
    EXPECT_TRUE(sort.started());
    const int status = sort.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ReadBytes(file_) == sorted_);
    return Clock::now() - start;
  }

  TempDir dir_;
  std::string file_;
  std::string old_;
  std::string sorted_;
};

// Interrupted once its temporary exists, and at moments spread over a whole
// sort: the program ends by the signal, leaves no temporary, and the file is
// either the old one or the sorted one, whole.
TEST_F(CliReplacement, InterruptLeavesNoTemporaryAndTheFileOldOrNew) {
  const auto whole = TimeOneSort();
  struct Moment {
    int signal_number;
    double fraction;  // of a whole sort; < 0: once the temporary appears
  };
  std::vector<Moment> moments = {{SIGINT, -1}, {SIGTERM, -1}, {SIGHUP, -1}};
  for (int k = 1; k <= 6; ++k) moments.push_back({SIGTERM, k / 7.0});
  for (const Moment& moment : moments) {
    SCOPED_TRACE("signal " + std::to_string(moment.signal_number) + " at " +
                 std::to_string(moment.fraction));
    WriteFile(file_, old_);
    RunningSort sort(file_);
    ASSERT_TRUE(sort.started());
    if (moment.fraction < 0) {
      const auto deadline = Clock::now() + std::chrono::seconds(20);
      while (!HoldsTemporary(dir_.str()) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    } else {
      std::this_thread::sleep_for(whole * moment.fraction);
    }
    sort.Signal(moment.signal_number);
    const int status = sort.Wait();
    EXPECT_TRUE(
        (WIFSIGNALED(status) && WTERMSIG(status) == moment.signal_number) ||
        (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "status " << status;
    EXPECT_FALSE(HoldsTemporary(dir_.str())) << "a temporary was left";
    const std::string now = ReadBytes(file_);
    EXPECT_TRUE(now == old_ || now == sorted_) << "the file is neither old "
                                                  "nor sorted";
  }
}

// Another program appends a tagline, or saves its own version by writing a
// new file and renaming it over the old, at moments spread over a whole
// sort: its change is never lost. Either it came before the sort read the
// file (and is sorted in), or the sort reports the change and leaves the
// other program's file as it is.
TEST_F(CliReplacement, ChangeByAnotherProgramIsNeverLost) {
  const auto whole = TimeOneSort();
  const std::string added = "a tagline another program added";
  for (bool rename_save : {false, true}) {
    for (int k = 1; k <= 5; ++k) {
      SCOPED_TRACE((rename_save ? "rename-save at " : "append at ") +
                   std::to_string(k) + "/6");
      WriteFile(file_, old_);
      const std::string edited = old_ + added + "\r\n";
      RunningSort sort(file_);
      ASSERT_TRUE(sort.started());
      std::this_thread::sleep_for(whole * (k / 6.0));
      if (rename_save) {
        const std::string saved = file_ + "~";
        WriteFile(saved, edited);
        ASSERT_EQ(::rename(saved.c_str(), file_.c_str()), 0);
      } else {
        std::ofstream(file_, std::ios::binary | std::ios::app)
            << added << "\r\n";
      }
      const int status = sort.Wait();
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
      const std::string now = ReadBytes(file_);
      // Sorted with the change, the change made after the sort ended, or
      // the change kept and reported: never the old taglines alone.
      const bool kept =
          WEXITSTATUS(status) == 0
              ? now == SortedLines(edited) ||
                    now == (rename_save ? edited : sorted_ + added + "\r\n")
              : now == edited;
      EXPECT_TRUE(kept) << (now == sorted_ ? "the change was lost"
                                           : "the file is not as it should be")
                        << " (exit " << WEXITSTATUS(status) << ")";
      EXPECT_FALSE(HoldsTemporary(dir_.str()));
    }
  }
}

// Eight adds at once, to a file that does not exist yet and to one that
// does, again and again: every one ends with exit 0 and its text in the
// file exactly once, whatever order they took turns in.
TEST(CliWriters, ConcurrentAddsAllLand) {
  constexpr int kWriters = 8;
  for (int round = 0; round < 10; ++round) {
    for (bool exists : {false, true}) {
      TempDir dir;
      const std::string file = dir.File("tags.txt");
      if (exists) WriteFile(file, "first\n");
      std::vector<std::unique_ptr<RunningSort>> adds;
      for (int k = 0; k < kWriters; ++k) {
        adds.push_back(std::make_unique<RunningSort>(std::vector<std::string>{
            "add", file, "text " + std::to_string(k)}));
        ASSERT_TRUE(adds.back()->started());
      }
      for (int k = 0; k < kWriters; ++k) {
        const int status = adds[k]->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ", add " << k << ": " << status;
      }
      std::multiset<std::string> lines;
      std::istringstream in(ReadBytes(file));
      for (std::string line; std::getline(in, line);) lines.insert(line);
      std::multiset<std::string> expected;
      if (exists) expected.insert("first");
      for (int k = 0; k < kWriters; ++k) {
        expected.insert("text " + std::to_string(k));
      }
      EXPECT_EQ(lines, expected)
          << "round " << round << (exists ? ", existing file" : ", new file");
      EXPECT_FALSE(HoldsTemporary(dir.str()));
    }
  }
}

// -o naming standard output itself writes to that stream: appended to the
// file the shell opened for appending, which keeps its inode and what it
// held, not replaced by a new file.
TEST(CliWriters, OutputNamedAsStandardOutputIsTheStream) {
  TempDir dir;
  const std::string in = dir.Write("in.txt", "b\na\n");
  const std::string out = dir.Write("out.txt", "before\n");
  struct stat before;
  ASSERT_EQ(::stat(out.c_str(), &before), 0);
  for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
    ProcessResult run = RunProcess(
        "/bin/sh",
        {"-c", std::string("\"$0\" sort -y -o ") + name + " \"$1\" >>\"$2\"",
         NIMBREL_CLI_PATH, in, out});
    EXPECT_EQ(run.exit_status, 0) << run.err;
  }
  EXPECT_EQ(ReadBytes(out), "before\na\nb\na\nb\n");
  struct stat after;
  ASSERT_EQ(::stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(HoldsTemporary(dir.str()));
}

// The replacement works in the folder it opened once: the temporary is made
// and renamed relative to that folder's descriptor, and the folder is synced
// after the rename, so that the new file survives a power cut.
TEST(CliReplacementCalls, FolderIsSyncedAfterTheRename) {
  if (::access("/usr/bin/strace", X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  TempDir dir;
  const std::string file = dir.Write("tags.txt", "b\r\na\r\n");
  const std::string log = dir.File("calls.log");
  ProcessResult run = RunProcess(
      "/usr/bin/env",
      {TracedAsanOptions(), "/usr/bin/strace", "-f", "-qq", "-o", log, "-e",
       "trace=openat,openat2,rename,renameat,renameat2,fsync", NIMBREL_CLI_PATH,
       "sort", "-y", "-o", file, file});
  if (run.exit_status != 0 && !std::filesystem::exists(log)) {
    GTEST_SKIP() << "strace cannot trace here: " << run.err;
  }
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadBytes(file), "a\r\nb\r\n");

  std::ifstream calls(log);
  // The folder is opened by openat2 where the kernel has it.
  const std::regex folder_open(
      "openat2?\\(AT_FDCWD, \"" + dir.str() +
      "\", (\\{flags=)?O_RDONLY[^)]*O_DIRECTORY[^)]*\\) = (\\d+)");
  const std::regex rename(
      "renameat2?\\((\\d+), \"\\.nimbrel-[^\"]*\", (\\d+), \"tags\\.txt\".*"
      "\\) = 0");
  std::string folder_fd;
  std::string renamed_in;
  bool synced_after = false;
  std::string all;
  for (std::string line; std::getline(calls, line);) {
    all += line + "\n";
    std::smatch m;
    if (std::regex_search(line, m, folder_open)) folder_fd = m[2];
    if (std::regex_search(line, m, rename) && m[1] == m[2]) {
      renamed_in = m[1];
    }
    if (!renamed_in.empty() &&
        std::regex_search(line,
                          std::regex("fsync\\(" + renamed_in + "\\)\\s*= 0"))) {
      synced_after = true;
    }
  }
  EXPECT_FALSE(folder_fd.empty()) << "the folder was never opened\n" << all;
  EXPECT_EQ(renamed_in, folder_fd) << "not renamed within the opened folder\n"
                                   << all;
  EXPECT_TRUE(synced_after) << "the folder was not synced after the rename\n"
                            << all;
}

}  // namespace
}  // namespace nimbrel::testing
