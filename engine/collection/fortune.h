// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// A fortune database is a text file of entries separated by lines that
// hold only "%"; an entry is every line between two of them, and one
// whose lines are all empty is none (TaglineSampler reads them).
bool IsEntrySeparator(std::string_view line);

// The fortune databases in `folder`: the files, by name in byte order,
// that have a file named as they are plus ".dat" beside them (the index
// the fortune program reads). Dot-files are left out, as folder listings
// leave them out. Throws FileError when the folder cannot be read.
std::vector<std::string> FortuneFiles(const std::string& folder);

// True when `path` names a folder (following links).
bool IsFolder(const std::string& path);

// True when `path` is a regular file that begins with a strfile index's
// header, wherever it stands.
bool HoldsIndexHeader(const std::string& path);

// True when `path` is a strfile index: named NAME.dat beside a file NAME,
// and holding an index's header. fortune reads such a file only through
// NAME, and so does a draw.
bool IsFortuneIndex(const std::string& path);

// True when the strfile index beside `database` marks its text as ROT13
// (strfile -x): fortune decodes such a database's entries, whether or not
// the index still matches it, and so does a draw.
bool IsRotatedDatabase(const std::string& database);

// Decodes (or encodes) ROT13 in place: the ASCII letters turned by 13, as
// fortune turns them; every other byte (UTF-8 too) stays.
void Rot13(char* text, std::size_t size);

// The strfile index of one database (NAME.dat beside NAME), read as the
// fortune program reads it: a header, then where each entry begins, as
// 32-bit numbers in network order, and the end.
class FortuneIndex {
 public:
  // Reads the index of `database` and checks it against the database as
  // it is now, by the line rule: every place must be where an entry begins
  // (the start, or just after a line holding only "%", whatever its line
  // end), every entry that holds a byte must have its place, and the last
  // place must be the end. strfile knows only "%" LF, so the index of a
  // database of CR LF lines never matches one with more than one entry.
  // False when there is no index, it does not match (another format,
  // delimiter or order, a database edited since), or the database cannot
  // be read: the database is then to be read whole. Nothing is kept open.
  bool Open(const std::string& database);

  // How many entries the index holds.
  std::size_t size() const { return places_.empty() ? 0 : places_.size() - 1; }
  // True when the entries are ROT13 (strfile -x); Entry decodes them.
  bool rotated() const { return rotated_; }
  // Entry k (k < size()) as a draw gives it: its lines joined by LF, ROT13
  // undone; empty when the index does not lead to an entry there after all
  // (the file changed since it was checked). Throws FileError when the
  // database cannot be read.
  std::string Entry(std::size_t k) const;

 private:
  std::string database_;
  std::uint64_t size_ = 0;  // the database's, when the index was checked
  std::vector<std::uint32_t> places_;  // where each entry begins, the end
  bool rotated_ = false;
};

}  // namespace nimbrel
