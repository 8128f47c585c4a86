// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/dialogs.h"
#include "options/editor.h"

namespace nimbrel {

// The message and input boxes as Qt dialogs. A box opens over the owner
// window while that is enabled and with no owner while it is disabled (a
// disabled window disables the windows it owns); the text of a message box
// can be selected and copied with Ctrl+C, since a drawn tagline is usually
// pasted into a message.
class QtDialogs : public Dialogs {
 public:
  void SetOwner(QWidget* owner) { owner_ = owner; }

  int MessageBox(const std::string& prompt, int flags,
                 const std::string& title) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& default_text) override;

 private:
  QWidget* Parent() const;

  QPointer<QWidget> owner_;
};

// Ends the program by leaving the event loop; whoever owns the windows then
// destroys them without their closing handlers.
class QtProgramEnd : public ProgramEnd {
 public:
  void EndProgram() override;
};

}  // namespace nimbrel
