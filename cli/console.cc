// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/console.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/cli.h"
#include "cli/terminal.h"
#include "engine/commands/command_env.h"
#include "engine/lines/line_files.h"
#include "engine/lines/replacement.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_handle.h"
#include "engine/text/utf8.h"

namespace nimbrel::cli {

namespace fs = std::filesystem;

namespace {

// What every message line begins with: "nimbrel-cli: ".
std::string ProgramPrefix() { return std::string(kProgramName) + ": "; }

// Reads one line (without its LF) from `fd`; false at the end of input
// before any byte.
bool ReadAnswer(int fd, std::string& line) {
  line.clear();
  char c = 0;
  for (;;) {
    if (ReadSome(fd, &c, 1) <= 0) return !line.empty();
    if (c == '\n') return true;
    line.push_back(c);
  }
}

// The messages that say a FILE operand is missing, which the console
// words more exactly when something other than a file is there.
bool SaysInputMissing(MessageId id) {
  return id == MessageId::kInputMissing || id == MessageId::kFindInputMissing;
}

bool IsYes(std::string answer) {
  std::erase_if(answer,
                [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
  std::transform(answer.begin(), answer.end(), answer.begin(), [](char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return answer == "y" || answer == "yes";
}

}  // namespace

namespace {

// A control byte as an escape: \n and its kind, else three octal digits.
void AppendEscape(std::string& out, unsigned char byte) {
  static constexpr std::string_view kLetters = "abtnvfr";
  if (byte >= '\a' && byte <= '\r') {
    out += '\\';
    out += kLetters[byte - '\a'];
    return;
  }
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// Calls `visit(bytes, control)` for each character of `text` in turn: a
// UTF-8 character, or one byte where none is valid; `control` for C0, DEL
// and C1 (U+0080 to U+009F, or a stray byte of that range).
template <typename Visit>
void VisitCharacters(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    bool control = byte < 0x20 || byte == 0x7f;
    if (byte >= 0x80) {
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      length = Utf8SequenceLength(p + at, p + text.size());
      // U+0080 to U+009F are C2 80 to C2 9F.
      control = length == 0 ? byte <= 0x9f : byte == 0xc2 && p[at + 1] <= 0x9f;
      if (length == 0) length = 1;
    }
    visit(text.substr(at, length), control);
    at += length;
  }
}

}  // namespace

std::string ShownOnTerminal(std::string_view bytes, LineEnds line_ends) {
  std::string out;
  out.reserve(bytes.size());
  const bool kept = line_ends == LineEnds::kKept;
  VisitCharacters(bytes, [&](std::string_view character, bool control) {
    // Tab is text, and CR and LF end the lines: no tagline holds them.
    if (!control || character == "\t" ||
        (kept && (character == "\r" || character == "\n"))) {
      out += character;
      return;
    }
    for (char c : character) AppendEscape(out, static_cast<unsigned char>(c));
  });
  return out;
}

std::string QuotedName(std::string_view name) {
  bool odd = false;
  VisitCharacters(
      name, [&](std::string_view, bool control) { odd = odd || control; });
  if (!odd) return std::string(name);
  // Plain runs in '...' (a quote as '\''), control runs in $'...'.
  enum { kPlain, kDollar } state = kPlain;
  std::string out = "'";
  VisitCharacters(name, [&](std::string_view character, bool control) {
    if (control) {
      if (state == kPlain) out += "'$'";
      state = kDollar;
      for (char c : character) AppendEscape(out, static_cast<unsigned char>(c));
      return;
    }
    if (state == kDollar) out += "''";
    state = kPlain;
    if (character == "'") {
      out += "'\\''";
    } else {
      out += character;
    }
  });
  out += '\'';
  return out;
}

bool WriteShown(int fd, std::string_view bytes) {
  if (!IsTerminal(fd)) return WriteAll(fd, bytes);
  return WriteAll(fd, ShownOnTerminal(bytes));
}

fs::path PathOf(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()),
                                text.size()));
}

std::string TextOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string FolderShownFor(const std::string& file) {
  fs::path parent = PathOf(file).parent_path();
  std::error_code error;
  fs::path folder =
      parent.empty() ? fs::current_path(error) : fs::absolute(parent, error);
  if (error) folder = parent;
  // weakly_canonical resolves "..", "." and links the way the kernel will
  // when the commands open the files.
  fs::path resolved = fs::weakly_canonical(folder, error);
  if (!error) folder = resolved;
  std::string text = TextOf(folder.lexically_normal());
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string FileNameOf(const std::string& file) {
  return TextOf(PathOf(file).filename());
}

std::string DestinationFor(const std::string& folder,
                           const std::string& output) {
  if (output.empty()) return output;
  // The output's folder made absolute and normal as FILE's is, its name as
  // given (a link there is the commands' to follow, not ours).
  const fs::path path = PathOf(output);
  const std::string output_folder = FolderShownFor(output);
  const std::string name = TextOf(path.filename());
  if (output_folder == folder) return name;
  // Both folders are absolute and free of links, so ".." in the relative
  // form climbs exactly as the kernel will.
  fs::path relative =
      (PathOf(output_folder) / PathOf(name)).lexically_relative(PathOf(folder));
  std::string text = TextOf(relative);
  if (name.empty() && !text.ends_with('/')) text += '/';
  return text;
}

ConsoleContext::ConsoleContext(const std::string& file, std::string find_text,
                               const std::string& output)
    : folder_(FolderShownFor(file)),
      file_name_(FileNameOf(file)),
      find_text_(std::move(find_text)),
      destination_(DestinationFor(folder_, output)) {
  // A destination that names FILE under another spelling ("./tags.txt", a
  // link) is FILE itself: spelt as FILE, the commands see the same-file
  // case and never take the input for an "existing output".
  if (!destination_.empty() && destination_ != file_name_ &&
      SameFile(FullPath(folder_, destination_),
               FullPath(folder_, file_name_))) {
    destination_ = file_name_;
  }
}

void ConsoleContext::SetFindText(const std::string& text) {
  find_text_ = text;
  ++generation_;
}

ConsoleStatus::ConsoleStatus(int fd, bool draw) : fd_(fd), draw_(draw) {}

ConsoleStatus::~ConsoleStatus() { Clear(); }

void ConsoleStatus::SetCaption(const std::string& caption) {
  caption_ = caption;
}

void ConsoleStatus::SetMessage(const std::string& message) {
  message_ = message;
  if (shown_) Draw(true);
}

void ConsoleStatus::SetMax(float max) {
  max_ = max;
  if (shown_) Draw(false);
}

void ConsoleStatus::SetValue(float value) {
  value_ = value;
  if (shown_) Draw(false);
}

void ConsoleStatus::Show() {
  if (!draw_) return;
  shown_ = true;
  int columns = TerminalColumns(fd_);
  // Message, space, [bar], space, "100%", and one column spare so that the
  // line never wraps.
  cells_ = std::clamp(columns - static_cast<int>(message_.size()) - 9, 10, 40);
  Draw(true);
}

void ConsoleStatus::Refresh() {
  if (shown_) Draw(false);
}

void ConsoleStatus::Hide() {
  Clear();
  shown_ = false;
}

void ConsoleStatus::Clear() {
  if (!on_screen_) return;
  g_bar_on_screen.store(-1);
  WriteAll(fd_, kWipeLine);
  on_screen_ = false;
  drawn_filled_ = -1;
  drawn_percent_ = -1;
}

void ConsoleStatus::Draw(bool force) {
  // Multiplying before dividing keeps whole values exact (80 of 100 is 80%).
  double value = std::clamp(double{value_}, 0.0, double{max_});
  double max = max_ > 0 ? double{max_} : 1.0;
  int filled = static_cast<int>(value * cells_ / max);
  int percent = static_cast<int>(value * 100 / max);
  if (!force && filled == drawn_filled_ && percent == drawn_percent_) return;
  std::string line = "\r";
  int columns = TerminalColumns(fd_);
  std::size_t room =
      static_cast<std::size_t>(std::max(0, columns - cells_ - 9));
  line += message_.substr(0, room);
  line += " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(cells_ - filled), '-');
  line += "] ";
  std::string number = std::to_string(percent);
  line.append(3 - std::min<std::size_t>(3, number.size()), ' ');
  line += number;
  line += "%\033[K";
  WriteAll(fd_, line);
  on_screen_ = true;
  g_bar_on_screen.store(fd_);
  drawn_filled_ = filled;
  drawn_percent_ = percent;
}

ConsoleDialogs::ConsoleDialogs(ConsoleStatus* status, Questions questions)
    : status_(status), questions_(questions) {}

Answer ConsoleDialogs::MessageBox(const Notice& notice) {
  const MessageForm& form = FormOf(notice.id);
  if (form.buttons == Buttons::kYesNo) return Ask(notice);
  if (form.icon == Icon::kNone) {
    if (notice.id == MessageId::kTagline) {
      // The tagline's bytes exactly as the file holds them, and its line
      // end written apart: a line of any length is never copied.
      if (!WriteShown(STDOUT_FILENO, notice.text) ||
          !WriteAll(STDOUT_FILENO, line_end_)) {
        write_failed_ = true;
        std::error_code reason(errno, std::generic_category());
        Say(PhraseText(PhraseId::kStandardOutput) + ": " + reason.message());
      }
    }
    // Completion messages stay silent: success says nothing.
    return Answer::kOk;
  }
  if (form.fails && worst_icon_ != Icon::kWarning) worst_icon_ = form.icon;
  Say(OneLine(notice));
  return Answer::kOk;
}

std::string ConsoleDialogs::InputBox(MessageId, const std::string&) {
  return {};
}

void ConsoleDialogs::SetInput(const std::string& full_path,
                              const std::string& shown) {
  input_ = {full_path, shown};
}

void ConsoleDialogs::SetOutput(const std::string& full_path,
                               const std::string& shown) {
  output_ = {full_path, shown};
}

std::string ConsoleDialogs::Shown(const std::string& full_path) const {
  if (!input_.full_path.empty() && full_path == input_.full_path) {
    return QuotedName(input_.shown);
  }
  if (!output_.full_path.empty() && full_path == output_.full_path) {
    return QuotedName(output_.shown);
  }
  return QuotedName(full_path);
}

std::string ConsoleDialogs::FileNamed(const Notice& notice) const {
  const About about = FormOf(notice.id).about;
  if (about == About::kFile && !notice.file.empty()) return Shown(notice.file);
  // The settings file's editor line names every message while it is read.
  if (!topic_.empty()) return topic_;
  switch (about) {
    case About::kInput:
    case About::kFile:  // a file error without a path: the input's
      return QuotedName(input_.shown);
    case About::kOutput:
      return QuotedName(output_.shown);
    case About::kNothing:
      break;
  }
  return {};
}

std::string ConsoleDialogs::OneLine(const Notice& notice) const {
  const std::string file = FileNamed(notice);
  if (SaysInputMissing(notice.id) && topic_.empty()) {
    // The system's own reason, as every Unix tool gives it.
    std::string reason = NotAFileReason(input_.shown);
    if (reason.empty()) reason = ::strerror(ENOENT);
    return file + ": " + reason;
  }
  // The system's reason alone: the window's error numbers mean nothing
  // here.
  Notice plain = notice;
  plain.number = 0;
  const std::string line = OneLineText(plain);
  return file.empty() ? line : file + ": " + line;
}

void ConsoleDialogs::Fail(const std::string& file, const std::string& text) {
  worst_icon_ = Icon::kWarning;
  Say(file.empty() ? text : QuotedName(file) + ": " + text);
}

void ConsoleDialogs::Warn(const std::string& file, const std::string& text) {
  Say(file.empty() ? text : QuotedName(file) + ": " + text);
}

void ConsoleDialogs::Say(const std::string& text) {
  if (status_ != nullptr) status_->Clear();
  if (before_message_) before_message_();
  std::string line = ProgramPrefix();
  // A TEXT or a reason quoted in the message shows its controls as escapes
  // on a terminal too.
  line += IsTerminal(STDERR_FILENO) ? ShownOnTerminal(text) : text;
  line += '\n';
  WriteAll(STDERR_FILENO, line);
}

Answer ConsoleDialogs::Ask(const Notice& notice) {
  if (questions_ == Questions::kAnswerYes) return Answer::kYes;
  if (questions_ == Questions::kAnswerNo) {
    refused_ = true;
    Say(PhraseText(PhraseId::kNoTerminalToAsk, {OneLine(notice)}));
    return Answer::kNo;
  }
  if (status_ != nullptr) status_->Clear();
  if (before_message_) before_message_();
  const FileHandle tty = OpenTerminal();
  int in = tty.is_open() ? tty.get() : STDIN_FILENO;
  int out = tty.is_open() ? tty.get() : STDERR_FILENO;
  std::string question = ProgramPrefix();
  question += OneLine(notice);
  question += " [y/N] ";
  WriteAll(out, question);
  std::string answer;
  bool answered = ReadAnswer(in, answer);
  if (!answered) WriteAll(out, "\n");
  if (answered && IsYes(answer)) return Answer::kYes;
  refused_ = true;
  return Answer::kNo;
}

void NoLauncher::Launch(const std::string&, const std::string&) {
  throw LaunchError(PhraseText(PhraseId::kEditorNeedsEdit));
}

}  // namespace nimbrel::cli
