// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace nimbrel {

// Registers the pictures compiled into the front end (":/pictures/*.xpm").
// The resources live in a static library, whose registration code the linker
// would otherwise drop; call this once before the first window is created.
// Calling it again does nothing.
void InitResources();

}  // namespace nimbrel
