// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "engine/commands/dialogs.h"
#include "engine/commands/option_flags.h"
#include "engine/lines/line_files.h"

namespace nimbrel {

// The three Options menu entries whose check marks show the flags.
enum class OptionEntry { kOpenNP, kRIText, kNocnfdlg };

// Sets an Options menu entry's check mark; the window implements it.
class CheckMarks {
 public:
  virtual ~CheckMarks() = default;
  virtual void SetChecked(OptionEntry entry, bool checked) = 0;
};

// What the option handlers work through.
struct OptionsEnv {
  OptionFlags& options;
  CheckMarks& marks;
  Dialogs& dialogs;
  FileTable& files;
  // The settings file, relative to the working directory.
  std::string settings_path = "nimbrel.ini";
  // Leaves the settings file exactly as it is, also one that does not start
  // with the header (nimbrel-cli reads it only for the editor).
  bool read_only = false;
};

// Defaults, then the settings file when there is one, then the check marks.
void LoadOptions(OptionsEnv& env);
// Options, Save Options.
void mnuSaveOpts_Click(OptionsEnv& env);
// The three toggles.
void mnuOpenNP_Click(OptionsEnv& env);
void mnuRIText_Click(OptionsEnv& env);
void mnuNocnfdlg_Click(OptionsEnv& env);

}  // namespace nimbrel
