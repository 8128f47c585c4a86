// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_files.h"

namespace nimbrel {

// Called, in the files' order, when the turn of a file whose search failed
// comes, with what its search threw; true goes on with the next files,
// false stops.
using FindFailed = std::function<bool(std::size_t file, std::exception_ptr)>;

// Writes every line of each of `paths` that holds `text`, each with its
// own file's line end (as FindInFile does), to `output` through `files`
// (output 2), in the order of `paths` and byte for byte as one FindInFile
// after another would. Up to `threads` files are searched at once, one
// file each; a file's found lines wait for its turn in a buffer of at
// most kPendingBytes or so, where its search then waits, so the memory
// used is bounded by the threads' buffers. The output is opened before
// the first file and closed after the last; `failed` may close it (a
// report that closes every file), and it is opened again for the next.
void FindInFilesAtOnce(FileTable& files, const std::string& output,
                       std::string_view text,
                       const std::vector<std::string>& paths, unsigned threads,
                       const FindFailed& failed);

inline constexpr std::size_t kPendingBytes = 1 << 20;

// The number of threads worth searching `files` files with on this
// machine: one per file, up to a few.
unsigned FindThreads(std::size_t files);

}  // namespace nimbrel
