// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/editor_choice.h"

#include <stdlib.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "engine/text/text_finder.h"
#include "options/options.h"

namespace nimbrel::cli {

namespace {

// True when a program of that name is on PATH, as a shell would find it.
bool OnPath(const std::string& name) {
  const char* path = ::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (true) {
    const std::size_t end = folders.find(':');
    // Built in one piece: GCC 12 at -O3 warns falsely (-Wrestrict, an
    // overlap of 2^63 bytes) on assigning "." to a string and adding to it.
    const std::string_view folder = folders.substr(0, end);
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate.append("/").append(name);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (end == std::string_view::npos) return false;
    folders.remove_prefix(end + 1);
  }
}

// True when a desktop session is there for the desktop's opener.
bool DesktopSession() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = ::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

// The editor --edit starts: the one "nimbrel.ini" in the working directory
// names, read as the window reads it at start-up but never changed or
// deleted; else $VISUAL or $EDITOR, looked up along PATH as a shell would;
// else the default. On a terminal it runs in the foreground, and the tool
// waits for it. Without a terminal only an editor that needs none is
// started, detached: the settings file's, $VISUAL's, or the desktop's
// opener in a desktop session; none (nullopt) otherwise.
std::optional<SystemLauncher> ChooseEditor(OptionFlags& options,
                                           ConsoleDialogs& dialogs,
                                           FileTable& files) {
  OptionFlags settings;
  NoCheckMarks marks;
  OptionsEnv options_env{settings, marks, dialogs, files};
  options_env.read_only = true;
  dialogs.SetTopic(options_env.settings_path + ": Text Editor");
  LoadOptions(options_env);
  dialogs.SetTopic("");

  LaunchStyle style;
  const bool terminal = isatty(STDIN_FILENO) == 1;
  style.wait = terminal;
  options.TextEditor = settings.TextEditor;
  if (IsDefaultEditor(settings.TextEditor)) {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
      // $EDITOR names a terminal's editor.
      if (!terminal && std::string_view(variable) == "EDITOR") break;
      const char* value = ::getenv(variable);
      std::vector<std::string> words = EditorWords(value ? value : "");
      if (words.empty()) continue;
      options.TextEditor = words.front();
      style.arguments.assign(words.begin() + 1, words.end());
      style.search_path = true;
      break;
    }
  }
  // Neither names one and the default is not installed: the system's
  // editor as a console program takes it (Debian's "editor", else vi),
  // never the desktop's opener, whose errors would fill the terminal. When
  // neither is installed, the launcher says so.
  if (!style.search_path &&
      CompareBinary(options.TextEditor, kDefaultEditor) == 0 &&
      !OnPath(std::string(kDefaultEditor))) {
    if (!terminal && !DesktopSession()) return std::nullopt;
    options.TextEditor =
        terminal ? OnPath("editor") ? "editor" : "vi" : "xdg-open";
    style.search_path = true;
  }
  return SystemLauncher(std::move(style));
}

std::vector<std::string> EditorWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (++at == command.size()) break;  // a trailing backslash is dropped
      if (command[at] != '\n') word += command[at];
    } else if (c == '\'') {
      const std::size_t end = command.find('\'', at + 1);
      if (end == std::string::npos) return {};
      word.append(command, at + 1, end - at - 1);
      at = end;
    } else if (c == '"') {
      for (++at;; ++at) {
        if (at == command.size()) return {};
        const char q = command[at];
        if (q == '"') break;
        if (q == '\\' && at + 1 < command.size() &&
            std::string_view("$`\"\\\n").find(command[at + 1]) !=
                std::string_view::npos) {
          if (command[++at] != '\n') word += command[at];
          continue;
        }
        word += q;
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace nimbrel::cli
