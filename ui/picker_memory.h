// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "engine/commands/dialogs.h"

namespace nimbrel {

// The files the picker last showed, kept in the state folder (beside the
// rotations, $XDG_STATE_HOME/nimbrel) so that `nimbrel --pick` without a
// FILE opens them again: their full paths, one a line (a path holding a
// line end is not remembered).
std::string PickerMemoryPath();

// The files remembered; none when nothing is (or it cannot be read).
std::vector<std::string> RememberedFiles();

// Remembers `files` (full paths), replacing what was remembered through a
// replacement as every file Nimbrel writes; a failure is reported.
void RememberFiles(const std::vector<std::string>& files, Dialogs& dialogs);

}  // namespace nimbrel
