// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/picker.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <string>
#include <vector>

#include "engine/collection/tagline_draw.h"
#include "engine/commands/random_source.h"
#include "engine/lines/line_files.h"
#include "options/options.h"
#include "ui/clipboard_keeper.h"
#include "ui/picker_memory.h"
#include "ui/picker_window.h"
#include "ui/qt_dialogs.h"

namespace nimbrel {

namespace {

constexpr char kPickOption[] = "--pick";

// The draws' numbers, from the system's entropy as nimbrel-cli's.
class EntropyDraws : public RandomSource {
 public:
  void SeedRandom(float) override {}
  double NextRandom() override { return draws_.Next(); }
  float SecondsSinceMidnight() override { return 0; }

 private:
  EntropyRandom draws_;
};

// The settings file's flags, read as they stand and never rewritten.
class NoMarks : public CheckMarks {
 public:
  void SetChecked(OptionEntry, bool) override {}
};

// The settings file's problems (an editor that is not there, say) are the
// main window's to tell: the picker only wants the flag.
class UntoldDialogs : public Dialogs {
 public:
  Answer MessageBox(const Notice&) override { return Answer::kOk; }
  std::string InputBox(MessageId, const std::string&) override { return {}; }
};

OptionFlags ReadFlags() {
  OptionFlags flags;
  NoMarks marks;
  UntoldDialogs dialogs;
  FileTable files;
  OptionsEnv env{flags, marks, dialogs, files};
  env.read_only = true;
  LoadOptions(env);
  return flags;
}

}  // namespace

bool AsksForPicker(const QStringList& arguments) {
  return arguments.size() > 1 && arguments[1] == QLatin1String(kPickOption);
}

int RunPicker(const QStringList& arguments) {
  QtDialogs dialogs;
  std::vector<std::string> files;
  for (qsizetype k = 2; k < arguments.size(); ++k) {
    // Full paths, so that the list is the same from any folder.
    files.push_back(QDir::cleanPath(QFileInfo(arguments[k]).absoluteFilePath())
                        .toStdString());
  }
  if (files.empty()) {
    files = RememberedFiles();
  } else {
    RememberFiles(files, dialogs);
  }
  if (files.empty()) {
    dialogs.MessageBox({MessageId::kNothingToPick});
    return 1;
  }
  const OptionFlags flags = ReadFlags();
  EntropyDraws random;
  // The window goes before the clipboard does: the program ends when the
  // tagline is no longer its to serve, not when the window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  PickerWindow window({dialogs, random, flags.Nocnfdlg}, files);
  dialogs.SetOwner(&window);
  ClipboardKeeper keeper;
  QObject::connect(&window, &PickerWindow::Picked,
                   [&keeper](const QByteArray& tagline) {
                     keeper.Keep(QString::fromUtf8(tagline));
                   });
  QObject::connect(&window, &PickerWindow::Cancelled,
                   [] { QApplication::exit(0); });
  QObject::connect(&keeper, &ClipboardKeeper::Released,
                   [] { QApplication::exit(0); });
  window.show();
  return QApplication::exec();
}

}  // namespace nimbrel
