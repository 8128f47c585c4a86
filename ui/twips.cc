// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/twips.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace nimbrel {

namespace {

constexpr double kDrawnForDpi = 96.0;
constexpr double kDrawnForPoints = 9.0;
constexpr int kTwipsPerPixel = 15;

}  // namespace

double FontScale() {
  const QFont font = QApplication::font();
  // A font sized in pixels reports a point size of -1, so its points are worked out at 96 DPI: 12
  // pixels give 9 points, a scale of 1.
  const double points = font.pointSizeF() > 0
                            ? font.pointSizeF()
                            : font.pixelSize() * 72.0 / kDrawnForDpi;
  return std::max(1.0, points / kDrawnForPoints);
}

double LayoutScale() {
  double scale = 1.0;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    scale = std::max(1.0, screen->logicalDotsPerInchY() / kDrawnForDpi);
  }
  // The two factors multiply: 120 DPI with a 10.8 point font gives 1.25 * 1.2 = 1.5.
  return scale * FontScale();
}

int Px(int twips) {
  const double scale = LayoutScale();
  // As drawn, exactly, where nothing is larger.
  if (scale == 1.0) return twips / kTwipsPerPixel;
  // Rounds to nearest where the branch above truncates: 100 twips are 6 pixels at scale 1, 8 at
  // 1.25.
  return static_cast<int>(std::lround(twips * scale / kTwipsPerPixel));
}

QRect Twips(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

int Scaled(int pixels) {
  return static_cast<int>(std::lround(pixels * LayoutScale()));
}

QRect Scaled(const QRect& pixels) {
  // Position and size are rounded separately, so rectangles that touch as drawn can end up a pixel
  // apart.
  return QRect(Scaled(pixels.left()), Scaled(pixels.top()),
               Scaled(pixels.width()), Scaled(pixels.height()));
}

}  // namespace nimbrel
