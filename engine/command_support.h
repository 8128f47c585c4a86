#pragma once

#include <new>
#include <string>

#include "engine/command_env.h"
#include "engine/commands.h"
#include "engine/file_error.h"
#include "engine/line_files.h"
#include "engine/text.h"

namespace nimbrel {

// True when `out` names the file `in`: the same text, or the same file
// reached another way (./name, a link), so that writing `out` would destroy
// `in` before it has been read.
inline bool NamesSameFile(const std::string& in, const std::string& out) {
  return CompareBinary(in, out) == 0 || SameFile(in, out);
}

// Closes every file of the table when the scope is left, reporting nothing;
// after a normal CloseAll it has nothing left to do. A replacement that was
// not closed normally is thrown away, so the file it replaces stays intact.
class FilesAbandoned {
 public:
  explicit FilesAbandoned(FileTable& files) : files_(files) {}
  ~FilesAbandoned() { files_.AbandonAll(); }
  FilesAbandoned(const FilesAbandoned&) = delete;
  FilesAbandoned& operator=(const FilesAbandoned&) = delete;

 private:
  FileTable& files_;
};

// Runs a command's work and shows a failure as a warning box instead of
// letting it end the program: a file service's error with its file, reason
// and number; a file that changed while it was read; running out of memory
// (a line too long to hold) as error 7. Returns false after a failure, when
// the command must stop: every file is closed by then, and the guards inside
// the work have hidden the status window and enabled Mainbox.
template <typename Work>
bool RunReported(CommandEnv& env, const std::string& path, Work work) {
  try {
    work();
    return true;
  } catch (const FileError& error) {
    env.files.AbandonAll();
    ReportFileError(env.dialogs, error);
  } catch (const FileChangedError& error) {
    env.files.AbandonAll();
    env.dialogs.MessageBox(FileChangedText(error.path()), kMbWarning,
                           "Oh, No!");
  } catch (const std::bad_alloc&) {
    env.files.AbandonAll();
    ReportFileError(env.dialogs, FileError(7, path, "Out of memory"));
  }
  return false;
}

}  // namespace nimbrel
