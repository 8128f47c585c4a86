// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picker_memory.h"

#include <errno.h>

#include <algorithm>

#include "engine/collection/rotation_store.h"
#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/lines/replacement.h"
#include "engine/system/file_io.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

std::string PickerMemoryPath() {
  const std::string folder = RotationFolder();
  return folder.empty() ? folder : folder + "/picker";
}

std::vector<std::string> RememberedFiles() {
  std::vector<std::string> files;
  const std::string path = PickerMemoryPath();
  if (path.empty() || !FileExists(path)) return files;
  FileTable table;
  try {
    table.OpenInput(path, 1);
    while (!table.AtEnd(1)) {
      const std::string_view line = table.ReadLine(1);
      if (!line.empty()) files.emplace_back(line);
    }
    table.CloseAll();
  } catch (const FileError&) {
    // A list that cannot be read is no list: the user names the files.
    table.AbandonAll();
    files.clear();
  }
  return files;
}

void RememberFiles(const std::vector<std::string>& files, Dialogs& dialogs) {
  const std::string path = PickerMemoryPath();
  if (path.empty()) return;
  FileTable table;
  RunGuarded(dialogs, table, path, [&] {
    // Holds the state folder (made when missing) locked meanwhile, as the
    // rotations' writers do.
    const RotationStore folder(RotationFolder());
    std::string list;
    for (const std::string& file : files) {
      // One name a line: a name holding a line end would come back as
      // the names of other files.
      if (std::any_of(file.begin(), file.end(), IsLineEndByte)) continue;
      list += file;
      list += LineEndText(kSystemLineEnd);
    }
    // A state file as the rotations' are: a link (or anything else but a
    // file) at its name is replaced, never written through.
    Replacement replacement(path, LinkAtPath::kReplace);
    if (!WriteAll(replacement.fd(), list)) ThrowFileError(errno, path);
    replacement.Commit();
  });
}

}  // namespace nimbrel
