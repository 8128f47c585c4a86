// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

// What a sort is asked for beyond the window's own: the window's sort keeps
// its tagline limit and writes every tagline; nimbrel-cli's takes any number
// that fits in memory, read once and sorted by SortLinesByBytes, and with
// `sort -u` writes each tagline once. Either way of sorting takes either
// choice.
struct SortChoices {
  bool tagline_limit = true;
  bool drop_duplicates = false;
};

// File, Sort File. SortFile throws FileError when a file service fails and
// FileChangedError when the file changed while it was sorted; either way every
// file is closed, the status window hidden and Mainbox enabled again.
void mnuSort_Click(CommandEnv& env);
void mnuSort_Click(CommandEnv& env, const SortChoices& choices);
void SortFile(CommandEnv& env, const std::string& InFile,
              const std::string& OutFile, const SortChoices& choices = {});

// File, Find in File.
void mnuFind_Click(CommandEnv& env);

// One file Find reads: its full path, and whether it is a pipe read as it
// comes (nimbrel-cli's standard input), which is always there and never
// the output.
struct FindInput {
  std::string path;
  bool pipe = false;
  // Found a regular file by the caller a moment ago, as the check would
  // find it: not looked for again (ten thousand FILEs, ten thousand stats).
  bool seen = false;
};

// Find's refusals after the file list's, in their order, for one input or
// several: no find text; an input that does not exist (each one is
// reported); the output, when `OutFile` is not null, one of the inputs.
// `naming(k)`, when set, runs before a message about input k, so that a
// front end can name it. False after a refusal.
bool FindChecksPass(CommandEnv& env, std::span<const FindInput> inputs,
                    const std::string* OutFile,
                    const std::function<void(std::size_t)>& naming = {});

// Find's question before an existing output is replaced, unless Nocnfdlg
// says not to ask; false when the user answers No.
bool ConfirmFindOutput(CommandEnv& env, const std::string& OutFile);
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
