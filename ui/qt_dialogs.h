// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include "engine/commands/dialogs.h"
#include "options/editor.h"

namespace nimbrel {

// The message and input boxes as Qt dialogs. A box opens over the owner
// window while that is enabled and with no owner while it is disabled (a
// disabled window disables the windows it owns); the text of a message box
// can be selected and copied with Ctrl+C, since a drawn tagline is usually
// pasted into a message.
class QtDialogs : public Dialogs {
 public:
  // What a message box shows.
  struct Look {
    std::string text;
    std::string title;
    Buttons buttons = Buttons::kOk;
    Icon icon = Icon::kNone;
  };

  void SetOwner(QWidget* owner) { owner_ = owner; }

  // Shows the message's row of the message table.
  Answer MessageBox(const Notice& notice) override;
  std::string InputBox(MessageId id, const std::string& default_text) override;

  // The boxes themselves, for any text and title.
  Answer ShowBox(const Look& look);
  std::string AskText(const std::string& prompt, const std::string& title,
                      const std::string& default_text);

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
