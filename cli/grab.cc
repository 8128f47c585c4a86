// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/grab.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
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
#include "engine/system/file_io.h"
#include "engine/text/tagline_text.h"

namespace nimbrel::cli {

namespace {

// How messages name the message.
constexpr char kMessage[] = "standard input";

// Pages of memory mapped for as long as this lives.
class Pages {
 public:
  explicit Pages(std::size_t size)
      : size_(size),
        bytes_(static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
    if (bytes_ == MAP_FAILED) throw std::bad_alloc();
  }
  ~Pages() { ::munmap(bytes_, size_); }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  char* bytes() const { return bytes_; }

 private:
  std::size_t size_;
  char* bytes_;
};

// Reads from standard input into `bytes` up to `size` bytes or its end;
// the bytes read. Throws FileError when it cannot be read.
std::size_t ReadUpTo(char* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ReadSome(STDIN_FILENO, bytes + got, size - got);
    if (n < 0) ThrowFileError(errno, std::string(kStandardInput));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The message on standard input, whole, held once: a file is read into
// room of its size; a pipe into pieces of pages, then put together, each
// piece given back once copied, so that no more than one piece is held
// twice. Throws FileError when it cannot be read.
std::string ReadMessage() {
  std::string message;
  struct stat info;
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size > 0) {
    message.resize(static_cast<std::size_t>(info.st_size));
    message.resize(ReadUpTo(message.data(), message.size()));
  }
  constexpr std::size_t kPiece = 4 << 20;
  std::vector<std::unique_ptr<Pages>> pieces;
  std::size_t in_last = kPiece;
  while (in_last == kPiece) {
    pieces.push_back(std::make_unique<Pages>(kPiece));
    in_last = ReadUpTo(pieces.back()->bytes(), kPiece);
  }
  message.reserve(message.size() + (pieces.size() - 1) * kPiece + in_last);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    message.append(pieces[k]->bytes(),
                   k + 1 < pieces.size() ? kPiece : in_last);
    pieces[k].reset();
  }
  return message;
}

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
  std::string message;
  FileTable files;
  dialogs.SetInput(std::string(kStandardInput), kMessage);
  const bool read = RunGuarded(dialogs, files, std::string(kStandardInput),
                               [&] { message = ReadMessage(); });
  if (!read) return kExitFailure;

  std::optional<std::string> text = MailPlainText(message, message);
  std::string().swap(message);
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
    if (!WriteShown(STDOUT_FILENO, tagline) || !WriteAll(STDOUT_FILENO, "\n")) {
      dialogs.Fail("standard output", ::strerror(errno));
      return kExitFailure;
    }
  }
  return refused.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace nimbrel::cli
