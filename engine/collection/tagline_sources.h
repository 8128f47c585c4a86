// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <errno.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection/collection_env.h"
#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/system/file_handle.h"
#include "engine/text/line_ends.h"

// The FILEs the draw and dups read, listed, opened and read in turn.
namespace nimbrel {

// One input as the user named it and as it is read.
struct Source {
  std::string shown;
  std::string path;
};

bool IsFifo(const std::string& path);

// The FIFO at `path` opened for reading, to be held for as long as it is
// read; none for a path that is no FIFO. Throws FileError when it cannot
// be opened.
FileHandle OpenFifo(const std::string& path);

// Which of a folder's databases are drawn from: its own, or those of its
// off/ folder too (fortune -a), or those alone (fortune -o). fortune keeps
// its offensive databases there, and leaves them out unless asked.
enum class OffensiveSet { kLeftOut, kAlso, kOnly };
inline constexpr std::string_view kOffensiveFolder = "off";

// Checks that every FILE is there (standard input always is; with
// --fortune a folder is too) and lists what is read: a folder of fortune
// databases stands for the databases in it (and in its off/ folder, as
// `offensive` says). False, with every missing one reported, when one is
// not; the others are listed all the same.
bool ListSources(const std::vector<std::string>& files, bool fortune,
                 CollectionEnv& env, std::vector<Source>& sources,
                 OffensiveSet offensive = OffensiveSet::kLeftOut);

// The line end of the first input read, which every output takes.
class FirstLineEnd {
 public:
  // Notes what `files`' input 1 ends its lines with, when it is the first.
  void Note(FileTable& files) {
    if (!known_) text_ = LineEndText(files.InputLineEnd(1));
    known_ = true;
  }
  std::string_view text() const { return text_; }

 private:
  bool known_ = false;
  std::string_view text_ = LineEndText(kSystemLineEnd);
};

// Reads every source in turn with `read` (the file table and the source's
// number), which reads file 1 to its end; false when one fails, which is
// reported, and the others are read all the same.
template <typename Read>
bool ReadSources(const std::vector<Source>& sources, CollectionEnv& env,
                 Read read) {
  FileTable files;
  files.BindStream(std::string(kStandardInput), STDIN_FILENO);
  bool all_read = true;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    env.front.NameInput(sources[k].path, sources[k].shown);
    try {
      // A FIFO (a shell's <(...)) is read as it comes, as cat reads one.
      const FileHandle fifo = OpenFifo(sources[k].path);
      if (fifo.is_open()) files.BindStream(sources[k].path, fifo.get());
      files.OpenInput(sources[k].path, 1);
      read(files, k);
      files.CloseAll();
    } catch (const FileError& error) {
      files.AbandonAll();
      ReportFileError(env.dialogs, error);
      all_read = false;
    } catch (const std::bad_alloc&) {
      files.AbandonAll();
      ReportFileError(env.dialogs, OutOfMemoryError(sources[k].path));
      all_read = false;
    }
  }
  return all_read;
}

// Reports a write of the result to standard output that failed with
// `error`; the run fails.
void OutputFailed(Dialogs& dialogs, int error);

}  // namespace nimbrel
