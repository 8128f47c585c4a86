// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/convert_command.h"

#include <errno.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "engine/collection/fortune.h"
#include "engine/commands/command_env.h"
#include "engine/commands/command_support.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/lines/replacement.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_io.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

namespace {

// The separator of every database written, and strfile's only one.
constexpr std::string_view kSeparatorLine = "%\n";

void PutWord(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((value >> shift) & 0xFF);
  }
}

// Why the conversion stopped before writing: the message and the line or
// entry it is about.
struct Refusal {
  MessageId id;
  std::uint64_t where = 0;
};

// Lines to entries: each tagline an entry ended by a separator line.
std::optional<Refusal> WriteDatabase(const ConvertRequest& request,
                                     FileTable& files) {
  files.OpenInput(request.file, 1);
  files.OpenReplacement(request.output, 2);
  std::vector<std::uint32_t> places;
  std::uint64_t at = 0;
  std::uint64_t line_number = 0;
  while (!files.AtEnd(1)) {
    const std::string_view line = files.ReadLine(1);
    ++line_number;
    if (line.empty()) continue;
    if (IsEntrySeparator(line))
      return Refusal{MessageId::kLoneSeparator, line_number};
    // strfile's places are 32 bits: a larger database has no index.
    if (at + line.size() + 1 + kSeparatorLine.size() >
        std::numeric_limits<std::uint32_t>::max()) {
      return Refusal{MessageId::kDatabaseTooLarge, line_number};
    }
    places.push_back(static_cast<std::uint32_t>(at));
    files.WriteText(2, line);
    files.WriteText(2, "\n");
    files.WriteText(2, kSeparatorLine);
    at += line.size() + 1 + kSeparatorLine.size();
  }
  places.push_back(static_cast<std::uint32_t>(at));
  // The index is written in full before the database is put in place, so
  // that a failure leaves both as they were, never one without the other.
  const std::string index_path = request.output + ".dat";
  Replacement index(index_path);
  if (!WriteAll(index.fd(), StrfileIndexOf(places))) {
    ThrowFileError(errno, index_path);
  }
  files.CloseAll();
  index.Commit();
  return std::nullopt;
}

// Entries to lines: each entry's one line of text a tagline.
std::optional<Refusal> WriteLines(const ConvertRequest& request,
                                  FileTable& files) {
  const bool rotated = IsRotatedDatabase(request.file);
  files.OpenInput(request.file, 1);
  files.OpenReplacement(request.output, 2);
  std::uint64_t entry = 1;
  std::string text;
  bool has_text = false;
  bool line_end_set = false;
  auto end_entry = [&]() -> bool {
    if (has_text) files.WriteLine(2, text);
    has_text = false;
    ++entry;
    return true;
  };
  while (!files.AtEnd(1)) {
    const std::string_view line = files.ReadLine(1);
    if (!std::exchange(line_end_set, true)) {
      files.SetLineEnd(2, files.InputLineEnd(1));
    }
    if (IsEntrySeparator(line)) {
      end_entry();
      continue;
    }
    if (line.empty()) continue;
    if (has_text) return Refusal{MessageId::kEntryOfLines, entry};
    text.assign(line);
    if (rotated) Rot13(text.data(), text.size());
    has_text = true;
  }
  end_entry();
  files.CloseAll();
  // An index left beside the lines would be taken for theirs; it goes
  // with the commit, and only while it is still one (checked before).
  const std::string index_path = request.output + ".dat";
  if (HoldsIndexHeader(index_path)) DeleteFile(index_path);
  return std::nullopt;
}

}  // namespace

std::string StrfileIndexOf(const std::vector<std::uint32_t>& places) {
  const std::size_t count = places.empty() ? 0 : places.size() - 1;
  std::uint32_t longest = 0;
  std::uint32_t shortest = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t length =
        places[k + 1] - places[k] -
        static_cast<std::uint32_t>(kSeparatorLine.size());
    longest = std::max(longest, length);
    shortest = std::min(shortest, length);
  }
  if (count == 0) shortest = 0;
  std::string bytes;
  PutWord(bytes, 2);
  PutWord(bytes, static_cast<std::uint32_t>(count));
  PutWord(bytes, longest);
  PutWord(bytes, shortest);
  PutWord(bytes, 0);
  bytes += std::string_view("%\0\0\0", 4);
  for (std::uint32_t place : places) PutWord(bytes, place);
  return bytes;
}

Outcome ConvertTaglines(const ConvertRequest& request, CollectionEnv& env) {
  Dialogs& dialogs = env.dialogs;
  env.front.NameInput(request.file, request.file);
  if (!FileExists(request.file)) {
    dialogs.MessageBox({MessageId::kInputMissing});
    return Outcome::kTrouble;
  }
  // Never over the input: a tagline file may be named NAME.dat, and a
  // database made lines where it stands would keep an index that no longer
  // fits it.
  // Lines take the index at their name away, so it must not be the input
  // either.
  const std::string index_path = request.output + ".dat";
  if (NamesSameFile(request.file, request.output) ||
      NamesSameFile(request.file, index_path)) {
    dialogs.MessageBox({MessageId::kFindIntoInput});
    return Outcome::kFailed;
  }
  // A file at the index's name that is no index is the user's: lines
  // beside it would be read through it, and it is not ours to remove.
  if (request.from_fortune && FileExists(index_path) &&
      !HoldsIndexHeader(index_path)) {
    dialogs.MessageBox({.id = MessageId::kIndexNotStrfile, .file = index_path});
    return Outcome::kFailed;
  }
  const bool exists = FileExists(request.output) || FileExists(index_path);
  if (exists && !request.yes &&
      dialogs.MessageBox({MessageId::kOutputExists}) != Answer::kYes) {
    return Outcome::kFailed;
  }
  FileTable files;
  std::optional<Refusal> refused;
  const bool written = RunGuarded(dialogs, files, request.file, [&] {
    refused = request.from_fortune ? WriteLines(request, files)
                                   : WriteDatabase(request, files);
    // Nothing of a refused conversion is kept.
    if (refused) files.AbandonAll();
  });
  if (!written) return Outcome::kTrouble;
  if (refused) {
    dialogs.MessageBox(
        {.id = refused->id, .text = std::to_string(refused->where)});
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

}  // namespace nimbrel
