// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert.h"

#include <unistd.h>

#include "cli/cli.h"
#include "cli/collection_front.h"
#include "engine/collection/convert_command.h"
#include "engine/lines/line_files.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_io.h"

namespace nimbrel::cli {

int RunConvert(const Invocation& invocation, ConsoleDialogs& dialogs) {
  // A database is two files, the text and its index: no stream holds them.
  if (!invocation.output) {
    return UsageError(PhraseText(PhraseId::kConvertNeedsOutput));
  }
  ConvertRequest request;
  request.file = invocation.files.front();
  request.output = *invocation.output;
  request.from_fortune = invocation.fortune;
  request.yes = invocation.yes;
  // An overwrite's question names the file it would take: the index,
  // when only that stands at the output's name.
  std::string asked = request.output;
  if (!FileExists(asked) && FileExists(asked + ".dat")) {
    asked += ".dat";
  }
  dialogs.SetOutput(asked, asked);
  ConsoleCollection front(dialogs);
  CollectionEnv env{dialogs, front};
  return ExitStatusOf(ConvertTaglines(request, env));
}

}  // namespace nimbrel::cli
