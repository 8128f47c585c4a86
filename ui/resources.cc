// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/resources.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE declares a function of the global namespace, so it must be
// used outside namespace nimbrel.
static void RegisterPictures() { Q_INIT_RESOURCE(resources); }

namespace nimbrel {

void InitResources() {
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
}

}  // namespace nimbrel
