// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_list_box.h"

#include <QScrollBar>
#include <algorithm>

#include "ui/focus_frame.h"
#include "ui/list_rows.h"

namespace nimbrel {

// Shows one folder's matching files as rows and keeps their on-disk names beside them. SetPath,
// SetPattern and Refresh all go through List, which reads, filters and sorts before it replaces
// rows and names together, so a row number also indexes names_. That shared order is how FileName
// turns the selected row back into bytes.
FileListBox::FileListBox(FolderReader& reader, QWidget* parent)
    : QListWidget(parent), reader_(reader) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  FrameLikeTextBox(*this);
  setUniformItemSizes(true);
  ShowCutRowsAsTips(*this);
}

void FileListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QListWidget::scrollTo(index, hint);
  // A long name is shown from its start; its tip shows the rest.
  horizontalScrollBar()->setValue(0);
}

void FileListBox::SetPath(const std::string& path) { List(path); }

void FileListBox::SetPattern(const QString& pattern) {
  pattern_text_ = pattern;
  pattern_ = NamePattern(pattern);
  // Before the first SetPath there is no folder to read, so the pattern only waits for it.
  if (!path_.empty()) List(path_);
}

void FileListBox::Refresh() { List(path_); }

void FileListBox::List(const std::string& path) {
  // Read may throw, so it runs before any member changes: path, names and rows then still describe
  // the old folder.
  std::vector<FolderEntry> entries = reader_.Read(path);
  struct Row {
    QString shown;
    std::string name;
  };
  std::vector<Row> rows;
  for (FolderEntry& entry : entries) {
    if (!entry.is_file || IsHiddenName(entry.name)) continue;
    QString shown = QString::fromUtf8(entry.name);
    if (!pattern_.Matches(shown)) continue;
    rows.push_back({shown, std::move(entry.name)});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
    // Names that differ only in case, such as A.txt and a.txt, compare as 0 and fall back to their
    // bytes, which put A.txt first.
    return order != 0 ? order < 0 : a.name < b.name;
  });

  path_ = path;
  names_.clear();
  QStringList shown;
  for (Row& row : rows) {
    shown.push_back(row.shown);
    names_.push_back(std::move(row.name));
  }
  clear();
  addItems(shown);
  setCurrentRow(-1);
  clearSelection();
}

int FileListBox::ListIndex() const {
  QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.front());
}

void FileListBox::SetListIndex(int index) {
  // With three files, 0 to 2 select a row, while -1 or 3 clears the selection.
  if (index < 0 || index >= ListCount()) {
    setCurrentRow(-1);
    clearSelection();
    return;
  }
  setCurrentRow(index);
}

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(
    const QModelIndex& index, const QEvent* event) const {
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  // Nor does Ctrl with a click or the space bar take the selected file's
  // selection away.
  const QItemSelectionModel::SelectionFlags command =
      QListWidget::selectionCommand(index, event);
  if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
    return QItemSelectionModel::ClearAndSelect;
  }
  return command;
}

std::string FileListBox::FileName() const {
  int index = ListIndex();
  return index < 0 ? std::string() : names_[static_cast<std::size_t>(index)];
}

}  // namespace nimbrel
