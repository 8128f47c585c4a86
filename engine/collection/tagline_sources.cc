// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/tagline_sources.h"

#include <string.h>

#include <set>
#include <utility>

#include "engine/collection/fortune.h"
#include "engine/commands/command_support.h"
#include "engine/messages/message_table.h"

namespace nimbrel {

bool IsFifo(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

FileHandle OpenFifo(const std::string& path) {
  if (!IsFifo(path)) return FileHandle();
  FileHandle fifo(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fifo.is_open()) ThrowFileError(errno, path);
  return fifo;
}

bool ListSources(const std::vector<std::string>& files, bool fortune,
                 CollectionEnv& env, std::vector<Source>& sources,
                 OffensiveSet offensive) {
  bool all_there = true;
  std::set<std::pair<dev_t, ino_t>> databases;
  // As fortune takes its files: a strfile index is read only through its
  // database, and a database met again (NAME.u8, a link to NAME) counts
  // once.
  auto add = [&](const std::string& shown, const std::string& path) {
    struct stat info;
    if (fortune && path != kStandardInput) {
      if (IsFortuneIndex(path)) return;
      if (::stat(path.c_str(), &info) == 0 &&
          !databases.insert({info.st_dev, info.st_ino}).second) {
        return;
      }
    }
    sources.push_back({shown, path});
  };
  for (const std::string& file : files) {
    if (file == kStandardInput || FileExists(file) || IsFifo(file)) {
      add(file, file);
      continue;
    }
    if (fortune && IsFolder(file)) {
      try {
        if (offensive != OffensiveSet::kOnly) {
          for (const std::string& path : FortuneFiles(file)) add(path, path);
        }
        const std::string off = (file.ends_with('/') ? file : file + "/") +
                                std::string(kOffensiveFolder);
        if (offensive != OffensiveSet::kLeftOut && IsFolder(off)) {
          for (const std::string& path : FortuneFiles(off)) add(path, path);
        }
      } catch (const FileError& error) {
        ReportFileError(env.dialogs, error);
        all_there = false;
      }
      continue;
    }
    env.front.NameInput(file, file);
    env.dialogs.MessageBox({MessageId::kInputMissing});
    all_there = false;
  }
  return all_there;
}

// Fails the run over a write to standard output that failed with `error`.
void OutputFailed(Dialogs& dialogs, int error) {
  dialogs.MessageBox({.id = MessageId::kFileReason,
                      .file = PhraseText(PhraseId::kStandardOutput),
                      .reason = ::strerror(error)});
}

}  // namespace nimbrel
