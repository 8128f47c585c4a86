// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/commands/command_context.h"
#include "engine/commands/dialogs.h"
#include "engine/commands/launcher.h"
#include "engine/commands/status_window.h"
#include "engine/system/file_handle.h"
#include "engine/system/file_io.h"
#include "options/options.h"

namespace nimbrel::cli {

// `text` (UTF-8) as a path, and a path back as UTF-8, whatever the
// system's own encoding of names (UTF-16 and a code page on Windows).
std::filesystem::path PathOf(std::string_view text);
std::string TextOf(const std::filesystem::path& path);

// The folder the folder list would show for `file`: its parent made
// absolute and normal, with no trailing separator except for the root.
std::string FolderShownFor(const std::string& file);
// The file name of `file` as given (empty when it ends in a separator).
std::string FileNameOf(const std::string& file);

// The destination text that, joined onto `folder` (absolute, as
// FolderShownFor gives it) as the commands join it, names `output`: a path
// relative to the working directory, or absolute, as `sort -o` takes it.
std::string DestinationFor(const std::string& folder,
                           const std::string& output);

// The command context of one invocation: the FILE argument stands for a
// list holding that one file, selected, so the commands run their own
// checks on it (a missing file gets the command's own message). The
// output is a path relative to the working directory, or absolute.
class ConsoleContext : public CommandContext {
 public:
  ConsoleContext(const std::string& file, std::string find_text,
                 const std::string& output);

  std::string DirListPath() override { return folder_; }
  std::string FileName() override { return file_name_; }
  std::int16_t FileListCount() override { return 1; }
  std::string_view FindText() override { return find_text_; }
  std::uint64_t FindTextGeneration() override { return generation_; }
  void SetFindText(const std::string& text) override;
  std::string DestinationText() override { return destination_; }
  // There is no window to disable, refresh or repaint.
  void SetMainboxEnabled(bool) override {}
  void RefreshFileList() override {}
  void Repaint() override {}

 private:
  std::string folder_;
  std::string file_name_;
  std::string find_text_;
  std::uint64_t generation_ = 1;
  std::string destination_;
};

// The progress window as one line on a terminal: the message, a bar and the
// percentage, redrawn only when what it shows changes. When `draw` is false
// (the output is not a terminal) it only keeps its values.
class ConsoleStatus : public StatusWindow {
 public:
  ConsoleStatus(int fd, bool draw);
  ~ConsoleStatus() override;
  ConsoleStatus(const ConsoleStatus&) = delete;
  ConsoleStatus& operator=(const ConsoleStatus&) = delete;

  void SetCaption(const std::string& caption) override;
  void SetMessage(const std::string& message) override;
  float Max() override { return max_; }
  void SetMax(float max) override;
  float Value() override { return value_; }
  void SetValue(float value) override;
  void Show() override;
  void Refresh() override;
  void Hide() override;
  bool Draws() override { return draw_; }

  // Wipes the drawn line so that other text can be written; the bar comes
  // back with its next change.
  void Clear();

 private:
  // Redraws when the bar's cells or the percentage differ from the line on
  // the terminal (or always, when `force`).
  void Draw(bool force);

