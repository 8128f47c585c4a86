// SPDX-License-Identifier: GPL-3.0-or-later
// The nimbrel program: the main window over the working directory, where
// the settings file lives. It takes no command-line arguments but one:
// `nimbrel --pick [FILE...]` opens the picker instead (app/picker.h).
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <string>

#include "app/picker.h"
#include "engine/collection/rotation_store.h"
#include "engine/commands/random_source.h"
#include "engine/lines/file_error.h"
#include "engine/lines/replacement.h"
#include "options/system_launcher.h"
#include "ui/folder_reader.h"
#include "ui/mainbox.h"
#include "ui/qt_dialogs.h"
#include "ui/resources.h"
#include "ui/status_form.h"

int main(int argc, char** argv) {
  // Ended by a signal, the program leaves no temporary file behind and no
  // file half written. First of all, so that every thread (Qt's among
  // them) starts with the signals blocked and only one thread takes them.
  nimbrel::RemoveTemporariesOnInterrupt();
  // A copy into a file that another program changed keeps the new content
  // beside it; should a signal end the program before the message is
  // shown, the next start shows it (the window has no stderr to say it on).
  std::string kept_notes;
  if (const std::string folder = nimbrel::RotationFolder(); !folder.empty()) {
    kept_notes = folder + "/kept-copies";
    nimbrel::KeepKeptCopyNotesIn(kept_notes);
  }
  QApplication app(argc, argv);
  // Ties the window to its menu entry (its icon and task bar grouping),
  // named by the build; the window class is "nimbrel".
  QApplication::setApplicationName("nimbrel");
  QApplication::setDesktopFileName(QStringLiteral(NIMBREL_DESKTOP_ID));
  nimbrel::InitResources();
  QApplication::setWindowIcon(QIcon(":/pictures/notebook.xpm"));
  if (nimbrel::AsksForPicker(QApplication::arguments())) {
    return nimbrel::RunPicker(QApplication::arguments());
  }

  // Declared before the window so that they outlive it; when the event loop
  // ends, every window is destroyed here without its closing handler.
  nimbrel::QtDialogs dialogs;
  nimbrel::SystemLauncher launcher;
  nimbrel::QtProgramEnd program_end;
  nimbrel::StatusForm status;
  nimbrel::StandardRandom random;
  nimbrel::SystemFolderReader folders;

  nimbrel::Mainbox mainbox(nimbrel::MainboxServices{
      dialogs, launcher, program_end, status, random, folders, {}});
  dialogs.SetOwner(&mainbox);
  mainbox.show();
  if (!kept_notes.empty()) {
    QTimer::singleShot(0, [&dialogs, &kept_notes] {
      for (const nimbrel::KeptCopyNote& note :
           nimbrel::TakeKeptCopyNotes(kept_notes)) {
        dialogs.MessageBox(nimbrel::FileErrorNotice(nimbrel::FileError(
            nimbrel::kPathFileAccess, note.path, note.reason)));
      }
    });
  }
  return QApplication::exec();
}
