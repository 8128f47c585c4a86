// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/grab.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/tagline_tools.h"
#include "engine/collection/duplicates.h"
#include "engine/collection/mail_message.h"
#include "engine/collection/mail_tagline.h"
#include "engine/commands/command_env.h"
#include "engine/lines/line_files.h"

namespace nimbrel::cli {

namespace {

// How messages name the message.
constexpr char kMessage[] = "standard input";

// The taglines in the order found, each once (as add compares them), so a
// message that repeats one is not reported as holding one twice.
std::vector<std::string> Distinct(std::vector<std::string> taglines) {
  std::vector<std::string> distinct;
  std::vector<std::string> keys;
  std::string key;
  for (std::string& tagline : taglines) {
    TaglineKey(tagline, key);
    bool seen = false;
    for (const std::string& known : keys) seen = seen || known == key;
    if (seen) continue;
    keys.push_back(key);
    distinct.push_back(std::move(tagline));
  }
  return distinct;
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
  files.BindStream(std::string(kStandardInput), STDIN_FILENO);
  dialogs.SetInput(std::string(kStandardInput), kMessage);
  const bool read =
      RunGuarded(dialogs, files, std::string(kStandardInput), [&] {
        files.OpenInput(std::string(kStandardInput), 1);
        while (!files.AtEnd(1)) message.append(files.ReadBlock(1).bytes);
        files.CloseAll();
      });
  if (!read) return kExitFailure;

  const std::optional<std::string> text = MailPlainText(message);
  if (!text) {
    dialogs.Fail(kMessage,
                 "the message has no plain text (only HTML or attachments); "
                 "nothing added");
    return kExitFailure;
  }
  Invocation add = invocation;
  add.command = Invocation::Command::kAdd;
  add.texts = Distinct(MailTaglines(*text, invocation.all));
  if (add.texts.empty()) {
    dialogs.Fail(kMessage, "no tagline in the message; nothing added");
    return kExitFailure;
  }
  const int status = RunAdd(add, dialogs);
  if (status != kExitSuccess) return status;
  std::string out;
  for (const std::string& tagline : add.texts) out += tagline + "\n";
  if (!WriteShown(STDOUT_FILENO, out)) {
    dialogs.Fail("standard output", ::strerror(errno));
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace nimbrel::cli
