// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/edit_command.h"

#include <string_view>

#include "engine/collection/add_command.h"
#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/lines/replacement.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

namespace {

// How often a change is made again after another program changed the file
// between the reading and the commit.
constexpr int kChangeAttempts = 16;

// Copies file 1 into the replacement in file 2, the line `at` names
// replaced by `text` (its line end kept) or, without a text, left out with
// its line end. False when no such line is there.
bool CopyChanged(FileTable& files, const TaglineAt& at,
                 const std::optional<std::string>& text) {
  std::size_t seen = 0;
  bool found = false;
  while (!files.AtEnd(1)) {
    const std::string_view bytes = files.ReadBlock(1).bytes;
    // Blocks after the change are copied as they come.
    if (found) {
      files.WriteText(2, bytes);
      continue;
    }
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = NextLineEnd(bytes, start);
      const std::size_t next = AfterLineEnd(bytes, end);
      if (bytes.substr(start, end - start) == at.text &&
          seen++ == at.occurrence) {
        files.WriteText(2, bytes.substr(0, start));
        if (text) {
          files.WriteText(2, *text);
          files.WriteText(2, bytes.substr(end, next - end));
        }
        files.WriteText(2, bytes.substr(next));
        found = true;
        break;
      }
      start = next;
    }
    if (!found) files.WriteText(2, bytes);
  }
  return found;
}

// The change, made again after another writer's commit until it lands.
bool ChangeLine(const std::string& file, const TaglineAt& at,
                const std::optional<std::string>& text, Dialogs& dialogs) {
  if (RefusedAsDatabase(file, dialogs)) return false;
  for (int attempt = 1;; ++attempt) {
    bool found = true;
    bool changed = false;
    FileTable files;
    const bool done = RunGuarded(dialogs, files, file, [&] {
      // Nimbrel's other writers wait from this reading to the commit.
      WriterLock lock(file);
      files.OpenInput(file, 1);
      const FileStamp stamp = files.Stamp(1);
      files.OpenReplacement(file, 2, &stamp);
      found = CopyChanged(files, at, text);
      if (!found) {
        files.AbandonAll();
        return;
      }
      try {
        files.CloseAll();
      } catch (const FileChangedError&) {
        if (attempt == kChangeAttempts) throw;
        files.AbandonAll();
        changed = true;
      }
    });
    if (changed) continue;
    if (!done) return false;
    if (!found) {
      dialogs.MessageBox(
          {.id = MessageId::kTaglineGone, .file = file, .text = at.text});
    }
    return found;
  }
}

}  // namespace

bool EditTagline(const std::string& file, const TaglineAt& at,
                 const std::string& text, Dialogs& dialogs) {
  if (!TextsFit({text}, dialogs)) return false;
  return ChangeLine(file, at, text, dialogs);
}

bool RemoveTagline(const std::string& file, const TaglineAt& at,
                   Dialogs& dialogs) {
  return ChangeLine(file, at, std::nullopt, dialogs);
}

}  // namespace nimbrel
