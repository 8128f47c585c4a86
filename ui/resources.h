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

// The picture `resource` (":/pictures/NAME.xpm") in the form for screens of
// `ratio` device pixels to the logical pixel: the 32-pixel icons are pixel
// art, so each of their pixels becomes a whole block of device pixels,
// rather than the soft blur Qt's own smooth scaling would make of it.
QPixmap PictureForRatio(const QString& resource, qreal ratio);
// The same for the screens the program runs on.
QPixmap Picture(const QString& resource);

}  // namespace nimbrel
