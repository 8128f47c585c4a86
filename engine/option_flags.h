#pragma once

#include <string>

namespace nimbrel {

// The option flags, owned by whoever owns the main window and read by the
// commands at the moment they need them.
struct OptionFlags {
  bool ActivateNP = true;   // open a result file in the text editor
  bool RandInText = false;  // random tagline into the find-text box
  bool Nocnfdlg = false;    // no confirmation dialogs
  std::string TextEditor = "notepad.exe";
};

}  // namespace nimbrel
