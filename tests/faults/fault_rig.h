#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_env.h"
#include "options/options.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::faults {

// The recording fakes, with hooks that let a case change the files at the
// moments a real user or another program could: while a question is open,
// when the status window appears, between Sort's passes (Sort sets the
// progress range there), and between Random's passes (it reads the clock
// there).
class HookedStatus : public testing::FakeStatus {
 public:
  std::function<void()> on_show;
  std::function<void()> on_set_max;
  void Show() override;
  void SetMax(float max) override;
};

class HookedDialogs : public testing::ScriptedDialogs {
 public:
  std::function<void(const std::string& prompt)> on_message;
  int MessageBox(const std::string& prompt, int flags,
                 const std::string& title) override;
};

class HookedRandom : public testing::ScriptedRandom {
 public:
  std::function<void()> on_clock;
  float SecondsSinceMidnight() override;
};

// Everything one command run works through, on a real folder.
struct Rig {
  explicit Rig(const testing::TempDir& folder);

  std::string Path(std::string_view name) const;

  std::string dir;
  testing::FakeContext context;
  HookedStatus status;
  HookedDialogs dialogs;
  testing::RecordingLauncher launcher;
  OptionFlags options;
  FileTable files;
  HookedRandom random;
  testing::FakeCheckMarks marks;
  CommandEnv env{context, status, dialogs, launcher, options, files, random};
  OptionsEnv options_env{options, marks, dialogs, files};
};

// A message box a case expects: either exactly this prompt, flags and
// title, or (when `warning` is set) a warning box whose text names the file
// and holds the OS's reason and the error number.
struct Expected {
  std::string prompt;
  int flags = 0;
  std::string title;
  bool warning = false;
  std::string file;  // warning: the name the text must hold
  int number = 0;    // warning: the error number

  static Expected Box(std::string prompt, int flags, std::string title);
  static Expected Warning(std::string file, std::string reason, int number);
};

// Problems found, as text, so that a case can also run in a child process
// and send them back.
using Problems = std::vector<std::string>;

// What every run must leave behind, whatever went wrong: no file open, the
// status window hidden, Mainbox enabled, the messages as expected, and no
// temporary file in the folder.
void CheckCleanEnd(const Rig& rig, const std::vector<Expected>& messages,
                   Problems& problems);

// Runs `work` as the unprivileged user "nobody" in a child process when this
// process is root (file permissions do not stop root), or here otherwise.
// Returns the problems the work found, or sets `skip` with a reason.
Problems RunUnprivileged(const std::function<Problems()>& work,
                         std::string* skip);

// Drops the privileges of this process for good (the child's side of
// RunUnprivileged). Returns false when there is no user to drop to.
bool BecomeNobody();

// A small tmpfs mounted on a folder for the object's lifetime, when this
// process may mount; `reason` says why not otherwise.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Fills the remaining space with a filler file, so that the next write of
  // file data fails with ENOSPC.
  void Fill() const;

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string reason_;
};

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder);

}  // namespace nimbrel::faults
