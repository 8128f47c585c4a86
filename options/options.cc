// SPDX-License-Identifier: GPL-3.0-or-later
#include "options/options.h"

#include <limits.h>

#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/text/text_finder.h"
#include "options/editor.h"

namespace nimbrel {

namespace {

// The settings file's lines, each a key and its value, read and written
// with the same keys.
constexpr std::string_view kHeader = "[Nimbrel]";
constexpr std::string_view kActivateNPKey = "ActivateNP = ";
constexpr std::string_view kRandInTextKey = "RandInText = ";
constexpr std::string_view kNocnfdlgKey = "Nocnfdlg = ";
constexpr std::string_view kEditorKey = "Text Editor = ";

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// A flag's line: its key and True or False.
std::string FlagLine(std::string_view key, bool value) {
  return std::string(key) + TrueFalse(value);
}

// The settings file as a message names it: with its folder, the working
// directory, which the user never chose and may not know.
std::string ShownSettingsPath(const OptionsEnv& env) {
  std::error_code error;
  const std::filesystem::path full =
      std::filesystem::absolute(env.settings_path, error);
  return error ? env.settings_path : full.lexically_normal().string();
}

constexpr int kSettingsFile = 1;
constexpr int kProbeFile = 2;

// What one reading of the settings file keeps from line to line, so that
// each line costs about its length: the four texts that mean something,
// each prepared for its search once (preparing one costs far more than
// searching a line), and the editor names whose test passed, which are not
// tested again (a file may repeat its editor line millions of times).
struct SettingsReading {
  TextFinder activate_np_false{FlagLine(kActivateNPKey, false)};
  TextFinder rand_in_text_true{FlagLine(kRandInTextKey, true)};
  TextFinder nocnfdlg_true{FlagLine(kNocnfdlgKey, true)};
  TextFinder editor_key{kEditorKey};
  std::unordered_set<std::string> editors_found;
};

// The defaults are OptionFlags' own; what the window never sets stays.
void SetDefaults(OptionFlags& options) {
  const OptionFlags defaults;
  options.ActivateNP = defaults.ActivateNP;
  options.RandInText = defaults.RandInText;
  options.Nocnfdlg = defaults.Nocnfdlg;
  options.TextEditor = defaults.TextEditor;
}

void ShowCheckMarks(OptionsEnv& env) {
  env.marks.SetChecked(OptionEntry::kOpenNP, env.options.ActivateNP);
  env.marks.SetChecked(OptionEntry::kRIText, env.options.RandInText);
  env.marks.SetChecked(OptionEntry::kNocnfdlg, env.options.Nocnfdlg);
}

// Applies one settings line. Returns false when an editor value failed its
// test, which ends the reading.
bool ApplySettingsLine(OptionsEnv& env, SettingsReading& reading,
                       std::string_view line) {
  OptionFlags& options = env.options;
  if (reading.activate_np_false.Contains(line)) options.ActivateNP = false;
  if (reading.rand_in_text_true.Contains(line)) options.RandInText = true;
  if (reading.nocnfdlg_true.Contains(line)) options.Nocnfdlg = true;
  std::size_t at = reading.editor_key.Find(line);
  if (at == 0) return true;
  // The key is ASCII without letters that other characters fold to, so the
  // match spans exactly its own length in bytes.
  const std::string_view named = line.substr(at - 1 + kEditorKey.size());
  if (IsDefaultEditor(named)) return true;
  if (named.size() >= PATH_MAX) {
    // No file has so long a name (the test would fail as ENAMETOOLONG); told
    // without copying the line.
    ReportBadEditor(
        env.dialogs,
        FileError(kBadFileName, "", PhraseText(PhraseId::kFileNameTooLong)));
    env.files.CloseAll();
    return false;
  }
  std::string value(named);
  if (reading.editors_found.contains(value)) {
    options.TextEditor = std::move(value);
    return true;
  }
  try {
    env.files.OpenProbe(value, kProbeFile);
    env.files.CloseFile(kProbeFile);
  } catch (const FileError& error) {
    // Only the two errors a user can act on get a message.
    ReportBadEditor(env.dialogs, error);
    env.files.CloseAll();
    return false;
  }
  reading.editors_found.insert(value);
  options.TextEditor = std::move(value);
  return true;
}

void ReadSettings(OptionsEnv& env) {
  FileTable& files = env.files;
  files.OpenInput(env.settings_path, kSettingsFile);
  // A file of zero bytes has no header line at all; it goes the way of any
  // file that does not start with the header.
  if (files.AtEnd(kSettingsFile) ||
      CompareBinary(files.ReadLine(kSettingsFile), kHeader) != 0) {
    files.CloseAll();
    if (!env.read_only) DeleteFile(env.settings_path);
    return;
  }
  SettingsReading reading;
  while (!files.AtEnd(kSettingsFile)) {
    // A view into the file's buffer, not a copy: a line may be hundreds of
    // megabytes. It stays valid while file 1 is not read again.
    std::string_view line;
    do {
      line = files.ReadLine(kSettingsFile);
    } while (line.empty() && !files.AtEnd(kSettingsFile));
    if (!ApplySettingsLine(env, reading, line)) return;
  }
  files.CloseAll();
}

}  // namespace

void LoadOptions(OptionsEnv& env) {
  SetDefaults(env.options);
  try {
    if (FileExists(env.settings_path)) ReadSettings(env);
  } catch (const FileError& error) {
    // The program goes on with what it has read so far.
    env.files.AbandonAll();
    ReportFileError(env.dialogs, error);
  } catch (const std::bad_alloc&) {
    // A line too long to hold: the same, as error 7.
    env.files.AbandonAll();
    ReportFileError(env.dialogs, OutOfMemoryError(env.settings_path));
  }
  ShowCheckMarks(env);
}

void mnuSaveOpts_Click(OptionsEnv& env) {
  FileTable& files = env.files;
  const OptionFlags& options = env.options;
  try {
    // The new file takes the old one's place only once it is complete, so
    // a full disk or any other failure leaves the old settings intact.
    files.OpenReplacement(env.settings_path, kSettingsFile);
    // The settings file ends its lines with CR LF, whatever else.
    files.SetLineEnd(kSettingsFile, LineEnd::kCrLf);
    files.WriteLine(kSettingsFile, kHeader);
    files.WriteLine(kSettingsFile,
                    FlagLine(kActivateNPKey, options.ActivateNP));
    files.WriteLine(kSettingsFile,
                    FlagLine(kRandInTextKey, options.RandInText));
    files.WriteLine(kSettingsFile, FlagLine(kNocnfdlgKey, options.Nocnfdlg));
    files.WriteLine(kSettingsFile,
                    std::string(kEditorKey) + options.TextEditor);
    files.CloseAll();
  } catch (const FileError& error) {
    files.AbandonAll();
    // A failure while writing names the temporary file; the user asked to
    // save the settings file, so that is the name to show.
    ReportFileError(
        env.dialogs,
        FileError(error.number(), ShownSettingsPath(env), error.reason()));
  }
}

void mnuOpenNP_Click(OptionsEnv& env) {
  env.options.ActivateNP = !env.options.ActivateNP;
  env.marks.SetChecked(OptionEntry::kOpenNP, env.options.ActivateNP);
}

void mnuRIText_Click(OptionsEnv& env) {
  env.options.RandInText = !env.options.RandInText;
  env.marks.SetChecked(OptionEntry::kRIText, env.options.RandInText);
}

void mnuNocnfdlg_Click(OptionsEnv& env) {
  env.options.Nocnfdlg = !env.options.Nocnfdlg;
  env.marks.SetChecked(OptionEntry::kNocnfdlg, env.options.Nocnfdlg);
}

}  // namespace nimbrel
