// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace nimbrel {

class AboutWidget;

// frmAbout, the About box. It is created by the first Show. "OK Already!"
// hides it and keeps it for the next Show; closing it with its close box,
// its system menu or Alt+F4 destroys it, and the next Show creates it anew.
// Either way `on_dismissed` runs first, so the main window takes input
// again.
class AboutForm {
 public:
  explicit AboutForm(std::function<void()> on_dismissed);
  ~AboutForm();
  AboutForm(const AboutForm&) = delete;
  AboutForm& operator=(const AboutForm&) = delete;

  // Shows the box modelessly, with no owner window, and activates it.
  void Show();

  // The box while it exists, else null; creates nothing.
  QWidget* window() const;

 private:
  std::function<void()> on_dismissed_;
  QPointer<AboutWidget> form_;
};

// The about text: three sentences, with two spaces before the first and
// between them, ending with the contact address.
QString AboutText();

}  // namespace nimbrel