  int fd_;
  bool draw_;
  bool shown_ = false;
  bool on_screen_ = false;
  std::string caption_;
  std::string message_;
  float max_ = 100;
  float value_ = 0;
  int cells_ = 0;  // bar width in characters, fixed at Show
  int drawn_filled_ = -1;
  int drawn_percent_ = -1;
};

// True when a bar belongs on `bar_fd` (standard error): it is a terminal,
// `output_fd` (standard output) is not that same terminal, where the bar
// would stand between the lines printed, and $TERM is not "dumb", which
// cannot go back over a line.
bool BarBelongsOn(int bar_fd, int output_fd);

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE (a reader such as `head` that
// has read enough) clear a progress bar drawn on the terminal before they
// end the program as they would have without it. Call once, after any
// other handler of these signals is installed: that one still runs.
void ClearBarOnSignals();

// Message boxes on the console, worded from the message table by id, as
// the window words them. A box with an icon goes to standard error as one
// line, "nimbrel-cli: FILE: text", naming the file the message is about (its
// About) as the user spelt it; the random tagline goes to standard output;
// the other boxes of OK alone (completion) are silent. Yes/No questions are
// asked on the terminal, answered Yes by -y and No when standard input is
// no terminal.
class ConsoleDialogs : public Dialogs {
 public:
  enum class Questions { kAskTerminal, kAnswerYes, kAnswerNo };

  // `status` (may be null) is cleared before anything is written to
  // standard error.
  ConsoleDialogs(ConsoleStatus* status, Questions questions);

  // The files the commands' messages are about: the input FILE and the
  // destination, each as the engine names it (its full path) and as the
  // user spelt it.
  void SetInput(const std::string& full_path, const std::string& shown);
  void SetOutput(const std::string& full_path, const std::string& shown);
  // What ends the printed tagline: the input's line end.
  void SetLineEnd(std::string_view line_end) { line_end_ = line_end; }
  // Called before a message or question is written, so that output on its
  // way to the same terminal is there first.
  void SetBeforeMessage(std::function<void()> before) {
    before_message_ = std::move(before);
  }
  // Names every following message after this one thing instead (the
  // settings file's editor line while it is read); empty to stop.
  void SetTopic(const std::string& topic) { topic_ = topic; }

  Answer MessageBox(const Notice& notice) override;
  // Nothing of the console asks for text; an input box is cancelled.
  std::string InputBox(MessageId id, const std::string& default_text) override;

  // A failure of the tool's own, about `file` (empty for none): written as
  // one line, and the run fails.
  void Fail(const std::string& file, const std::string& text);
  // A warning written as Fail writes it, which does not make the run fail.
  void Warn(const std::string& file, const std::string& text);

  // True once a warning or information message was shown, a question was
  // answered No or the tagline could not be written.
  bool failed() const {
    return worst_icon_ != Icon::kNone || refused_ || write_failed_;
  }
  // The most serious icon shown so far.
  Icon worst_icon() const { return worst_icon_; }

 private:
  struct Name {
    std::string full_path;
    std::string shown;
  };

  Answer Ask(const Notice& notice);
  // Writes "nimbrel-cli: " and `text` as a line on standard error.
  void Say(const std::string& text);
  // The message as one line, prefixed with the file it is about.
  std::string OneLine(const Notice& notice) const;
  // The file a message is about as the user spelt it; empty for none.
  std::string FileNamed(const Notice& notice) const;
  std::string Shown(const std::string& full_path) const;

  ConsoleStatus* status_;
  Questions questions_;
  Name input_;
  Name output_;
  std::string topic_;
  std::string line_end_ = "\n";
  std::function<void()> before_message_;
  Icon worst_icon_ = Icon::kNone;
  bool refused_ = false;
  bool write_failed_ = false;
};

// A launcher for runs without --edit, where nothing may be started.
class NoLauncher : public Launcher {
 public:
  void Launch(const std::string& program, const std::string& argument) override;
};

// The console has no Options menu to put check marks on.
class NoCheckMarks : public CheckMarks {
 public:
  void SetChecked(OptionEntry, bool) override {}
};

// `bytes` as a terminal should show them: every control character (C0 but
// tab and the line ends CR and LF, DEL, and C1, as a UTF-8 character or a
// stray byte) as a visible
// escape, \n, \a or \033 as `ls -b` writes them, so a tagline or a name
// can never move the cursor, clear the screen or set the title. The
// other bytes are as they are. A name holds no line, so with
// `LineEnds::kEscaped` its CR and LF are escapes too.
enum class LineEnds { kKept, kEscaped };
std::string ShownOnTerminal(std::string_view bytes,
                            LineEnds line_ends = LineEnds::kKept);

// `name` as a message shows it: as given, or, when it holds a control
// character (a newline, an escape), quoted as coreutils quotes it in its
// messages: 'a'$'\n''b'.
std::string QuotedName(std::string_view name);

// True when `fd` is a terminal.
bool IsTerminal(int fd);

// WriteAll, through ShownOnTerminal when `fd` is a terminal: what a
// terminal gets of a tagline; a pipe or a file gets the bytes.
bool WriteShown(int fd, std::string_view bytes);

// The way to a terminal for output that is written as to a file (sort's
// and find's, through the file table): a pipe whose other end a thread of
// its own drains onto the terminal through ShownOnTerminal, a character
// cut between two reads kept whole. It ends once every copy of fd() is
// closed; the file table's must be closed before the relay goes.
class TerminalRelay {
 public:
  explicit TerminalRelay(int terminal_fd);
  ~TerminalRelay();
  TerminalRelay(const TerminalRelay&) = delete;
  TerminalRelay& operator=(const TerminalRelay&) = delete;

  // What the output is written to.
  int fd() const {
    return write_end_.is_open() ? write_end_.get() : terminal_fd_;
  }
  // Returns once everything written to fd() so far is on the terminal, so
  // that a message after it comes after it on the screen too.
  void Drain();

 private:
  void Run();
  // Passes what the pipe holds on; false at its end. Holds mutex_.
  bool Pass();

  int terminal_fd_;
  FileHandle read_end_;   // the pipe's, which the thread drains
  FileHandle write_end_;  // the pipe's other end, fd()
  std::mutex mutex_;
  std::string carry_;  // a character cut at the end of the last read
  std::thread thread_;
};

}  // namespace nimbrel::cli
