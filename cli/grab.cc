// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/grab.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/add.h"
#include "engine/collection/grab_command.h"
#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_io.h"
#include "engine/system/file_view.h"

namespace nimbrel::cli {

namespace {

// Pages of memory for as long as this lives.
class Pages {
 public:
  explicit Pages(std::size_t size)
      : bytes_(static_cast<char*>(
            FileView::AllocateAligned(FileView::PageSize(), RoundedUp(size)))) {
    if (bytes_ == nullptr) throw std::bad_alloc();
  }
  ~Pages() { FileView::FreeAligned(bytes_); }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  char* bytes() const { return bytes_; }

 private:
  static std::size_t RoundedUp(std::size_t size) {
    const std::size_t page = FileView::PageSize();
    return (size + page - 1) / page * page;
  }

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

}  // namespace

int RunGrab(const Invocation& invocation, ConsoleDialogs& dialogs) {
  if (invocation.files.front() == kStandardInput) {
    dialogs.MessageBox({MessageId::kGrabFileIsInput});
    return kExitFailure;
  }
  std::string message;
  FileTable files;
  dialogs.SetInput(std::string(kStandardInput),
                   PhraseText(PhraseId::kStandardInput));
  const bool read = RunGuarded(dialogs, files, std::string(kStandardInput),
                               [&] { message = ReadMessage(); });
  if (!read) return kExitFailure;

  // A tagline that is no text (a terminal's escapes, say) is passed over
  // and the others are added; why is said after them, since add fails a
  // run that has warned before it.
  std::vector<Notice> refused;
  Invocation add = invocation;
  add.command = Invocation::Command::kAdd;
  if (const std::optional<MessageId> none = TaglinesToGrab(
          std::move(message), invocation.all, add.texts, refused)) {
    dialogs.MessageBox({*none});
    return kExitFailure;
  }
  int status = kExitSuccess;
  if (!add.texts.empty()) status = RunAdd(add, dialogs);
  dialogs.SetInput(std::string(kStandardInput),
                   PhraseText(PhraseId::kStandardInput));
  for (const Notice& why : refused) dialogs.MessageBox(why);
  if (status != kExitSuccess) return status;
  for (const std::string& tagline : add.texts) {
    if (!WriteShown(STDOUT_FILENO, tagline) || !WriteAll(STDOUT_FILENO, "\n")) {
      dialogs.MessageBox({.id = MessageId::kFileReason,
                          .file = PhraseText(PhraseId::kStandardOutput),
                          .reason = ::strerror(errno)});
      return kExitFailure;
    }
  }
  return refused.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace nimbrel::cli
