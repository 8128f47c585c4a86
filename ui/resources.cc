// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/resources.h"

#include <QGuiApplication>
#include <QtCore/QtGlobal>
#include <cmath>

// Q_INIT_RESOURCE declares a function of the global namespace, so it must be
// used outside namespace nimbrel.
static void RegisterPictures() { Q_INIT_RESOURCE(resources); }

namespace nimbrel {

void InitResources() {
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
}

}  // namespace nimbrel

namespace nimbrel {

QPixmap PictureForRatio(const QString& resource, qreal ratio) {
  InitResources();
  QPixmap picture(resource);
  const int blocks = static_cast<int>(std::ceil(ratio - 0.01));
  if (blocks <= 1 || picture.isNull()) return picture;
  QPixmap form = picture.scaled(picture.size() * blocks, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
  form.setDevicePixelRatio(blocks);
  return form;
}

QPixmap Picture(const QString& resource) {
  return PictureForRatio(resource, qApp->devicePixelRatio());
}

}  // namespace nimbrel
