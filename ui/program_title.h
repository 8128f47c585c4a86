// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QRect>
#include <QWidget>

namespace nimbrel {

// The program's title as Mainbox and the About box show it, "The Nimbrel!"
// in 21.75-point Times New Roman (grown with the desktop's font), centred
// at the top of `place`; the label is named `name`.
QLabel* AddProgramTitle(QWidget* parent, const char* name, const QRect& place);

}  // namespace nimbrel
