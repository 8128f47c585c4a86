// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// The text editor until the user names another. It keeps its Windows name
// everywhere, so that settings files move between systems unchanged.
inline constexpr std::string_view kDefaultEditor = "notepad.exe";

// True when `editor` is the default editor, exactly (letter case counts).
// That one name is treated apart everywhere: it is taken without a test as
// a file name (Define Text Editor, the settings file), the launcher looks
// it up along PATH and hands the file to the desktop's own editor when no
// program of that name is installed, and nimbrel-cli starts $VISUAL or
// $EDITOR instead.
constexpr bool IsDefaultEditor(std::string_view editor) {
  return editor == kDefaultEditor;
}

// The option flags, owned by whoever owns the main window and read by the
// commands at the moment they need them.
struct OptionFlags {
  bool ActivateNP = true;   // open a result file in the text editor
  bool RandInText = false;  // random tagline into the find-text box
  bool Nocnfdlg = false;    // no confirmation dialogs
  std::string TextEditor{kDefaultEditor};
};

}  // namespace nimbrel
