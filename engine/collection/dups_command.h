// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "engine/collection/collection_env.h"

namespace nimbrel {

// dups: the taglines met more than once in `files` (compared as they
// stand, or by TaglineKey with `fold`), each as COUNT TAB tagline, then
// TAB FILE:LINE for every place it stands, in the first file's line end.
// Each FILE that cannot be read is named and the others are still read.
Outcome FindDuplicates(const std::vector<std::string>& files, bool fold,
                       CollectionEnv& env);

}  // namespace nimbrel
