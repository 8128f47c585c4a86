// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection/edit_command.h"
#include "engine/commands/dialogs.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

// The taglines of the picker's files, held in one run of text (each
// tagline and a LF after it, in the files' order), so that a filter
// searches them all at once as Find searches a block of lines, and the
// list asks for a row's text without a string of its own per tagline.
class TaglineCollection {
 public:
  // Reads every file; one that cannot be read is reported through
  // `dialogs` and left out of the list (it is still the list's file, so
  // a change to it is made where the user asked).
  void Load(const std::vector<std::string>& files, Dialogs& dialogs);
  // Reads file `k` again after a change, keeping the others as they are.
  void Reload(std::size_t k, Dialogs& dialogs);

  const std::vector<std::string>& files() const { return files_; }
  std::size_t size() const { return entries_.size(); }
  std::string_view Text(std::size_t row) const;
  std::size_t FileOf(std::size_t row) const { return entries_[row].file; }
  // The row's line as the edit and remove commands name it.
  TaglineAt PlaceOf(std::size_t row) const;
  // The first row of `file` holding exactly `text`; size() when none.
  std::size_t Find(std::size_t file, std::string_view text) const;
  std::size_t FindAnywhere(std::string_view text) const;

  // The rows whose tagline holds `part`, compared as Find compares (case
  // folded), in order. All rows for an empty part; none for a part with
  // a line break, which no tagline holds.
  std::vector<std::uint32_t> Matching(std::string_view part) const;
  // The same among `rows` alone (in order).
  std::vector<std::uint32_t> MatchingAmong(
      std::string_view part, const std::vector<std::uint32_t>& rows) const;

 private:
  struct Entry {
    std::uint64_t offset;  // in text_
    std::uint32_t length;
    std::uint32_t file;
  };
  // Adds the rows of [first, last) that `finder` finds in, in order.
  void MatchRows(const TextFinder& finder, std::size_t first, std::size_t last,
                 std::vector<std::uint32_t>& rows) const;
  TextFinder FinderFor(std::string_view part) const;
  void ReadFile(std::size_t k, Dialogs& dialogs, std::string& text,
                std::vector<Entry>& entries) const;

  std::vector<std::string> files_;
  std::string text_;
  std::vector<Entry> entries_;
};

}  // namespace nimbrel
