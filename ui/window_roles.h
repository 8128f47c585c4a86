// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace nimbrel {

// What screen readers are told of the program's own windows and
// decorations, beyond what Qt tells them by itself.

// `window` is read as a dialog (the About box, the status window) rather
// than as the anonymous filler of a plain widget; its name is its title.
void ReadAsDialog(QWidget& window);

// `widget` (a rule, an outline) only decorates its parent and is left out
// of the parent's children as a screen reader reads them. The parent must
// be a container marked with HidesDecorations.
void MarkDecorative(QWidget& widget);
void HidesDecorations(QWidget& container);

}  // namespace nimbrel
