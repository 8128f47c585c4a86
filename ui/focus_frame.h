// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractScrollArea;

namespace nimbrel {

// Draws the frame of `list` as the style draws a text box's frame, focus
// included, so the list shows the keyboard focus the way the text boxes
// beside it do. Item views otherwise show it only by a focus rectangle on
// the current row, which vanishes into the row's selection colour.
void FrameLikeTextBox(QAbstractScrollArea& list);

}  // namespace nimbrel
