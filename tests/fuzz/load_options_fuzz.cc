// SPDX-License-Identifier: GPL-3.0-or-later
// LoadOptions on arbitrary settings files: it must neither crash, nor
// throw, nor hang, nor leave a file open; it must delete the file exactly
// when the file's first line is not the header, and show no message other
// than its own two or a warning about a failed file service.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/dialogs.h"
#include "engine/commands/option_flags.h"
#include "engine/lines/line_files.h"
#include "options/options.h"
#include "tests/fuzz/reference_lines.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "LoadOptions: %s\n", what);
  std::abort();
}

struct Marks : nimbrel::CheckMarks {
  int calls = 0;
  void SetChecked(nimbrel::OptionEntry, bool) override { ++calls; }
};

struct Dialogs : nimbrel::Dialogs {
  std::vector<std::string> prompts;
  std::vector<nimbrel::Icon> icons;
  nimbrel::Answer MessageBox(const nimbrel::Notice& notice) override {
    prompts.push_back(nimbrel::WindowText(notice));
    icons.push_back(nimbrel::FormOf(notice.id).icon);
    return nimbrel::Answer::kOk;
  }
  std::string InputBox(nimbrel::MessageId, const std::string&) override {
    Fail("asked for input");
  }
};

// The settings file lies in a scratch folder of its own, named by its full
// path: the working directory stays as it is, so the fuzzer can go on
// reading and writing its corpus by relative names. The folder goes when
// the process ends normally.
char scratch[] = "/tmp/nimbrel-fuzz-options-XXXXXX";
char settings[sizeof scratch + sizeof "/nimbrel.ini"];

const char* SettingsPath() {
  if (settings[0] == '\0') {
    if (mkdtemp(scratch) == nullptr) Fail("scratch folder");
    std::snprintf(settings, sizeof settings, "%s/nimbrel.ini", scratch);
    std::atexit([] {
      unlink(settings);
      rmdir(scratch);
    });
  }
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string settings = SettingsPath();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(settings, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write the settings file");
  }
  const std::vector<std::string> lines = nimbrel::fuzz::ReferenceLines(bytes);
  const bool has_header = !lines.empty() && lines[0] == "[Nimbrel]";

  nimbrel::OptionFlags options;
  options.ActivateNP = false;  // LoadOptions must set the defaults first
  options.TextEditor = "leftover";
  Marks marks;
  Dialogs dialogs;
  nimbrel::FileTable files;
  nimbrel::OptionsEnv env{options, marks, dialogs, files, settings};
  nimbrel::LoadOptions(env);

  if (files.OpenCount() != 0) Fail("a file stayed open");
  if (marks.calls != 3) Fail("the check marks were not all set");
  const bool still_there = access(settings.c_str(), F_OK) == 0;
  if (has_header && !still_there) Fail("a file with the header was deleted");
  if (!has_header && still_there) Fail("a file without the header stayed");
  if (!has_header &&
      (!dialogs.prompts.empty() || !options.ActivateNP || options.RandInText ||
       options.Nocnfdlg || options.TextEditor != "notepad.exe")) {
    Fail("a file without the header changed something");
  }
  if (dialogs.prompts.size() > 1) Fail("more than one message");
  for (std::size_t i = 0; i < dialogs.prompts.size(); ++i) {
    if (dialogs.icons[i] != nimbrel::Icon::kWarning) Fail("not a warning box");
  }
  if (options.TextEditor != "notepad.exe" &&
      bytes.find(options.TextEditor) == std::string_view::npos) {
    Fail("an editor that the file does not name");
  }
  unlink(settings.c_str());
  return 0;
}
