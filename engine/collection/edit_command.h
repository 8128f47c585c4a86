// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/commands/dialogs.h"

namespace nimbrel {

// One line of a tagline file, named by what it holds rather than by its
// number, which another program's insertion above it would change: its
// bytes exactly, and which of the lines holding just those bytes it is
// (0 the first).
struct TaglineAt {
  std::string text;
  std::size_t occurrence = 0;
};

// Edit: the line `at` names in `file` replaced by `text` (which must fit
// as add's TEXTs must), its own line end kept and every other byte as it
// was. Remove: the line and its line end taken out. Each through a
// replacement made only if the file is still as it was read, under the
// writers' lock from the reading on, and read again after another
// writer's commit, as add is. A line no longer there is refused with a
// message, nothing changed, and so is a fortune database, as add refuses
// it. True when the file now holds the change.
bool EditTagline(const std::string& file, const TaglineAt& at,
                 const std::string& text, Dialogs& dialogs);
bool RemoveTagline(const std::string& file, const TaglineAt& at,
                   Dialogs& dialogs);

}  // namespace nimbrel
