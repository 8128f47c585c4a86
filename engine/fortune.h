#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// A fortune database is a text file of entries separated by lines that
// hold only "%"; an entry is every line between two of them.
bool IsEntrySeparator(std::string_view line);

// Gathers a fortune database's entries from its lines, one at a time. An
// entry with no line that holds anything (two separators in a row, say) is
// no entry.
class FortuneEntries {
 public:
  // Takes the next line of the file; true when it completed an entry.
  bool AddLine(std::string_view line);
  // At the end of the file: true when the lines since the last separator
  // make a last entry.
  bool Finish();

  // The entry completed last: its lines joined by LF, no LF after the last.
  const std::string& entry() const { return entry_; }

 private:
  bool Complete();

  std::string pending_;
  bool pending_lines_ = false;  // pending_ holds at least one line
  bool pending_text_ = false;   // and one of them is not empty
  std::string entry_;
};

// The fortune databases in `folder`: the files, by name in byte order,
// that have a file named as they are plus ".dat" beside them (the index
// the fortune program reads). Dot-files are left out, as folder listings
// leave them out. Throws FileError when the folder cannot be read.
std::vector<std::string> FortuneFiles(const std::string& folder);

// True when `path` names a folder (following links).
bool IsFolder(const std::string& path);

}  // namespace nimbrel
