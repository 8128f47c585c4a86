// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace nimbrel {

// True when the arguments ask for the picker: `nimbrel --pick [FILE...]`.
bool AsksForPicker(const QStringList& arguments);

// Runs the picker over the FILEs after --pick, or the files it showed
// last, until its tagline has left the clipboard (or it was closed);
// returns the program's exit status.
int RunPicker(const QStringList& arguments);

}  // namespace nimbrel
