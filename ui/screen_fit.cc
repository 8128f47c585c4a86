// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screen_fit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace nimbrel {

namespace {

// Fits windows, frame included, into a screen's available area. KeepOnScreen gets the margins from
// ExpectedFrame and the area from AvailableAt, then has MovedInside shift the framed rectangle.
// The frame comes off again before the geometry is set, since Qt's geometry excludes it.
bool IsSet(const QMargins& margins) {
  return margins.left() + margins.top() + margins.right() + margins.bottom() >
         0;
}

}  // namespace

QMargins ExpectedFrame(const QWidget& window) {
  // Margins that add up to zero count as unknown, so the search goes on.
  if (const QWindow* own = window.windowHandle();
      own != nullptr && own->isVisible() && IsSet(own->frameMargins())) {
    return own->frameMargins();
  }
  for (const QWindow* other : QGuiApplication::topLevelWindows()) {
    if (other->isVisible() && IsSet(other->frameMargins())) {
      return other->frameMargins();
    }
  }
  const int line = QFontMetrics(QApplication::font()).height();
  // A line height of 20 gives a border of 5 and a top of 30.
  const int border = std::max(4, line / 4);
  return QMargins(border, line + 2 * border, border, border);
}

QRect AvailableAt(const QPoint& point) {
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? QRect(0, 0, 1024, 768)
                           : screen->availableGeometry();
}

QRect MovedInside(const QRect& frame, const QRect& area) {
  QRect placed = frame;
  if (placed.right() > area.right()) placed.moveRight(area.right());
  if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
  // Left and top come last so that they win when the frame is larger than the area, keeping its
  // top-left corner visible.
  if (placed.left() < area.left()) placed.moveLeft(area.left());
  if (placed.top() < area.top()) placed.moveTop(area.top());
  return placed;
}

void KeepOnScreen(QWidget& window) {
  const QMargins frame = ExpectedFrame(window);
  QRect client = window.geometry();
  const QRect area = AvailableAt(client.topLeft());
  // Equal minimum and maximum sizes mean a fixed size, so such a window is only moved.
  if (window.minimumSize() != window.maximumSize()) {
    const QSize room = area.size().shrunkBy(frame);
    // The minimum size is applied last and wins even over the room available.
    client.setSize(
        client.size().boundedTo(room).expandedTo(window.minimumSize()));
  }
  const QRect placed = MovedInside(client.marginsAdded(frame), area);
  window.setGeometry(placed.marginsRemoved(frame));
}

}  // namespace nimbrel
