// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lines/line_files.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

// Called, in the files' order, when the turn of a file whose search failed
// comes, with what its search threw; true goes on with the next files,
// false stops.
using FindFailed = std::function<bool(std::size_t file, std::exception_ptr)>;

// Writes every line of each of `paths` that holds `text` to `output`
// through `files`, each with its own file's line end (as FindInFile does)
// or, when `line_end` is given, all in one: the first file's, which is set
// there (as FindInFile's `line_end` is); returns how many. Written in the
// order of `paths` (output 2) and byte for byte as one FindInFile after
// another would. Up to `threads` files are searched at once, one
// file each; a file's found lines wait for its turn in a buffer of at
// most kPendingBytes or so, where its search then waits, so the memory
// used is bounded by the threads' buffers. The output is opened before
// the first file and closed after the last; `failed` may close it (a
// report that closes every file), and it is opened again for the next.
std::int64_t FindInFilesAtOnce(FileTable& files, const std::string& output,
                               std::string_view text,
                               const std::vector<std::string>& paths,
                               unsigned threads, const FindFailed& failed,
                               std::optional<LineEnd>* line_end = nullptr);

inline constexpr std::size_t kPendingBytes = 1 << 20;

// The number of threads worth searching `files` files with on this
// machine: one per core, up to one per file.
unsigned FindThreads(std::size_t files);

}  // namespace nimbrel
