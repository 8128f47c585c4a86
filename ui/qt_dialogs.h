#pragma once

#include "engine/dialogs.h"
#include "options/editor.h"

namespace nimbrel {

// The message and input boxes as Qt dialogs. They have no owner window, so
// they work while the main window is disabled; the text of a message box
// can be selected and copied with Ctrl+C, since a drawn tagline is usually
// pasted into a message.
class QtDialogs : public Dialogs {
 public:
  int MessageBox(const std::string& prompt, int flags,
                 const std::string& title) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& default_text) override;
};

// Ends the program by leaving the event loop; whoever owns the windows then
// destroys them without their closing handlers.
class QtProgramEnd : public ProgramEnd {
 public:
  void EndProgram() override;
};

}  // namespace nimbrel
