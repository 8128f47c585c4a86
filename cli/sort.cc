// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/sort.h"

#include <string>

#include "cli/file_command.h"
#include "engine/commands/commands.h"
#include "engine/messages/message_table.h"

namespace nimbrel::cli {

// Runs a sort from the command line by filling in a FileCommand and handing it to RunFileCommand.
// One callback passes the choices to the window's sort handler, another sorts the first input
// straight to standard output. Both borrow the local choices, so neither may be called after
// RunSort returns.
int RunSort(const Invocation& invocation, ConsoleStatus& status,
            ConsoleDialogs& dialogs) {
  // The window's tagline limit is no limit of a Unix sort.
  const SortChoices choices{.tagline_limit = false,
                            .drop_duplicates = invocation.unique};
  FileCommand sort;
  sort.reads_twice = true;
  sort.handler = [&choices](CommandEnv& env) { mnuSort_Click(env, choices); };
  sort.run = [&choices](FileRun& run) -> std::int64_t {
    run.dialogs.SetOutput(std::string(kStandardOutput),
                          PhraseText(PhraseId::kStandardOutput));
    if (!CheckInputs(run.inputs, run.dialogs)) return 0;
    const std::string& input = run.inputs.paths.front();
    RunGuarded(run.dialogs, run.env.files, input, [&] {
      SortFile(run.env, input, std::string(kStandardOutput), choices);
    });
    return 0;
  };
  // Both arguments are ignored: failure is read from dialogs alone, so run's 0 does not mean
  // success.
  sort.exit_status = [&dialogs](bool, std::int64_t) {
    return dialogs.failed() ? kExitFailure : kExitSuccess;
  };
  return RunFileCommand(invocation, status, dialogs, sort);
}

}  // namespace nimbrel::cli
