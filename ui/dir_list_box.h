// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/folder_reader.h"

namespace nimbrel {

// The folder list: the folders from the root down to the current folder,
// then the current folder's subfolders (hidden ones left out), each with a
// folder icon and indented by its depth. Double-click or Enter on a row asks to
// open that folder; the owner decides by setting Path, so that it can report a
// folder that cannot be read.
class DirListBox : public QListWidget {
  Q_OBJECT

 public:
  DirListBox(FolderReader& reader, QWidget* parent);

  const std::string& Path() const { return path_; }
  // Lists `path` and makes it the current folder. The change handler runs
  // inside this call, before it returns, whenever the path differs from the
  // old one. Throws FileError, with nothing changed, when the folder cannot
  // be read.
  void SetPath(const std::string& path);
  void SetChangeHandler(std::function<void()> handler) {
    on_change_ = std::move(handler);
  }
  // The folder shown in `row`.
  const std::string& FolderAt(int row) const;
  // Moves the highlight back to the current folder's row, where the user
  // may have moved it away from without opening another folder.
  void HighlightCurrentFolder();
  // The depth of the deepest row: 0 for the root.
  int Depth() const { return depth_; }
  void scrollTo(const QModelIndex& index,
                ScrollHint hint = EnsureVisible) override;

 signals:
  void OpenRequested(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddRow(const QIcon& icon, const QString& label, int depth);

  FolderReader& reader_;
  std::string path_;
  std::vector<std::string> folders_;  // full path of each row
  int current_row_ = -1;              // the row of Path
  int depth_ = 0;
  std::function<void()> on_change_;
};

// `path` made absolute and lexically normal, without a trailing separator
// unless it is a root.
std::string NormalFolderPath(const std::string& path);

}  // namespace nimbrel
