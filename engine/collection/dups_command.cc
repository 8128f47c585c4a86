// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/dups_command.h"

#include <errno.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection/duplicates.h"
#include "engine/collection/tagline_sources.h"

namespace nimbrel {

// Prints the taglines that repeat across the files, in two passes. The first feeds each line with
// its file and line number to a DuplicateFinder; the second has the finder visit its groups and
// formats them into a buffer written out in chunks. Trouble in listing or reading doesn't stop the
// report, it only changes the outcome.
Outcome FindDuplicates(const std::vector<std::string>& files, bool fold,
                       CollectionEnv& env) {
  std::vector<Source> sources;
  const bool listed = ListSources(files, /*fortune=*/false, env, sources);
  DuplicateFinder finder(fold);
  FirstLineEnd line_end;
  const bool read =
      ReadSources(sources, env, [&](FileTable& table, std::size_t file) {
        for (std::int64_t line = 1; !table.AtEnd(1); ++line) {
          finder.Add(table.ReadLine(1),
                     {static_cast<std::uint32_t>(file), line});
        }
        line_end.Note(table);
      });
  const bool any_failed = !listed || !read;

  // COUNT TAB tagline, then TAB FILE:LINE for every place it stands.
  std::vector<std::string> names;
  // Indexed by the file number stored with each place, so the names must keep the order of
  // `sources`.
  for (const auto& source : sources) {
    names.push_back(env.front.ShownName(source.shown));
  }
  std::string out;
  bool written = true;
  int write_error = 0;
  bool any = false;
  auto flush = [&] {
    if (written && out.size() >= (1 << 16)) {
      written = env.front.WriteOut(out);
      // Kept at once, since the visit goes on and later calls may overwrite errno.
      if (!written) write_error = errno;
      out.clear();
    }
  };
  try {
    finder.VisitGroups(
        [&](std::string_view text, std::uint64_t count) {
          any = true;
          out += std::to_string(count);
          out += '\t';
          out += text;
          out += line_end.text();
          flush();
        },
        [&](const TaglinePlace& place) {
          out += '\t';
          out += names[place.file];
          out += ':';
          out += std::to_string(place.line);
          out += line_end.text();
          flush();
        });
  } catch (const FileError& error) {
    // The repeats put aside could not be read back.
    env.dialogs.MessageBox({.id = MessageId::kFileReason,
                            .file = error.path(),
                            .reason = error.reason()});
    return Outcome::kFailed;
  }
  // The rest, under 64 KiB, goes out here, but not after a failed flush, whose saved error is then
  // the one reported.
  if (!written || (!out.empty() && !env.front.WriteOut(out))) {
    OutputFailed(env.dialogs, written ? errno : write_error);
    return Outcome::kTrouble;
  }
  // A source that failed outranks the result, even when groups were printed.
  if (any_failed) return Outcome::kTrouble;
  return any ? Outcome::kDone : Outcome::kNone;
}

}  // namespace nimbrel
