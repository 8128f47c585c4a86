// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/command_env.h"
#include "engine/file_error.h"
#include "engine/line_ends.h"

namespace nimbrel {

// The warning mnuSort_Click shows for a FileChangedError.
std::string FileChangedText(const std::string& path);

// File, Sort File. SortFile throws FileError when a file service fails and
// FileChangedError when the file changed while it was sorted; either way every
// file is closed, the status window hidden and Mainbox enabled again.
void mnuSort_Click(CommandEnv& env);
void SortFile(CommandEnv& env, const std::string& InFile,
              const std::string& OutFile);

// File, Find in File.
void mnuFind_Click(CommandEnv& env);
// Returns how many lines it wrote. `line_end`, when given, is one output's
// line end across several finds into it: the first input's, set by the
// first find that reads a line end and kept by the others.
std::int64_t FindInFile(CommandEnv& env, const std::string& InFile,
                        const std::string& OutFile,
                        std::optional<LineEnd>* line_end = nullptr);

// File, Random Tagline.
void mnuRandom_Click(CommandEnv& env);
std::string RandomTagline(CommandEnv& env, const std::string& InFile);

}  // namespace nimbrel
