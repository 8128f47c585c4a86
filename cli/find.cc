// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/find.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "cli/file_command.h"
#include "engine/commands/commands.h"
#include "engine/commands/parallel_find.h"
#include "engine/lines/replacement.h"
#include "engine/messages/message_table.h"

namespace nimbrel::cli {

namespace {

// Find's own checks in their order over every FILE (and the output, when
// not null), each refusal naming its file as the user spelt it.
bool FindChecks(CommandEnv& env, const Inputs& inputs,
                const std::string* output, ConsoleDialogs& dialogs) {
  std::vector<FindInput> finds;
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    finds.push_back({inputs.paths[i], inputs.pipes[i], inputs.seen[i]});
  }
  return FindChecksPass(env, finds, output, [&](std::size_t k) {
    dialogs.SetInput(inputs.paths[k], inputs.shown[k]);
  });
}

// Several files, none of them a pipe, and no bar to show (each file's
// progress is shown as one file's): their searches run at once.
bool SearchAtOnce(const CommandEnv& env, const Inputs& inputs) {
  if (inputs.paths.size() < 2 || env.status.Draws() || env.options.ActivateNP) {
    return false;
  }
  return std::none_of(inputs.pipes.begin(), inputs.pipes.end(),
                      [](bool pipe) { return pipe; });
}

// The files searched at once, their lines written in the files' order in
// the first file's line end, and each file that fails reported when its
// turn comes, the others still written, as the search of one file after
// the other does. Returns the lines found.
std::int64_t FindAtOnce(CommandEnv& env, const Inputs& inputs,
                        const std::string& out, ConsoleDialogs& dialogs) {
  const std::string text(env.context.FindText());
  std::optional<LineEnd> line_end;
  std::int64_t found = 0;
  RunGuarded(env.dialogs, env.files, out, [&] {
    found = FindInFilesAtOnce(
        env.files, out, text, inputs.paths, FindThreads(inputs.paths.size()),
        [&](std::size_t i, std::exception_ptr error) {
          dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
          // Reported without closing the output, which goes on.
          FileTable none;
          RunGuarded(env.dialogs, none, inputs.paths[i],
                     [&] { std::rethrow_exception(error); });
          return true;
        },
        &line_end);
  });
  return found;
}

// find TEXT FILE... to standard output: the find text's check, then each
// file's lines in turn through FindInFile (or all at once), all in the
// first file's line end. As grep takes its FILEs, each that cannot be read
// is named and the others are still searched. Returns the lines found.
std::int64_t FindInFiles(CommandEnv& env, const Inputs& inputs,
                         const std::string& out, ConsoleDialogs& dialogs) {
  if (env.context.FindText().empty()) {
    dialogs.MessageBox({MessageId::kNoFindText});
    return 0;
  }
  std::vector<bool> is_there(inputs.paths.size());
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    is_there[i] = InputThere(inputs, i, dialogs);
  }
  // Copied only when some are missing: ten thousand FILEs are a megabyte.
  const bool all_there =
      std::find(is_there.begin(), is_there.end(), false) == is_there.end();
  Inputs found_there;
  for (std::size_t i = 0; !all_there && i < inputs.paths.size(); ++i) {
    if (!is_there[i]) continue;
    found_there.paths.push_back(inputs.paths[i]);
    found_there.shown.push_back(inputs.shown[i]);
    found_there.pipes.push_back(inputs.pipes[i]);
    found_there.seen.push_back(inputs.seen[i]);
  }
  const Inputs& there = all_there ? inputs : found_there;
  if (SearchAtOnce(env, there)) return FindAtOnce(env, there, out, dialogs);
  std::optional<LineEnd> line_end;
  std::int64_t found = 0;
  for (std::size_t i = 0; i < there.paths.size(); ++i) {
    dialogs.SetInput(there.paths[i], there.shown[i]);
    RunGuarded(env.dialogs, env.files, there.paths[i], [&] {
      found += FindInFile(env, there.paths[i], out, &line_end);
    });
  }
  return found;
}

// find TEXT FILE... -o PATH from standard input or several files: the
// checks of the Find command (the text, every file, the output not one of
// them, the question before an existing output is replaced), then every
// file's lines into one replacement of PATH, in the first file's line end,
// which takes PATH's place once all are found. Returns the lines found.
std::int64_t FindIntoFile(CommandEnv& env, const Inputs& inputs,
                          const std::string& output, ConsoleDialogs& dialogs) {
  if (!FindChecks(env, inputs, &output, dialogs) ||
      !ConfirmFindOutput(env, output)) {
    return 0;
  }
  // The editor is started once, on the whole result.
  const bool edit = std::exchange(env.options.ActivateNP, false);
  std::int64_t found = 0;
  const bool written = RunGuarded(dialogs, env.files, output, [&] {
    Replacement replacement(output);
    const std::string found_lines = "(found lines)";
    env.files.BindStream(found_lines, replacement.fd());
    std::optional<LineEnd> line_end;
    for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
      dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
      found += FindInFile(env, inputs.paths[i], found_lines, &line_end);
    }
    replacement.Commit();
  });
  env.options.ActivateNP = edit;
  if (written && edit) StartEditor(env, output);
  return written ? found : 0;
}

std::int64_t RunFindInto(FileRun& run) {
  const Invocation& invocation = run.invocation;
  if (invocation.output) {
    run.dialogs.SetOutput(*invocation.output, *invocation.output);
    // Written only when every FILE was read.
    if (run.open_failed) return 0;
    return FindIntoFile(run.env, run.inputs, *invocation.output, run.dialogs);
  }
  run.dialogs.SetOutput(std::string(kStandardOutput),
                        PhraseText(PhraseId::kStandardOutput));
  return FindInFiles(run.env, run.inputs, std::string(kStandardOutput),
                     run.dialogs);
}

}  // namespace

int RunFind(const Invocation& invocation, ConsoleStatus& status,
            ConsoleDialogs& dialogs) {
  FileCommand find;
  find.output_grows = true;
  find.handler = [](CommandEnv& env) { mnuFind_Click(env); };
  find.run = RunFindInto;
  // As grep: 2 when a FILE failed, else whether a line was found.
  find.exit_status = [&dialogs](bool open_failed, std::int64_t found) {
    if (open_failed || dialogs.failed()) return kExitTrouble;
    return found > 0 ? kExitSuccess : kExitFailure;
  };
  return RunFileCommand(invocation, status, dialogs, find);
}

}  // namespace nimbrel::cli
