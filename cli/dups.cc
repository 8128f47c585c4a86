// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/dups.h"

#include <errno.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tagline_inputs.h"
#include "engine/collection/duplicates.h"

namespace nimbrel::cli {

int RunDups(const Invocation& invocation, ConsoleDialogs& dialogs) {
  std::vector<Source> sources;
  const bool listed = ListSources(invocation, dialogs, sources);
  DuplicateFinder finder(invocation.fold);
  FirstLineEnd line_end;
  const bool read =
      ReadSources(sources, dialogs, [&](FileTable& files, std::size_t file) {
        for (std::int64_t line = 1; !files.AtEnd(1); ++line) {
          finder.Add(files.ReadLine(1),
                     {static_cast<std::uint32_t>(file), line});
        }
        line_end.Note(files);
      });
  const bool any_failed = !listed || !read;

  // COUNT TAB tagline, then TAB FILE:LINE for every place it stands.
  std::string out;
  bool written = true;
  int write_error = 0;
  bool any = false;
  auto flush = [&] {
    if (written && out.size() >= (1 << 16)) {
      written = WriteShown(STDOUT_FILENO, out);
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
          out += sources[place.file].shown;
          out += ':';
          out += std::to_string(place.line);
          out += line_end.text();
          flush();
        });
  } catch (const FileError& error) {
    // The repeats put aside could not be read back.
    dialogs.MessageBox({.id = MessageId::kFileReason,
                        .file = error.path(),
                        .reason = error.reason()});
    return kExitFailure;
  }
  if (!written) return OutputFailed(dialogs, write_error);
  if (!out.empty() && !WriteShown(STDOUT_FILENO, out)) {
    return OutputFailed(dialogs, errno);
  }
  // As grep: 1 when there are none.
  if (any_failed) return kExitTrouble;
  return any ? kExitSuccess : kExitFailure;
}

}  // namespace nimbrel::cli
