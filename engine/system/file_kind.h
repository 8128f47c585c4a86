// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

// What a path names, a link followed (stat).
enum class FileKind { kMissing, kRegular, kFolder, kFifo, kOther };

FileKind KindAt(const std::string& path);
// What the open file `fd` is; kMissing when the system cannot say.
FileKind KindOf(int fd);

// The names in the folder `folder` but "." and "..", in the system's
// order; false, with errno set, when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>* names);

// `path` with every link and "." or ".." resolved (realpath), or `path` as
// it stands when it cannot be.
std::string RealPathOr(const std::string& path);

}  // namespace nimbrel
