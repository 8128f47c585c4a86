// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "engine/commands/command_env.h"
#include "engine/commands/commands.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/text/text_finder.h"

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

}  // namespace nimbrel
