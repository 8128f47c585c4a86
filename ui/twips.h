// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

namespace nimbrel {

// The windows are laid out in twips, 1/1440 inch. A twip is as large as the
// desktop's logical DPI makes it: 15 twips to the pixel at 96 DPI, fewer
// where a large-font setting raises the DPI. A desktop font larger than
// the one the layout was drawn for (9 points) counts as such a setting, so
// that the text boxes and captions grow with their text and show it whole.
// Never smaller than at 96 DPI.

// Logical pixels per pixel of the layout as drawn at 96 DPI.
double LayoutScale();
// The share of LayoutScale that comes from the desktop's font: its size
// over the 9 points the layout was drawn for, never below 1. Fonts given
// in points (the titles) grow by it; the DPI grows them by itself.
double FontScale();
// A length in twips, in logical pixels.
int Px(int twips);
QRect Twips(int left, int top, int width, int height);
// A length or place the layout gives in pixels at 96 DPI.
int Scaled(int pixels);
QRect Scaled(const QRect& pixels);

}  // namespace nimbrel
