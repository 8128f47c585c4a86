// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/system_launcher.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// One pass over /proc; `error` is set when the listing failed part way.
std::set<pid_t> ScanForChildren(std::error_code& error) {
  std::set<pid_t> children;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    try {
      std::ifstream in(entry.path() / "stat");
      stat.assign(std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;  // it ended while it was read (ESRCH): no child of ours
    }
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 1));
    char state;
    pid_t parent;
    if (fields >> state >> parent && parent == ::getpid()) {
      children.insert(std::stoi(name));
    }
  }
  return children;
}

// The processes whose parent is this process, zombies included.
std::set<pid_t> OwnChildren() {
  // Processes come and go while /proc is read, and the kernel may then fail
  // the listing with ESRCH; such a scan is incomplete, so it is done again.
  for (;;) {
    std::error_code error;
    std::set<pid_t> children = ScanForChildren(error);
    if (!error) return children;
  }
}

// Polls for a file for at most five seconds.
std::optional<std::string> WaitForFile(const std::string& path) {
  const auto give_up = steady_clock::now() + std::chrono::seconds(5);
  while (steady_clock::now() < give_up) {
    if (fs::exists(path)) return ReadBytes(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// What a recording editor saw: its own name, its arguments, one variable
// of its environment and its session.
struct Record {
  std::string name;
  std::vector<std::string> args;
  std::string probe;
  pid_t parent = 0;
  pid_t session = 0;
};

Record ParseRecord(const std::string& text) {
  Record record;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  record.name = line.substr(5);  // "name="
  std::getline(lines, line);
  int count = std::stoi(line);
  for (int i = 0; i < count && std::getline(lines, line); ++i) {
    record.args.push_back(line.substr(1, line.size() - 2));  // "<...>"
  }
  std::getline(lines, line);
  record.probe = line.substr(6);  // "probe="
  std::getline(lines, line);
  std::istringstream stat(line.substr(line.rfind(')') + 1));
  char state;
  pid_t group;
  stat >> state >> record.parent >> group >> record.session;
  return record;
}

// A folder with a recording editor script and a place for its record.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() : cwd_(dir_.path()), record_(dir_.File("record")) {}

  // Writes an editor script that records what it was started with.
  std::string WriteEditor(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "#!/bin/sh\n"
           "out='"
        << record_
        << "'\n"
           "{\n"
           "  printf 'name=%s\\n' \"${0##*/}\"\n"
           "  printf '%s\\n' \"$#\"\n"
           "  for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\n"
           "  printf 'probe=%s\\n' \"$NIMBREL_LAUNCH_PROBE\"\n"
           "  /bin/cat /proc/$$/stat\n"
           "} > \"$out.part\"\n"
           "/bin/mv \"$out.part\" \"$out\"\n";
    out.close();
    ::chmod(path.c_str(), 0755);
    return path;
  }

  Record AwaitRecord() {
    std::optional<std::string> text = WaitForFile(record_);
    if (!text) {
      ADD_FAILURE() << "the editor left no record within five seconds";
      return {};
    }
    return ParseRecord(*text);
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  std::string record_;
  SystemLauncher launcher_;
};

TEST_F(LauncherTest, HostileFileNameArrivesAsOneArgumentAndRunsNothing) {
  const std::string editor = WriteEditor(dir_.File("my editor's (1).sh"));
  fs::create_directory(dir_.File("-rf folder"));
  const std::string file = dir_.File(
      "-rf folder/--help a 'b' \"c\" ; touch PWNED1 $(touch PWNED2) "
      "`touch PWNED3` & | > x.txt");
  ScopedEnv probe("NIMBREL_LAUNCH_PROBE", "inherited");
  const std::set<pid_t> before = OwnChildren();

  launcher_.Launch(editor, file);
  EXPECT_EQ(OwnChildren(), before) << "a child was left behind";

  Record record = AwaitRecord();
  EXPECT_EQ(record.name, "my editor's (1).sh");
  EXPECT_EQ(record.args, std::vector<std::string>{file});
  EXPECT_EQ(record.probe, "inherited");
  EXPECT_NE(record.session, ::getsid(0));
  EXPECT_NE(record.parent, ::getpid());
  for (const char* marker : {"PWNED1", "PWNED2", "PWNED3", "x.txt"}) {
    EXPECT_FALSE(fs::exists(dir_.File(marker))) << marker;
    EXPECT_FALSE(fs::exists(dir_.File(std::string("-rf folder/") + marker)))
        << marker;
  }
  EXPECT_EQ(OwnChildren(), before);
}

TEST_F(LauncherTest, RelativeArgumentIsMadeAbsolute) {
  const std::string editor = WriteEditor(dir_.File("ed"));
  launcher_.Launch(editor, "-n rel.txt");
  EXPECT_EQ(AwaitRecord().args,
            std::vector<std::string>{dir_.File("-n rel.txt")});
}

// The settings file's editor was tested as a file name in the working
// directory; that very file is started, whatever PATH holds.
TEST_F(LauncherTest, NameWithoutFolderIsTheFileInTheWorkingDirectory) {
  fs::create_directory(dir_.File("bin"));
  dir_.Write("bin/myed", "#!/bin/sh\ntouch '" + dir_.File("FROM_PATH") + "'\n");
  ::chmod(dir_.File("bin/myed").c_str(), 0755);
  WriteEditor(dir_.File("myed"));
  ScopedEnv path("PATH", "/nonexistent:" + dir_.File("bin"));
  launcher_.Launch("myed", "a.txt");
  Record record = AwaitRecord();
  EXPECT_EQ(record.name, "myed");
  EXPECT_EQ(record.args, std::vector<std::string>{dir_.File("a.txt")});
  EXPECT_FALSE(fs::exists(dir_.File("FROM_PATH")));

  // Only on PATH: not started.
  fs::remove(dir_.File("myed"));
  fs::rename(dir_.File("bin/myed"), dir_.File("bin/onlyhere"));
  EXPECT_THROW(launcher_.Launch("onlyhere", "a.txt"), LaunchError);
}

// $VISUAL or $EDITOR: looked up along PATH, its other words before the file.
TEST_F(LauncherTest, SearchPathStyleFindsTheProgramAndPassesItsWords) {
  fs::create_directory(dir_.File("bin"));
  WriteEditor(dir_.File("bin/myed"));
  ScopedEnv path("PATH", "/nonexistent:" + dir_.File("bin"));
  SystemLauncher launcher(LaunchStyle{true, false, {"-n", "+1"}});
  launcher.Launch("myed", "a.txt");
  Record record = AwaitRecord();
  EXPECT_EQ(record.name, "myed");
  EXPECT_EQ(record.args,
            (std::vector<std::string>{"-n", "+1", dir_.File("a.txt")}));
}

// A terminal editor: run in this process's session and waited for, so its
// record is complete when Launch returns; a failing end is reported.
TEST_F(LauncherTest, WaitStyleRunsInTheForegroundUntilTheProgramEnds) {
  const std::string editor = WriteEditor(dir_.File("ed"));
  const std::string slow = dir_.Write(
      "slow", "#!/bin/sh\n/bin/sleep 0.3\nexec '" + editor + "' \"$@\"\n");
  ::chmod(slow.c_str(), 0755);
  SystemLauncher launcher(LaunchStyle{false, true, {}});
  const std::set<pid_t> before = OwnChildren();
  launcher.Launch(slow, "a.txt");
  ASSERT_TRUE(fs::exists(record_)) << "Launch returned before the editor ended";
  Record record = ParseRecord(ReadBytes(record_));
  EXPECT_EQ(record.session, ::getsid(0));
  EXPECT_EQ(record.parent, ::getpid());
  EXPECT_EQ(OwnChildren(), before) << "the editor was not reaped";

  const std::string failing = dir_.Write("failing", "#!/bin/sh\nexit 3\n");
  ::chmod(failing.c_str(), 0755);
  try {
    launcher.Launch(failing, "a.txt");
    ADD_FAILURE() << "no LaunchError";
  } catch (const LaunchError& error) {
    EXPECT_STREQ(error.what(), "ended with exit status 3");
  }
  EXPECT_THROW(launcher.Launch(dir_.File("missing"), "a.txt"), LaunchError);
}

TEST_F(LauncherTest, NotepadRunsWhenInstalled) {
  fs::create_directory(dir_.File("bin"));
  WriteEditor(dir_.File("bin/notepad.exe"));
  WriteEditor(dir_.File("bin/xdg-open"));
  ScopedEnv path("PATH", dir_.File("bin"));
  launcher_.Launch("notepad.exe", dir_.File("a.txt"));
  EXPECT_EQ(AwaitRecord().name, "notepad.exe");
}

#ifndef __APPLE__
TEST_F(LauncherTest, NotepadFallsBackOnTheDesktopOpener) {
  fs::create_directory(dir_.File("bin"));
  WriteEditor(dir_.File("bin/xdg-open"));
  ScopedEnv path("PATH", dir_.File("bin"));
  launcher_.Launch("notepad.exe", dir_.File("a b.txt"));
  Record record = AwaitRecord();
  EXPECT_EQ(record.name, "xdg-open");
  EXPECT_EQ(record.args, std::vector<std::string>{dir_.File("a b.txt")});
}
#endif

// A start that cannot be carried out, and the reason it gives.
struct FailureCase {
  const char* name;
  std::string program;
  const char* reason;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class LaunchFailureTest : public LauncherTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LaunchFailureTest, ThrowsWithTheReasonAndRunsNothing) {
  fs::create_directory(dir_.File("empty"));
  fs::create_directory(dir_.File("folder"));
  dir_.Write("text.txt", "touch PWNED\n");
  dir_.Write("script", "touch PWNED\n");  // no #! line
  ::chmod(dir_.File("script").c_str(), 0755);
  ScopedEnv path("PATH", dir_.File("empty"));
  const std::set<pid_t> before = OwnChildren();

  try {
    launcher_.Launch(GetParam().program, dir_.File("a.txt"));
    ADD_FAILURE() << "no LaunchError";
  } catch (const LaunchError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().reason),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(OwnChildren(), before);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(dir_.File("PWNED")));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LaunchFailureTest,
    ::testing::Values(
        FailureCase{"MissingPath", "/nonexistent/ed",
                    "No such file or directory"},
        FailureCase{"NotOnPath", "nimbrel-no-such-editor",
                    "No such file or directory"},
        FailureCase{"NotExecutable", "./text.txt", "Permission denied"},
        FailureCase{"FolderAsProgram", "./folder", "Permission denied"},
        FailureCase{"NoInterpreterLine", "./script", "Exec format error"},
        FailureCase{"NotepadWithoutOpener", "notepad.exe", "xdg-open"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbrel::testing
