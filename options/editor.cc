// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/editor.h"

#include <string>
#include <string_view>

#include "engine/lines/file_error.h"

namespace nimbrel {

namespace {

// Lets the user name a text editor and opens the selected file in the one that is set. A typed
// name other than the default is first opened as a file, and only a name that passes reaches the
// options, so a failed test leaves the old editor in place.
constexpr int kProbeFile = 1;

}  // namespace

bool ReportBadEditor(Dialogs& dialogs, const FileError& error) {
  if (error.number() == kBadFileName) {
    dialogs.MessageBox({MessageId::kNotAFileName});
    return true;
  }
  if (error.number() == kFileNotFound) {
    dialogs.MessageBox({MessageId::kEditorMissing});
    return true;
  }
  return false;
}

void OpenInEditor(CommandEnv& env, const std::string& path) {
  StartEditor(env, path);
}

void mnuDefEditor_Click(CommandEnv& env, ProgramEnd& end) {
  std::string answer =
      env.dialogs.InputBox(MessageId::kEditorPrompt, env.options.TextEditor);
  // An empty answer changes nothing, so the editor cannot be cleared this way.
  if (answer.empty()) return;
  // The default is taken on trust: it is looked up when it is started.
  if (IsDefaultEditor(answer)) {
    env.options.TextEditor = answer;
    return;
  }
  try {
    env.files.OpenProbe(answer, kProbeFile);
    env.files.CloseAll();
  } catch (const FileError& error) {
    env.files.AbandonAll();
    // An error that gets no message of its own shows a general one and ends the program.
    if (!ReportBadEditor(env.dialogs, error)) {
      env.dialogs.MessageBox({MessageId::kMelting});
      end.EndProgram();
    }
    return;
  }
  env.options.TextEditor = answer;
}

void mnuOpen_Click(CommandEnv& env) {
  const std::string path =
      FullPath(env.context.DirListPath(), env.context.FileName());
  if (env.context.FileListCount() == 0) {
    env.dialogs.MessageBox({MessageId::kNoFileSelected});
    return;
  }
  OpenInEditor(env, path);
}

}  // namespace nimbrel
