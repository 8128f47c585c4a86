// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidget>
#include <string>
#include <vector>

#include "ui/folder_reader.h"
#include "ui/name_pattern.h"

namespace nimbrel {

// The file list: the files of one folder whose names match a pattern,
// sorted alphabetically without regard to case. Folders and hidden files
// are left out. Listing is synchronous: after SetPath, SetPattern or
// Refresh, ListCount is already right, and no entry is selected.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  FileListBox(FolderReader& reader, QWidget* parent);

  const std::string& Path() const { return path_; }
  // Lists `path`; throws FileError and keeps the old listing when the
  // folder cannot be read.
  void SetPath(const std::string& path);
  const QString& Pattern() const { return pattern_text_; }
  // Lists the folder anew with `pattern`; the pattern is kept even when
  // the listing fails.
  void SetPattern(const QString& pattern);
  void Refresh();

  int ListCount() const { return static_cast<int>(names_.size()); }
  // The selected row, -1 when none.
  int ListIndex() const;
  void SetListIndex(int index);
  // The selected file's name, the empty text when none is selected.
  std::string FileName() const;
  void scrollTo(const QModelIndex& index,
                ScrollHint hint = EnsureVisible) override;

 protected:
  // A click on the blank space below the files keeps the selection, and a
  // Ctrl+click on the selected file leaves it selected: the window has no
  // way to clear it on purpose, and a command without a file would only
  // say that the input file does not exist.
  QItemSelectionModel::SelectionFlags selectionCommand(
      const QModelIndex& index, const QEvent* event) const override;

 private:
  void List(const std::string& path);

  FolderReader& reader_;
  std::string path_;
  QString pattern_text_;
  NamePattern pattern_;
  std::vector<std::string> names_;  // in row order, bytes as on disk
};

}  // namespace nimbrel
