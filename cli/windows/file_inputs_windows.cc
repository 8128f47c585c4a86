// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input's spool on Windows: a file of a name of its own in the
// user's temporary folder, removed once it is closed.
#include <errno.h>

#include <string>

#include "cli/file_inputs.h"
#include "engine/system/entropy.h"
#include "engine/system/file_open.h"

namespace nimbrel::cli {

FileHandle SpooledInput::OpenSpool(std::string* path) {
  std::string folder;
  // The folder the system's temporaries go to, as the engine finds it.
  FileHandle probe = OpenAnonymousFile(folder);
  if (!probe.is_open()) return probe;
  probe.Reset();
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[8];
    if (!FillFromEntropy(random, sizeof random)) break;
    std::string name = folder + "/nimbrel-standard-input-";
    for (unsigned char byte : random) {
      name += "0123456789abcdef"[byte >> 4];
      name += "0123456789abcdef"[byte & 15];
    }
    FileHandle file = OpenPath(name, OpenFor::kCreatingNew);
    if (file.is_open()) {
      *path = name;
      return file;
    }
    if (errno != EEXIST) return file;
  }
  return FileHandle();
}

void SpooledInput::ForgetSpool(const std::string& path) {
  if (!path.empty()) RemoveFile(path);
}

}  // namespace nimbrel::cli
