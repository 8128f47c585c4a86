#include "ui/dir_list_box.h"

#include <QKeyEvent>
#include <QStyle>
#include <algorithm>
#include <filesystem>

namespace nimbrel {

namespace fs = std::filesystem;

std::string NormalFolderPath(const std::string& path) {
  fs::path normal = fs::absolute(fs::path(path)).lexically_normal();
  std::string text = normal.string();
  while (text.size() > normal.root_path().string().size() &&
         (text.back() == '/' || text.back() == fs::path::preferred_separator)) {
    text.pop_back();
  }
  return text;
}

DirListBox::DirListBox(FolderReader& reader, QWidget* parent)
    : QListWidget(parent), reader_(reader) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit OpenRequested(row(item)); });
}

void DirListBox::SetPath(const std::string& path) {
  std::string folder = NormalFolderPath(path);
  std::vector<FolderEntry> entries = reader_.Read(folder);

  std::vector<std::string> subfolders;
  for (FolderEntry& entry : entries) {
    if (entry.is_folder && !IsHiddenName(entry.name)) {
      subfolders.push_back(std::move(entry.name));
    }
  }
  std::sort(subfolders.begin(), subfolders.end(),
            [](const std::string& a, const std::string& b) {
              int order = QString::fromUtf8(a).compare(QString::fromUtf8(b),
                                                       Qt::CaseInsensitive);
              return order != 0 ? order < 0 : a < b;
            });

  // The chain from the root down to the folder itself.
  std::vector<std::string> chain;
  fs::path walked;
  for (const fs::path& part : fs::path(folder)) {
    if (part.empty()) continue;
    walked /= part;
    std::string text = walked.string();
    if (chain.empty() || text != chain.back()) chain.push_back(text);
  }
  if (chain.empty()) chain.push_back(folder);
  chain.back() = folder;

  const QIcon open_icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed_icon = style()->standardIcon(QStyle::SP_DirIcon);
  clear();
  folders_.clear();
  for (std::size_t depth = 0; depth < chain.size(); ++depth) {
    const std::string& full = chain[depth];
    QString label = depth == 0 ? QString::fromUtf8(full)
                               : QString::fromUtf8(
                                     fs::path(full).filename().string());
    addItem(QString(static_cast<int>(depth) * 2, u' ') + label);
    item(count() - 1)->setIcon(open_icon);
    folders_.push_back(full);
  }
  const int indent = static_cast<int>(chain.size()) * 2;
  for (const std::string& name : subfolders) {
    addItem(QString(indent, u' ') + QString::fromUtf8(name));
    item(count() - 1)->setIcon(closed_icon);
    fs::path child = fs::path(folder) / name;
    folders_.push_back(child.string());
  }
  setCurrentRow(static_cast<int>(chain.size()) - 1);

  bool changed = folder != path_;
  path_ = folder;
  if (changed && on_change_) on_change_();
}

const std::string& DirListBox::FolderAt(int row) const {
  return folders_.at(static_cast<std::size_t>(row));
}

void DirListBox::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentRow() >= 0) {
    emit OpenRequested(currentRow());
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace nimbrel
