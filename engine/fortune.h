// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

}  // namespace nimbrel
