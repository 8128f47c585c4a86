// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/command_env.h"
#include "options/editor.h"
#include "options/options.h"
#include "ui/drive_list_box.h"

class QAction;
class QLineEdit;

namespace nimbrel {

class AboutForm;
class DirListBox;
class FileListBox;
class FolderReader;

// What the main window works through. The program hands in the real
// services; tests hand in scripted ones.
struct MainboxServices {
  Dialogs& dialogs;
  Launcher& launcher;
  ProgramEnd& program_end;
  StatusWindow& status;
  RandomSource& random;
  FolderReader& folders;
  // The drive list's drives; empty means the mounted volumes.
  std::vector<DriveEntry> drives;
};

// The main window: drive, folder and file lists to pick a tagline file, the
// name pattern, the find text and the destination name, and the menus from
// which every command runs. It is also the command context the commands
// read the selection from, and shows the option flags as check marks.
class Mainbox : public QMainWindow, public CommandContext, public CheckMarks {
  Q_OBJECT

 public:
  explicit Mainbox(MainboxServices services);
  ~Mainbox() override;

  // CommandContext.
  std::string DirListPath() override;
  std::string FileName() override;
  std::int16_t FileListCount() override;
  std::string_view FindText() override;
  std::uint64_t FindTextGeneration() override;
  void SetFindText(const std::string& text) override;
  std::string DestinationText() override;
  void SetMainboxEnabled(bool enabled) override;
  void RefreshFileList() override;
  void Repaint() override;

  // CheckMarks.
  void SetChecked(OptionEntry entry, bool checked) override;

  OptionFlags& options() { return options_; }
  FileListBox* File() const { return file_; }
  DirListBox* DirList() const { return dir_list_; }
  DriveListBox* Drive() const { return drive_; }
  QLineEdit* txtSearch() const { return txt_search_; }
  QLineEdit* txtFind() const { return txt_find_; }
  QLineEdit* txtDestination() const { return txt_destination_; }
  // Lays the window out as drawn, or with its lists made smaller as far
  // as it takes for the window and its frame to fit into `area`, and opens
  // it at its place, moved inside `area` where it would reach past it.
  void PlaceWithin(const QRect& area);
  // frmAbout once Help, About has run, else null.
  AboutForm* About() const { return about_.get(); }

 public slots:
  void Form_Load();
  void DirList_Change();
  void Drive_Change();
  void TxtSearch_Change();

  void mnuSort_Click();
  void mnuOpen_Click();
  void mnuFind_Click();
  void mnuRandom_Click();
  void mnuExit_Click();
  void mnuOpenNP_Click();
  void mnuRIText_Click();
  void mnuNocnfdlg_Click();
  void mnuDefEditor_Click();
  void mnuSaveOpts_Click();
  void mnuAbout_Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls(QWidget* surface);
  void BuildDecorations(QWidget* surface);
  void BuildMenus();
  // Places the selection lists, sets the tab order and connects the
  // handlers.
  void WireControls();
  QAction* AddEntry(class QMenu* menu, const char* name, const char* caption,
                    const QKeySequence& shortcut, void (Mainbox::*handler)());
  void Form_Unload();
  void DirList_Open(int row);
  void PlaceOnScreen();
  bool IsMenuShortcut(const QKeySequence& keys) const;
  // Runs a handler, reporting an error that nothing inside caught and
  // closing any file it left open.
  template <typename Work>
  void Guarded(Work work);
  OptionsEnv Options();

  Dialogs& dialogs_;
  ProgramEnd& program_end_;
  OptionFlags options_;
  FileTable files_;
  CommandEnv env_;

  FileListBox* file_ = nullptr;
  DirListBox* dir_list_ = nullptr;
  DriveListBox* drive_ = nullptr;
  QLineEdit* txt_search_ = nullptr;
  QLineEdit* txt_find_ = nullptr;
  QLineEdit* txt_destination_ = nullptr;
  std::vector<QAction*> entries_;
  QAction* mnu_open_np_ = nullptr;
  QAction* mnu_ri_text_ = nullptr;
  QAction* mnu_nocnfdlg_ = nullptr;

  std::string find_text_;  // txtFind.Text, exactly as last set
  std::uint64_t find_generation_ = 1;
  bool setting_find_text_ = false;
  bool shown_before_ = false;
  QPointer<QWidget> focus_before_disable_;
  std::unique_ptr<AboutForm> about_;
  // Where each control and picture lies on the window as drawn.
  QHash<QWidget*, QRect> drawn_places_;
};

}  // namespace nimbrel
