// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands/dialogs.h"
#include "engine/commands/random_source.h"
#include "ui/tagline_list_model.h"

namespace nimbrel {

// What the picker works through: the dialogs its commands ask and tell
// through, the random numbers of its draws, and the "No Confirmation
// Dialogs" flag, which Delete's question follows.
struct PickerServices {
  Dialogs& dialogs;
  RandomSource& random;
  bool no_confirmation = false;
};

// The picker, `nimbrel --pick`: a window of its own beside the main one.
// The filter box narrows the list as the user types; Enter picks the
// current tagline (on an empty filter with none chosen, a random one),
// Ctrl+R draws one as `random --no-repeat` draws (the same rotation),
// Esc closes; Insert adds a tagline, F2 edits the current one in its file,
// Delete removes it, each through the collection's commands.
class PickerWindow : public QWidget {
  Q_OBJECT

 public:
  PickerWindow(PickerServices services, const std::vector<std::string>& files,
               QWidget* parent = nullptr);

  QLineEdit& filter_box() { return *filter_; }
  QTableView& list() { return *list_; }
  TaglineListModel& model() { return model_; }

  // The tagline shown current, as its file holds it; empty when none is.
  std::string CurrentText() const;

  // The actions, as the keys start them.
  void Pick();
  void DrawRandom();
  void AddTagline();
  void EditCurrent();
  void RemoveCurrent();

 signals:
  // The tagline the user picked (its bytes as the file holds them); the
  // window has closed itself.
  void Picked(const QByteArray& tagline);
  // Closed without a pick.
  void Cancelled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool HandleKey(QObject* watched, QKeyEvent* key);
  void FilterChanged(const QString& text);
  void SelectRow(std::size_t row);
  void ReloadAndSelect(std::size_t file, const std::string& text, int near);
  int CurrentShownRow() const;
  // The current row: where it is shown, its file, and its line as the
  // edit and remove commands name it.
  struct CurrentLine {
    int shown;
    std::size_t file;
    TaglineAt at;
  };
  std::optional<CurrentLine> Current() const;
  std::size_t FileForNew() const;
  void ShowCount();

  PickerServices services_;
  TaglineListModel model_;
  QLineEdit* filter_;
  QTableView* list_;
  QLabel* count_;
  // The user chose the current row (moved to it or drew it): Enter on an
  // empty filter picks it rather than drawing.
  bool chosen_ = false;
  bool placed_ = false;
  bool done_ = false;
};

}  // namespace nimbrel
