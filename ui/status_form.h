// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <string>

#include "engine/commands/status_window.h"

class QWidget;

namespace nimbrel {

class StatusWidget;

// frmStatus: the progress window Sort and Find show while they work. The
// window is created, hidden, by the first call on it and kept, hidden,
// between uses; if the user closes it with its close box it is destroyed
// and the next call creates it again.
//
// The callers run their work loops without giving way to the event loop,
// so Show waits (briefly, taking no user input) until the window is really
// on screen, and every change of the bar's drawn position is painted at
// once. While the window is shown, its changes also let Qt handle, every
// few milliseconds, what the window system sent: every window is repainted
// where it was uncovered and the window manager's pings are answered, while
// keys, clicks and close boxes are thrown away, so the user still cannot
// act until the command ends.
class StatusForm : public StatusWindow {
 public:
  StatusForm();
  ~StatusForm() override;
  StatusForm(const StatusForm&) = delete;
  StatusForm& operator=(const StatusForm&) = delete;

  void SetCaption(const std::string& caption) override;
  void SetMessage(const std::string& message) override;
  float Max() override;
  void SetMax(float max) override;
  float Value() override;
  void SetValue(float value) override;
  void Show() override;
  void Refresh() override;
  void Hide() override;

  // The window while it exists, else null; creates nothing.
  QWidget* window() const;

 private:
  StatusWidget& Form();
  void ServeWhileShown();

  QPointer<StatusWidget> form_;
};

}  // namespace nimbrel
