// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractItemView;

namespace nimbrel {

// Rows of the folder and file lists that are cut at the list's right edge
// show their whole text as a tooltip when the pointer rests on them.
void ShowCutRowsAsTips(QAbstractItemView& list);

// True when `row` of `list` is wider than the part of the list that shows
// it, so that its text is cut at the right.
bool RowIsCut(const QAbstractItemView& list, int row);

}  // namespace nimbrel
