// SPDX-License-Identifier: GPL-3.0-or-later
// nimbrel-cli's random holds a long line about once: the real binary run
// under a limit of its address space that a second or third copy of the
// line would break.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/sanitizer.h"
#include "tests/support/strfile.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

// One line of NUL bytes (no line end among them), and the disk holds none
// of it: the file is sparse.
constexpr std::int64_t kLine = 200'000'000;
// Room for the line once, a few blocks and the program itself (about
// 50 MB of address space), and not for a second copy of the line.
constexpr rlim_t kAddressSpace = kLine + kLine / 2;

// `name` holding the long line, then `after`.
std::string WriteLongLine(const TempDir& dir, const std::string& name,
                          const std::string& after) {
  const std::string path = dir.File(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, kLine), 0);
  EXPECT_EQ(::pwrite(fd, after.data(), after.size(), kLine),
            static_cast<ssize_t>(after.size()));
  ::close(fd);
  return path;
}

struct Drawn {
  int exit_status = -1;
  std::int64_t bytes = 0;     // of standard output
  bool only_the_line = true;  // NULs, then one LF
};

// Runs nimbrel-cli with `args` under the address-space limit, counting
// what it writes.
Drawn RunLimited(const std::vector<std::string>& args) {
  std::vector<std::string> words{CliPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{kAddressSpace, kAddressSpace};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    ::dup2(out[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  Drawn drawn;
  std::vector<char> block(1 << 20);
  for (;;) {
    const ssize_t got = ::read(out[0], block.data(), block.size());
    if (got <= 0) break;
    for (ssize_t k = 0; k < got; ++k) {
      const char expected = drawn.bytes + k == kLine ? '\n' : '\0';
      if (block[k] != expected) drawn.only_the_line = false;
    }
    drawn.bytes += got;
  }
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status)) drawn.exit_status = WEXITSTATUS(status);
  return drawn;
}

TEST(LongLineMemory, DrawHoldsTheLineOnce) {
#if defined(NIMBREL_TEST_ASAN)
  GTEST_SKIP() << "the address sanitizer reserves far more address space";
#else
  TempDir dir;
  const std::string lines = WriteLongLine(dir, "long.txt", "\n");
  const std::string database = WriteLongLine(dir, "long", "\n%\n");
  // The same database with strfile's index, which a plain draw reads by.
  const std::string indexed = WriteLongLine(dir, "indexed", "\n%\n");
  dir.Write("indexed.dat", StrfileIndex(std::string(kLine, '\0') + "\n%\n"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"random", {"random", lines}},
      {"random -n 2", {"random", "-n", "2", lines}},
      {"random --fortune", {"random", "--fortune", database}},
      {"random --fortune -n 2", {"random", "--fortune", "-n", "2", database}},
      {"random --fortune, indexed", {"random", "--fortune", indexed}},
  };
  for (const Case& c : cases) {
    const Drawn drawn = RunLimited(c.args);
    EXPECT_EQ(drawn.exit_status, 0) << c.what;
    EXPECT_EQ(drawn.bytes, kLine + 1) << c.what;
    EXPECT_TRUE(drawn.only_the_line) << c.what;
  }
#endif
}

// grab of a message that is one long tagline, the message a file on
// standard input (as a filter gets it): the message, its text and the
// tagline are one string cut down in place, and the tagline's key is made
// a piece at a time, so the line is held once.
TEST(LongLineMemory, GrabHoldsTheTaglineOnce) {
#if defined(NIMBREL_TEST_ASAN)
  GTEST_SKIP() << "the address sanitizer reserves far more address space";
#else
  constexpr std::size_t kTagline = 64'000'000;
  constexpr rlim_t kRoom = 60'000'000 + kTagline + kTagline / 2;
  TempDir dir;
  const std::string message = dir.File("message.eml");
  {
    const int fd = ::open(message.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head = "From: a@example.org\nSubject: x\n\nHi\n\n... ";
    ASSERT_EQ(::write(fd, head.data(), head.size()),
              static_cast<ssize_t>(head.size()));
    const std::string piece(1 << 20, 'x');
    for (std::size_t left = kTagline; left > 0;) {
      const std::size_t n = std::min(left, piece.size());
      ASSERT_EQ(::write(fd, piece.data(), n), static_cast<ssize_t>(n));
      left -= n;
    }
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
  }
  const std::string file = dir.Write("t.txt", "x\n");
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{kRoom, kRoom};
    const int in = ::open(message.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    const std::string cli = CliPath();
    ::execl(cli.c_str(), cli.c_str(), "grab", file.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(static_cast<std::size_t>(info.st_size), 2 + kTagline + 1);
#endif
}

}  // namespace
}  // namespace nimbrel::testing
