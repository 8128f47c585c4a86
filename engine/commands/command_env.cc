// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/command_env.h"

#include <exception>
#include <new>

#include "engine/commands/commands.h"
#include "engine/lines/file_error.h"

namespace nimbrel {

// Joins paths and command texts, and reports failures as notices that pair a message id with the
// details of the case. RunGuarded runs the work it is given and maps each kind of exception to one
// notice, abandoning the table's files before the dialog opens. Its result tells the caller
// whether the work ran to its end.
const char* PathSeparator() {
#ifdef _WIN32
  return "\\";
#else
  return "/";
#endif
}

// An empty name still gets the separator: "/a" and "" give "/a/".
std::string FullPath(const std::string& folder, const std::string& name) {
  return folder + PathSeparator() + name;
}

std::string CommandLineText(const std::string& program,
                            const std::string& argument) {
  return program + " " + argument;
}

void StartEditor(CommandEnv& env, const std::string& path) {
  try {
    env.launcher.Launch(env.options.TextEditor, path);
  } catch (const LaunchError& error) {
    env.dialogs.MessageBox(
        {.id = MessageId::kEditorNotStarted,
         .text = CommandLineText(env.options.TextEditor, path),
         .reason = error.what()});
  }
}

void ReportFileError(Dialogs& dialogs, const FileError& error) {
  dialogs.MessageBox(FileErrorNotice(error));
}

bool RunGuarded(Dialogs& dialogs, FileTable& files, const std::string& path,
                const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const FileError& error) {
    // Abandoning comes before the box because MessageBox returns only once the user has answered,
    // and the files would stay open until then.
    files.AbandonAll();
    ReportFileError(dialogs, error);
  } catch (const FileChangedError& error) {
    files.AbandonAll();
    dialogs.MessageBox({.id = MessageId::kFileChanged, .file = error.path()});
  } catch (const std::bad_alloc&) {
    files.AbandonAll();
    ReportFileError(dialogs, OutOfMemoryError(path));
  } catch (const std::exception& error) {
    files.AbandonAll();
    dialogs.MessageBox(
        {.id = MessageId::kSomethingWrong, .reason = error.what()});
  }
  // Reached only after one of the handlers above; an exception not derived from std::exception
  // leaves the function instead.
  return false;
}

}  // namespace nimbrel
