// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The user's default collection, which random, find, dups, add and grab
// work on when no FILE is given: the taglines files in
// $XDG_DATA_HOME/nimbrel (~/.local/share/nimbrel when it is unset), and
// for random, failing those, the system's fortune databases.
namespace nimbrel {

// The collection's folder; empty when neither XDG_DATA_HOME (absolute)
// nor HOME says where it is.
std::string CollectionFolder();

// The taglines files in the folder: its regular files named *.txt, by
// name in byte order, dot-files left out. None when it is missing.
std::vector<std::string> CollectionFiles(const std::string& folder);

// The file add and grab write to: taglines.txt in the folder.
std::string CollectionTaglinesFile(const std::string& folder);

// The folders where fortune's databases are installed, in the order they
// are looked in (Debian's first).
const std::vector<std::string>& SystemFortuneFolders();

// What random draws from without a FILE: the collection's files, else
// the first system folder of fortune databases, marked by `fortune`. A
// draw of `databases` (--fortune, the offensive sets) takes the folder
// when it holds databases itself, else the system's. None when there is
// nothing.
struct DefaultDraw {
  std::vector<std::string> files;
  bool fortune = false;
};
DefaultDraw DefaultDrawFiles(const std::string& folder,
                             const std::vector<std::string>& fortune_folders,
                             bool databases = false);

}  // namespace nimbrel
