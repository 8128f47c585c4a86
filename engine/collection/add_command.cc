// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/add_command.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/collection/duplicates.h"
#include "engine/collection/fortune.h"
#include "engine/commands/command_env.h"
#include "engine/commands/commands.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/text/line_ends.h"
#include "engine/text/tagline_text.h"

namespace nimbrel {

namespace {

// How often add reads the file again after another program changed it
// between the reading and the commit.
constexpr int kAddAttempts = 16;

// Why a TEXT cannot be a tagline; none when it can. (The message does not
// quote a text with a line break, which would break the message's line.)
std::optional<MessageId> Unfit(const std::string& text) {
  if (text.empty()) return MessageId::kEmptyText;
  if (text.find_first_not_of(" \t") == std::string::npos) {
    return MessageId::kBlankText;
  }
  if (HoldsLineEnd(text)) return MessageId::kTextHoldsLineEnd;
  return std::nullopt;
}

// The TEXTs that are new to the file, by their indices in order: not there
// already and not one given before (compared by their keys). Every other
// one gets a note in `notes`, told once the add is done (a retry reads the
// file again). `stamp` gets what the file was when it was read.
std::vector<std::size_t> NewTaglines(const std::string& file,
                                     const std::vector<std::string>& texts,
                                     FileTable& files, bool exists,
                                     std::vector<Notice>& notes,
                                     FileStamp& stamp) {
  const TaglineKeys keys(texts);
  std::vector<bool> there(texts.size(), false);
  if (exists) {
    files.OpenInput(file, 1);
    stamp = files.Stamp(1);
    std::string key;
    while (!files.AtEnd(1)) {
      const std::string_view line = files.ReadLine(1);
      if (line.empty()) continue;
      TaglineKey(line, key);
      const std::size_t k = keys.Find(key);
      if (k != TaglineKeys::npos) there[k] = true;
    }
    files.CloseAll();
  }
  std::vector<std::size_t> added;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::size_t first = keys.FirstLike(k);
    // A text there already is what the user wanted: a note, no failure.
    if (there[first]) {
      notes.push_back({.id = MessageId::kAlreadyThere, .text = texts[k]});
    } else if (first != k) {
      notes.push_back({.id = MessageId::kGivenTwice, .text = texts[k]});
    } else {
      added.push_back(k);
    }
  }
  return added;
}

// Replaces the file with its own bytes and the new taglines after them,
// each ended as the file's first line is (CR LF, a lone CR or LF; the
// system's own when it has none, as in a new file), after a line end for a
// last line that lacks one. The replacement is made as an in-place sort makes
// it: only if the file is still the one `stamp` describes.
void AppendTaglines(const std::string& file, bool exists,
                    const FileStamp& stamp,
                    const std::vector<std::string>& texts,
                    const std::vector<std::size_t>& added, FileTable& files) {
  std::string line_end;
  bool ended = true;  // the last byte copied ends a line
  // A file that was not there must still not be there at the commit (the
  // absent stamp); one another add made meanwhile is read again.
  files.OpenReplacement(file, 2, &stamp);
  if (exists) {
    files.OpenInput(file, 1);
    while (!files.AtEnd(1)) {
      const std::string_view bytes = files.ReadBlock(1).bytes;
      if (bytes.empty()) continue;
      if (line_end.empty()) line_end = FirstLineEndText(bytes);
      files.WriteText(2, bytes);
      ended = IsLineEndByte(bytes.back());
    }
  }
  if (line_end.empty()) line_end = LineEndText(kSystemLineEnd);
  if (!ended) files.WriteText(2, line_end);
  for (std::size_t k : added) {
    files.WriteText(2, texts[k]);
    files.WriteText(2, line_end);
  }
  files.CloseAll();
}

}  // namespace

std::string DescribeTextFault(const TextFault& fault) {
  char hex[16];
  if (fault.kind == TextFault::Kind::kNotUtf8) {
    std::snprintf(hex, sizeof hex, "%02X", fault.byte);
    return PhraseText(PhraseId::kByteAt,
                      {hex, std::to_string(fault.offset + 1)});
  }
  std::snprintf(hex, sizeof hex, "%04X",
                static_cast<unsigned>(fault.character));
  return PhraseText(PhraseId::kCharacterAt,
                    {hex, ControlCharacterName(fault.character),
                     std::to_string(fault.position)});
}

std::optional<Notice> WhyNotText(std::string_view tagline) {
  const TextFault fault = FindTextFault(tagline);
  if (!fault) return std::nullopt;
  return Notice{.id = fault.kind == TextFault::Kind::kControl
                          ? MessageId::kTaglineControl
                          : MessageId::kTaglineNotUtf8,
                .reason = DescribeTextFault(fault)};
}

bool TextsFit(const std::vector<std::string>& texts, Dialogs& dialogs) {
  for (const std::string& text : texts) {
    if (const std::optional<MessageId> unfit = Unfit(text)) {
      dialogs.MessageBox({*unfit});
      return false;
    }
    if (const std::optional<Notice> why = WhyNotText(text)) {
      dialogs.MessageBox(*why);
      return false;
    }
  }
  return true;
}

bool RefusedAsDatabase(const std::string& file, Dialogs& dialogs) {
  if (!IsFortuneIndex(file + ".dat")) return false;
  dialogs.MessageBox({.id = MessageId::kFortuneDatabase, .file = file});
  return true;
}

void AddTaglines(const std::string& file, const std::vector<std::string>& texts,
                 Dialogs& dialogs) {
  if (RefusedAsDatabase(file, dialogs)) return;
  // Another add (or another writer) that commits first makes this one
  // read the file again and add to what that one left: several at once all
  // land, in some order, each once.
  std::vector<Notice> notes;  // of the last reading only
  for (int attempt = 1;; ++attempt) {
    // A dot-file is a file like any other here, as FileExists counts it.
    const bool exists = FileExists(file);
    if (!exists) {
      const std::string reason = NotAFileReason(file);
      if (!reason.empty()) {
        dialogs.MessageBox(
            {.id = MessageId::kFileReason, .file = file, .reason = reason});
        return;
      }
    }
    bool changed = false;
    FileTable files;
    notes.clear();
    RunGuarded(dialogs, files, file, [&] {
      // Nimbrel's other writers wait from this reading to the commit.
      WriterLock lock(file);
      FileStamp stamp;
      const std::vector<std::size_t> added =
          NewTaglines(file, texts, files, exists, notes, stamp);
      if (added.empty()) return;
      try {
        AppendTaglines(file, exists, stamp, texts, added, files);
      } catch (const FileChangedError&) {
        if (attempt == kAddAttempts) throw;
        files.AbandonAll();
        changed = true;
      }
    });
    if (!changed) break;
  }
  for (const Notice& note : notes) dialogs.MessageBox(note);
}

}  // namespace nimbrel
