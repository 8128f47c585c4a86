// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

namespace nimbrel {

// Keeps a text on the clipboard after the window that chose it is gone.
// X11 has no clipboard of its own: the program that owns a selection
// serves it, so the process stays and serves CLIPBOARD and PRIMARY until
// other programs have taken both (as xclip does), and then says it is
// released. On Wayland a compositor's selection is a client's offer too:
// wl-copy, where it is installed, takes the text over and serves it, and
// the keeper is released at once; otherwise Qt's wayland client serves it
// as on X11.
class ClipboardKeeper : public QObject {
  Q_OBJECT

 public:
  explicit ClipboardKeeper(QObject* parent = nullptr);

  void Keep(const QString& text);

 signals:
  // No selection is ours any longer: the program may end.
  void Released();

 private:
  bool HandToWlCopy(const QString& text);
  void CheckOwnership();

  bool keeping_ = false;
};

}  // namespace nimbrel
