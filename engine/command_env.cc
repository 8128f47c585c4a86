// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/command_env.h"

#include <exception>
#include <new>

#include "engine/commands.h"
#include "engine/file_error.h"

namespace nimbrel {

// Builds paths and command texts by plain concatenation and turns exceptions into warning boxes.
// RunGuarded wraps a piece of work: when it throws, the table's files are abandoned first, then a
// box is shown, through ReportFileError for file and memory errors. StartEditor handles
// LaunchError alone, so other exceptions go on to its caller.
const char* PathSeparator() {
#ifdef _WIN32
  return "\\";
#else
  return "/";
#endif
}

std::string FullPath(const std::string& folder, const std::string& name) {
  return folder + PathSeparator() + name;
}

// For display only: nothing is quoted, so "ed" and "my file" give "ed my file", while Launch takes
// the two as separate arguments.
std::string CommandLineText(const std::string& program,
                            const std::string& argument) {
  return program + " " + argument;
}

void StartEditor(CommandEnv& env, const std::string& path) {
  try {
    env.launcher.Launch(env.options.TextEditor, path);
  } catch (const LaunchError& error) {
    env.dialogs.MessageBox("Could not start the text editor:\n" +
                               CommandLineText(env.options.TextEditor, path) +
                               "\n" + error.what(),
                           kMbWarning, "Text Editor");
  }
}

void ReportFileError(Dialogs& dialogs, const FileError& error) {
  dialogs.MessageBox(DescribeFileError(error), kMbWarning, "File Error");
}

bool RunGuarded(Dialogs& dialogs, FileTable& files, const std::string& path,
                const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const FileError& error) {
    files.AbandonAll();
    ReportFileError(dialogs, error);
  } catch (const FileChangedError& error) {
    files.AbandonAll();
    dialogs.MessageBox(FileChangedText(error.path()), kMbWarning, "Oh, No!");
  } catch (const std::bad_alloc&) {
    files.AbandonAll();
    // std::bad_alloc carries no file name, so this is the one case that uses `path`; the file
    // errors bring their own.
    ReportFileError(dialogs, FileError(7, path, "Out of memory"));
  } catch (const std::exception& error) {
    // This handler must stay last: std::bad_alloc derives from std::exception and would be caught
    // here before reaching its own case.
    files.AbandonAll();
    dialogs.MessageBox(std::string("Something went wrong:\n") + error.what(),
                       kMbWarning, "Error!");
  }
  return false;
}

}  // namespace nimbrel
