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

// True when `path` is a strfile index: named NAME.dat beside a file NAME,
// and holding an index's header. fortune reads such a file only through
// NAME, and so does a draw.
bool IsFortuneIndex(const std::string& path);

// The strfile index of one database (NAME.dat beside NAME), read as the
// fortune program reads it: a header, then where each entry begins, as
// 32-bit numbers in network order. Only what a draw needs is read: the
// header and two places, then the entry itself.
class FortuneIndex {
 public:
  // Reads the index of `database`; false when there is none or it does not
  // match the database (another format, delimiter or flags such as ROT13,
  // or entries that end elsewhere than the database does), so the database
  // is to be read whole. Nothing is kept open.
  bool Open(const std::string& database);

  // How many entries the index holds.
  std::size_t size() const { return count_; }
  // Entry k (k < size()) as a draw gives it: its lines joined by LF; empty
  // when the index does not lead to an entry there after all (the file
  // changed since). Throws FileError when a file cannot be read.
  std::string Entry(std::size_t k) const;

 private:
  std::string database_;
  std::uint64_t size_ = 0;  // the database's, when the index was read
  std::size_t count_ = 0;
};

}  // namespace nimbrel
