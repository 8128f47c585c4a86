// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QFont>

namespace nimbrel {

// The application's font at `points` (the desktop's as it is for 0) until
// Restore() or the end of the scope, so that a failed check cannot leave a
// large font to the tests after it.
class DesktopFont {
 public:
  explicit DesktopFont(double points) : desktop_(QApplication::font()) {
    if (points <= 0) return;
    QFont large = desktop_;
    large.setPointSizeF(points);
    QApplication::setFont(large);
  }
  ~DesktopFont() { Restore(); }
  DesktopFont(const DesktopFont&) = delete;
  DesktopFont& operator=(const DesktopFont&) = delete;

  void Restore() { QApplication::setFont(desktop_); }

 private:
  const QFont desktop_;
};

}  // namespace nimbrel
