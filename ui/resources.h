// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>

namespace nimbrel {

// Registers the pictures compiled into the front end (":/pictures/*.xpm").
// The resources live in a static library, whose registration code the linker
// would otherwise drop; call this once before the first window is created.
// Calling it again does nothing.
void InitResources();

}  // namespace nimbrel

namespace nimbrel {

// The picture `resource` (":/pictures/NAME.xpm"), `size` logical pixels
// square, in the form for screens of `ratio` device pixels to the logical
// pixel. The 32-pixel icons are pixel art: at a whole multiple of their
// size each of their pixels becomes a whole block of device pixels, rather
// than the soft blur of smooth scaling; between multiples they are drawn
// in blocks at the next multiple up and brought down to the size from
// there, so that they keep their crisp look, and at 32 they are as drawn.
QPixmap PictureAt(const QString& resource, int size, qreal ratio);
// The picture as large as the layout makes a 32-pixel picture (the scale
// of the desktop's font and DPI), for the screens the program runs on.
QPixmap Picture(const QString& resource);

}  // namespace nimbrel
