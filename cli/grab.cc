// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/grab.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/tagline_tools.h"
#include "engine/collection/duplicates.h"
#include "engine/collection/mail_message.h"
#include "engine/collection/mail_tagline.h"
#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/text/tagline_text.h"

namespace nimbrel::cli {

namespace {

// How messages name the message.
constexpr char kMessage[] = "standard input";

// The message on standard input, whole, held once: a file's size is
// reserved at once, and a pipe's bytes grow the buffer by realloc, which
// moves a large one's pages rather than copying them.
class Message {
 public:
  Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  // Throws FileError when standard input cannot be read, OutOfMemoryError
  // when the message cannot be held.
  void Read() {
    struct stat info;
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size > 0) {
      Reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    constexpr std::size_t kPiece = 1 << 16;
    for (;;) {
      if (capacity_ - size_ < kPiece) {
        Reserve(size_ + std::max(size_, kPiece));
      }
      const ssize_t got =
          ::read(STDIN_FILENO, bytes_.get() + size_, capacity_ - size_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ThrowFileError(errno, std::string(kStandardInput));
      if (got == 0) return;
      size_ += static_cast<std::size_t>(got);
    }
  }

  std::string_view bytes() const { return {bytes_.get(), size_}; }

  void Release() {
    bytes_.reset();
    size_ = capacity_ = 0;
  }

 private:
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };

  void Reserve(std::size_t capacity) {
    char* grown = static_cast<char*>(std::realloc(bytes_.get(), capacity));
    if (grown == nullptr) throw OutOfMemoryError(std::string(kStandardInput));
    (void)bytes_.release();
    bytes_.reset(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char, Free> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The message's taglines, each a string of its own; the text they were
// found in is given up. A message's one tagline is cut out of the text in
// place, so a tagline of any length is held once.
std::vector<std::string> TaglinesOf(std::string text, bool all) {
  const std::vector<std::string_view> views = MailTaglineViews(text, all);
  if (views.size() == 1) {
    const std::size_t from =
        static_cast<std::size_t>(views[0].data() - text.data());
    const std::size_t size = views[0].size();
    text.erase(from + size);
    text.erase(0, from);
    std::vector<std::string> one;
    one.push_back(std::move(text));
    return one;
  }
  std::vector<std::string> taglines;
  taglines.reserve(views.size());
  for (std::string_view view : views) taglines.emplace_back(view);
  return taglines;
}

// The taglines in the order found, each once (as add compares them), so a
// message that repeats one is not reported as holding one twice.
std::vector<std::string> Distinct(std::vector<std::string> taglines) {
  const TaglineKeys keys(taglines);
  std::vector<std::string> distinct;
  for (std::size_t k = 0; k < taglines.size(); ++k) {
    if (keys.FirstLike(k) == k) distinct.push_back(std::move(taglines[k]));
  }
  return distinct;
}

// The taglines that are text; for each other one, which is passed over,
// the notice that says why goes to `refused`.
std::vector<std::string> TextOnly(std::vector<std::string> taglines,
                                  std::vector<Notice>& refused) {
  std::vector<std::string> fit;
  for (std::string& tagline : taglines) {
    if (std::optional<Notice> why = WhyNotText(tagline)) {
      refused.push_back(std::move(*why));
    } else {
      fit.push_back(std::move(tagline));
    }
  }
  return fit;
}

}  // namespace

int RunGrab(const Invocation& invocation, ConsoleDialogs& dialogs) {
  if (invocation.files.front() == kStandardInput) {
    dialogs.Fail("",
                 "grab reads the message from standard input; FILE is "
                 "the tagline file it adds to");
    return kExitFailure;
  }
  Message message;
  FileTable files;
  dialogs.SetInput(std::string(kStandardInput), kMessage);
  const bool read = RunGuarded(dialogs, files, std::string(kStandardInput),
                               [&] { message.Read(); });
  if (!read) return kExitFailure;

  std::optional<std::string> text = MailPlainText(message.bytes());
  message.Release();
  if (!text) {
    dialogs.Fail(kMessage,
                 "the message has no plain text (only HTML or attachments); "
                 "nothing added");
    return kExitFailure;
  }
  std::vector<std::string> found =
      Distinct(TaglinesOf(std::move(*text), invocation.all));
  text.reset();
  if (found.empty()) {
    dialogs.Fail(kMessage, "no tagline in the message; nothing added");
    return kExitFailure;
  }
  // A tagline that is no text (a terminal's escapes, say) is passed over
  // and the others are added; why is said after them, since add fails a
  // run that has warned before it.
  std::vector<Notice> refused;
  Invocation add = invocation;
  add.command = Invocation::Command::kAdd;
  add.texts = TextOnly(std::move(found), refused);
  int status = kExitSuccess;
  if (!add.texts.empty()) status = RunAdd(add, dialogs);
  dialogs.SetInput(std::string(kStandardInput), kMessage);
  for (const Notice& why : refused) dialogs.MessageBox(why);
  if (status != kExitSuccess) return status;
  for (const std::string& tagline : add.texts) {
    if (!WriteAll(STDOUT_FILENO, tagline) || !WriteAll(STDOUT_FILENO, "\n")) {
      dialogs.Fail("", "standard output: cannot write the taglines");
      return kExitFailure;
    }
  }
  return refused.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace nimbrel::cli
