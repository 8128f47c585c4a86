// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/default_files.h"

#include <string>

#include "cli/cli.h"
#include "engine/collection/default_collection.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_io.h"
#include "engine/system/file_open.h"

namespace nimbrel::cli {

namespace {

// Makes the folder and those above it that are missing (mode 0700); one
// that cannot be made is left to the command, whose open then says why.
void MakeCollectionFolder(const std::string& folder) {
  for (std::size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    MakeFolder(folder.substr(0, at));
  }
}

}  // namespace

bool UseDefaultCollection(Invocation& invocation) {
  using Command = Invocation::Command;
  const std::string folder = CollectionFolder();
  std::string why;
  switch (invocation.command) {
    case Command::kAdd:
    case Command::kGrab:
      if (folder.empty()) {
        why = PhraseText(PhraseId::kNoCollectionFolder);
        break;
      }
      // A fresh account has no folder yet: made as the XDG base
      // directories ask, for the user alone.
      MakeCollectionFolder(folder);
      invocation.files = {CollectionTaglinesFile(folder)};
      return true;
    case Command::kRandom: {
      const DefaultDraw draw =
          DefaultDrawFiles(folder, SystemFortuneFolders(),
                           invocation.fortune || invocation.with_offensive ||
                               invocation.only_offensive);
      invocation.files = draw.files;
      invocation.fortune = invocation.fortune || draw.fortune;
      if (!draw.files.empty()) return true;
      why = PhraseText(PhraseId::kNoDefaultFortunes, {folder});
      break;
    }
    default:
      invocation.files = CollectionFiles(folder);
      if (!invocation.files.empty()) return true;
      why = PhraseText(PhraseId::kNoDefaultTaglines, {folder});
      break;
  }
  UsageError(why);
  return false;
}

}  // namespace nimbrel::cli
