// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/add.h"
#include "cli/console.h"
#include "cli/convert.h"
#include "cli/default_files.h"
#include "cli/dups.h"
#include "cli/find.h"
#include "cli/grab.h"
#include "cli/random.h"
#include "cli/sort.h"
#include "engine/messages/message_table.h"

#ifndef NIMBREL_VERSION
// A build that defines this itself must give a quoted string, because VersionText joins it to the
// literals beside it.
#define NIMBREL_VERSION "unknown"
#endif

namespace nimbrel::cli {

using Command = Invocation::Command;

std::string VersionText() {
  return std::string(kProgramName) +
         " " NIMBREL_VERSION
         "\n"
         "License GPL-3.0-or-later: GNU GPL version 3 or later "
         "<https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute "
         "it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The result of the write is ignored: even if standard error is closed, the caller still gets
// status 2 to return.
int UsageError(const std::string& error) {
  WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + error + "\n" +
                              PhraseText(PhraseId::kTryHelp, {kProgramName}) +
                              "\n");
  return kExitUsage;
}

namespace {

// --help or --version on standard output.
int PrintText(Command command) {
  // Any command but kHelp gives the version text, so RunCli calls this for kHelp and kVersion
  // alone.
  const std::string text =
      command == Command::kHelp ? UsageText() : VersionText();
  if (WriteAll(STDOUT_FILENO, text)) return kExitSuccess;
  // As coreutils: the write error said, and the status of trouble.
  ConsoleDialogs dialogs(nullptr, ConsoleDialogs::Questions::kAnswerNo);
  dialogs.MessageBox({.id = MessageId::kFileReason,
                      .file = PhraseText(PhraseId::kStandardOutput),
                      .reason = ::strerror(errno)});
  return kExitTrouble;
}

// The command, run with the console's status bar and dialogs.
int RunCommand(const Invocation& invocation) {
  // Declared before the dialogs, which keep a pointer to it: it is destroyed after them, and its
  // destructor wipes a bar still on the screen.
  ConsoleStatus status(STDERR_FILENO,
                       BarBelongsOn(STDERR_FILENO, STDOUT_FILENO));
  // The order matters: -y wins even at a terminal. Without it, piped input such as `... |
  // nimbrel-cli sort` gets No to each question, and the dialogs then count as failed.
  ConsoleDialogs::Questions questions =
      invocation.yes              ? ConsoleDialogs::Questions::kAnswerYes
      : isatty(STDIN_FILENO) == 1 ? ConsoleDialogs::Questions::kAskTerminal
                                  : ConsoleDialogs::Questions::kAnswerNo;
  ConsoleDialogs dialogs(&status, questions);
  switch (invocation.command) {
    case Command::kSort:
      return RunSort(invocation, status, dialogs);
    case Command::kFind:
      return RunFind(invocation, status, dialogs);
    // From here on the commands get no status of their own; their messages still clear it through
    // the dialogs.
    case Command::kRandom:
      return RunRandom(invocation, dialogs);
    case Command::kDups:
      return RunDups(invocation, dialogs);
    case Command::kAdd:
      return RunAdd(invocation, dialogs);
    case Command::kGrab:
      return RunGrab(invocation, dialogs);
    case Command::kConvert:
      return RunConvert(invocation, dialogs);
    // RunCli answers these two before it gets here. They are listed, with no default, so that a
    // compiler can warn when a new Command has no case.
    case Command::kHelp:
    case Command::kVersion:
      break;
  }
  return kExitUsage;
}

}  // namespace

int RunCli(std::vector<std::string> args) {
  Invocation invocation;
  std::string error;
  const bool parsed =
      ParseArguments(args, invocation, error, StandardInputWaiting());
  // The invocation holds what is needed of them: ten thousand FILEs'
  // names are not kept twice.
  std::vector<std::string>().swap(args);
  // The tagline of the day is no rotation's next one.
  if (parsed && invocation.daily && invocation.no_repeat) {
    error = PhraseText(PhraseId::kDailyWithNoRepeat);
  }
  // Tested after the daily check and writes to the same string, so when both pairs conflict only
  // this message is shown.
  if (parsed && invocation.short_only && invocation.long_only) {
    error = PhraseText(PhraseId::kShortWithLong);
  }
  // A conflict found above leaves `parsed` true, so the error text has to be tested too.
  if (!parsed || !error.empty()) return UsageError(error);
  if (invocation.command == Command::kHelp ||
      invocation.command == Command::kVersion) {
    return PrintText(invocation.command);
  }
  // The call is made only when the flag is set, and a false result ends the run with status 2
  // before any command starts.
  if (invocation.default_collection && !UseDefaultCollection(invocation)) {
    return kExitUsage;
  }
  return RunCommand(invocation);
}

}  // namespace nimbrel::cli
