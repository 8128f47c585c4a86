// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/commands/command_support.h"
#include "engine/commands/commands.h"

namespace nimbrel {

void mnuRandom_Click(CommandEnv& env) {
  CommandContext& context = env.context;
  const std::string InFile =
      FullPath(context.DirListPath(), context.FileName());

  if (context.FileListCount() == 0) {
    env.dialogs.MessageBox({MessageId::kNoFileSelected});
    return;
  }
  if (!FileExists(InFile)) {
    env.dialogs.MessageBox({MessageId::kInputMissing});
    return;
  }
  std::string tagline;
  if (!RunGuarded(env.dialogs, env.files, InFile,
                  [&] { tagline = RandomTagline(env, InFile); })) {
    return;
  }
  if (env.options.RandInText) {
    context.SetFindText(tagline);
  } else {
    // Moved into the message: the box's own text is the one other copy.
    env.dialogs.MessageBox(
        {.id = MessageId::kTagline, .text = std::move(tagline)});
  }
}

std::string RandomTagline(CommandEnv& env, const std::string& InFile) {
  FileTable& files = env.files;
  FilesAbandoned abandon_on_failure(files);

  std::string current;
  files.CloseAll();
  files.OpenInput(InFile, 1);
  MainboxDisabled disabled(env.context);

  // Every line counts, empty ones too; `current` is left holding the last.
  // Where the runs of lines begin is noted on the way.
  LineIndex index;
  const std::int64_t count = files.CountLines(1, current, &index);

  files.CloseAll();
  files.OpenInput(InFile, 1);
  env.random.SeedRandom(env.random.SecondsSinceMidnight());
  auto draw = static_cast<std::int64_t>(
      std::floor(env.random.NextRandom() * static_cast<double>(count)));
  // A product that rounds up to the count itself would draw past the end.
  if (draw >= count) draw = count > 0 ? count - 1 : 0;

  // Draw k reads lines 1 to k and keeps line k; draw 0 keeps the last line
  // of the count. The reading starts at the run of lines that holds line k
  // when the file is as it was counted; a file that has changed since is
  // read from its start, and one that has shrunk stops at its end, with
  // the last line read.
  files.SkipLines(1, draw, current, &index);

  files.CloseAll();
  disabled.Release();
  return current;
}

}  // namespace nimbrel
