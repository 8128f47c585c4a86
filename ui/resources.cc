// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/resources.h"

#include <QGuiApplication>
#include <QtCore/QtGlobal>
#include <algorithm>
#include <cmath>

#include "ui/twips.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it must be
// used outside namespace nimbrel.
static void RegisterPictures() { Q_INIT_RESOURCE(resources); }

namespace nimbrel {

void InitResources() {
  // The static local runs the registration on the first call only; the comma gives the void call a
  // value to store.
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
}

}  // namespace nimbrel

namespace nimbrel {

QPixmap PictureAt(const QString& resource, int size, qreal ratio) {
  InitResources();
  QPixmap picture(resource);
  // A picture that did not load goes back as it is, which also keeps the division by its width
  // below from dividing by zero.
  if (picture.isNull() || picture.width() <= 0) return picture;
  const int drawn = picture.width();
  const int device = static_cast<int>(std::lround(size * ratio));
  if (device == drawn) {
    picture.setDevicePixelRatio(ratio);
    return picture;
  }
  // Rounds up: 48 device pixels from a 32-pixel picture give 2 blocks, so it grows to 64 and is
  // then smoothed down to 48; 64 needs no second step.
  const int blocks = std::max(1, (device + drawn - 1) / drawn);
  QPixmap form = picture.scaled(picture.size() * blocks, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
  if (form.width() != device) {
    form = form.scaled(device, device, Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);
  }
  form.setDevicePixelRatio(ratio);
  return form;
}

QPixmap Picture(const QString& resource) {
  return PictureAt(resource, Scaled(32), qApp->devicePixelRatio());
}

}  // namespace nimbrel
