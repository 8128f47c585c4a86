// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/command_env.h"
#include "options/editor.h"
#include "options/options.h"

namespace nimbrel {

// The message box codes of the classic dialog, in which the tests write the
// boxes they expect: the flags (buttons plus icon) and the results.
inline constexpr int kMbOkOnly = 0;
inline constexpr int kMbYesNo = 4;
inline constexpr int kMbWarning = 48;      // warning icon and OK
inline constexpr int kMbInformation = 64;  // information icon and OK
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The warning for a file that changed while it was read, as the window
// shows it.
inline std::string FileChangedText(const std::string& path) {
  return WindowText({.id = MessageId::kFileChanged, .file = path});
}

}  // namespace nimbrel

namespace nimbrel::testing {

// A message's buttons and icon as the flag number of the classic dialog.
int FlagNumber(const MessageForm& form);
// The answer a result code stands for.
Answer AnswerFor(int result);

// The fakes record what the commands did; their `on_...` hooks, when set,
// run at that moment every time, so that a test can change the files just
// where a user or another program could.

// A command context that records what the commands did to the window.
class FakeContext : public CommandContext {
 public:
  std::string dir_path;
  std::string file_name;
  std::int16_t list_count = 0;
  std::string find_text = "tagline";
  std::string destination = "tag_outp.txt";
  bool enabled = true;
  // Every SetMainboxEnabled call, in order.
  std::vector<bool> enable_calls;
  int refresh_calls = 0;
  int repaint_calls = 0;
  // Set as the file name by RefreshFileList (the first entry); empty keeps it.
  std::string first_entry_after_refresh;
  // How often the find text was read; the hook gets the count so far.
  int find_text_reads = 0;
  std::function<void(int reads)> on_find_text;
  // Runs when Mainbox is disabled, before it is recorded.
  std::function<void()> on_disable;

  std::string DirListPath() override { return dir_path; }
  std::string FileName() override { return file_name; }
  std::int16_t FileListCount() override { return list_count; }
  std::string_view FindText() override;
  std::uint64_t FindTextGeneration() override { return generation_; }
  void SetFindText(const std::string& text) override {
    find_text = text;
    ++generation_;
  }
  std::string DestinationText() override { return destination; }
  void SetMainboxEnabled(bool value) override;
  void RefreshFileList() override;
  void Repaint() override { ++repaint_calls; }

 private:
  std::uint64_t generation_ = 1;
};

// A status window that keeps its values and the order of the calls.
class FakeStatus : public StatusWindow {
 public:
  std::string caption;
  std::string message;
  float max = 100;
  float value = 0;
  bool shown = false;
  // "caption", "message", "max", "value", "show", "refresh", "hide".
  std::vector<std::string> calls;
  // Every value set, in order.
  std::vector<float> values;
  // Set calls_ recording off for long runs (values are still recorded).
  bool record_calls = true;
  // What Draws answers: false stands for a bar that is never shown.
  bool draws = true;
  // Run after the window is shown, and after each range is set (Sort sets
  // it between its two readings).
  std::function<void()> on_show;
  std::function<void()> on_set_max;
  // Run after each value is set (the sorter advances the bar as it sorts).
  std::function<void(float value)> on_set_value;

  void SetCaption(const std::string& text) override;
  void SetMessage(const std::string& text) override;
  float Max() override { return max; }
  void SetMax(float m) override;
  float Value() override { return value; }
  void SetValue(float v) override;
  void Show() override;
  void Refresh() override;
  void Hide() override;
  bool Draws() override { return draws; }
};

// One message box as the window shows it.
struct Message {
  std::string prompt;
  int flags = 0;
  std::string title;
  bool operator==(const Message&) const = default;
};

// Dialogs answered from a script: each message box takes the next answer
// (OK when the script is empty, or Yes for a Yes/No box when
// `default_yes_no` says so); each input box the next input.
class ScriptedDialogs : public Dialogs {
 public:
  std::vector<Message> messages;
  // The notices behind `messages`, as the engine asked for them.
  std::vector<Notice> notices;
  // Result codes: kIdOk, kIdYes, kIdNo.
  std::deque<int> answers;
  std::deque<std::string> inputs;
  int default_yes_no = kIdYes;
  // Input boxes as asked: prompt, title, default text.
  std::vector<std::vector<std::string>> input_boxes;
  // Runs while a message box is open, before it is answered.
  std::function<void(const std::string& prompt)> on_message;

  Answer MessageBox(const Notice& notice) override;
  std::string InputBox(MessageId id, const std::string& default_text) override;
};

// A launcher that records what it was asked to start; it throws LaunchError
// when `fail_with` is not empty.
class RecordingLauncher : public Launcher {
 public:
  struct Launch_ {
    std::string program;
    std::string argument;
    bool operator==(const Launch_&) const = default;
  };
  std::vector<Launch_> launches;
  std::string fail_with;
  // Runs before each start is recorded.
  std::function<void()> on_launch;

  void Launch(const std::string& program, const std::string& argument) override;
};

// Random draws from a script; records the seeds.
class ScriptedRandom : public RandomSource {
 public:
  std::deque<double> draws;
  std::vector<float> seeds;
  float now = 12345.5f;

  // Run when the generator is seeded and when the clock is read (Random
  // does both between its two readings).
  std::function<void()> on_seed;
  std::function<void()> on_clock;

  void SeedRandom(float seed) override;
  double NextRandom() override;
  float SecondsSinceMidnight() override;
};

// Records the check marks.
class FakeCheckMarks : public CheckMarks {
 public:
  bool open_np = false;
  bool ri_text = true;  // as the menu is created
  bool nocnfdlg = false;
  std::vector<OptionEntry> order;
  void SetChecked(OptionEntry entry, bool checked) override;
};

// Records that the program was told to end.
class FakeProgramEnd : public ProgramEnd {
 public:
  int ended = 0;
  void EndProgram() override { ++ended; }
};

// All fakes wired into one CommandEnv: the one way the tests build a
// command environment.
struct FakeEnv {
  FakeContext context;
  FakeStatus status;
  ScriptedDialogs dialogs;
  RecordingLauncher launcher;
  OptionFlags options;
  FileTable files;
  ScriptedRandom random;
  CommandEnv env{context, status, dialogs, launcher, options, files, random};
};

}  // namespace nimbrel::testing
