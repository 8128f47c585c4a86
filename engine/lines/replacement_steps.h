// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "engine/lines/replacement.h"

namespace nimbrel {

// Tells the test hook (SetReplacementHook), when one is set, that the
// replacement whose temporary is `temporary` reached `step`.
void Reach(ReplacementStep step, const std::string& temporary);

}  // namespace nimbrel
