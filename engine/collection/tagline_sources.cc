// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/tagline_sources.h"

#include <string.h>

#include <cstdint>
#include <set>
#include <tuple>
#include <utility>

#include "engine/collection/fortune.h"
#include "engine/commands/command_support.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_identity.h"
#include "engine/system/file_kind.h"
#include "engine/system/file_open.h"

namespace nimbrel {

// Turns the inputs a user names into the sources to read, opens FIFOs, and reports a failed write
// to standard output. ListSources carries on past a missing input or a folder that fails, so one
// call reports them all and its result tells whether any was met.
bool IsFifo(const std::string& path) { return KindAt(path) == FileKind::kFifo; }

FileHandle OpenFifo(const std::string& path) {
  if (!IsFifo(path)) return FileHandle();
  FileHandle fifo = OpenPath(path, OpenFor::kReading);
  if (!fifo.is_open()) ThrowFileError(errno, path);
  return fifo;
}

bool ListSources(const std::vector<std::string>& files, bool fortune,
                 CollectionEnv& env, std::vector<Source>& sources,
                 OffensiveSet offensive) {
  bool all_there = true;
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> databases;
  // As fortune takes its files: a strfile index is read only through its
  // database, and a database met again (NAME.u8, a link to NAME) counts
  // once.
  auto add = [&](const std::string& shown, const std::string& path) {
    // Without fortune this check is skipped, so a file named twice is listed twice.
    FileIdentity identity;
    if (fortune && path != kStandardInput) {
      if (IsFortuneIndex(path)) return;
      // A path whose identity can't be had is still listed, just not checked for repeats.
      if (IdentityAt(path, &identity) &&
          !databases
               .insert({identity.volume, identity.id_high, identity.id_low})
               .second) {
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
        // Both "db" and "db/" give "db/off".
        const std::string off = (file.ends_with('/') ? file : file + "/") +
                                std::string(kOffensiveFolder);
        // A folder without this subfolder adds nothing here and is not reported, even under kOnly.
        if (offensive != OffensiveSet::kLeftOut && IsFolder(off)) {
          for (const std::string& path : FortuneFiles(off)) add(path, path);
        }
      } catch (const FileError& error) {
        // Databases added before the failure stay in the list, and the next input is still looked
        // at.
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
  // The error number is passed in because errno may have changed by the time this runs.
  dialogs.MessageBox({.id = MessageId::kFileReason,
                      .file = PhraseText(PhraseId::kStandardOutput),
                      .reason = ::strerror(error)});
}

}  // namespace nimbrel
