// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace nimbrel {

// The frame the window manager puts around `window`: its own once it has
// been shown, else that of another window of the program, else a title bar
// as high as two lines of the desktop's font and a thin border, more than
// most window managers draw.
QMargins ExpectedFrame(const QWidget& window);

// The available geometry (the screen less panels and docks) of the screen
// that holds `point`, or of the primary screen.
QRect AvailableAt(const QPoint& point);

// Where a window whose frame is `frame` goes so that it lies inside `area`:
// moved in as little as it takes, and where it is still larger than `area`,
// at `area`'s top-left corner.
QRect MovedInside(const QRect& frame, const QRect& area);

// Moves `window` so that its frame lies inside the available geometry of
// its screen; a window that may be resized is made smaller first where it
// is larger than that.
void KeepOnScreen(QWidget& window);

}  // namespace nimbrel
