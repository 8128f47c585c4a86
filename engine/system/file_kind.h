// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nimbrel {

// What a path names, a link followed (stat).
enum class FileKind { kMissing, kRegular, kFolder, kFifo, kOther };

FileKind KindAt(const std::string& path);

// `path` with every link and "." or ".." resolved (realpath), or `path` as
// it stands when it cannot be.
std::string RealPathOr(const std::string& path);

}  // namespace nimbrel
