// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dir_list_box.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <filesystem>

#include "ui/focus_frame.h"
#include "ui/list_rows.h"
#include "ui/native_path.h"
#include "ui/twips.h"

namespace nimbrel {

namespace fs = std::filesystem;

namespace {

constexpr int kIndent = 10;  // pixels per level of the folder tree, at 1x
constexpr int kDepthRole = Qt::UserRole;

// Draws each row moved right by its depth, icon included, so the rows read
// as a path from the root down. The list always shows its left edge, so
// deep down the levels draw closer together: the deepest row (the
// subfolders') still starts with its icon and a few letters of its name.
class IndentDelegate : public QStyledItemDelegate {
 public:
  explicit IndentDelegate(DirListBox* list)
      : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem moved(option);
    // Only the left edge moves; the right edge stays, so a deep row gets narrower rather than
    // running out of the list.
    moved.rect.adjust(index.data(kDepthRole).toInt() * Indent(), 0, 0, 0);
    QStyledItemDelegate::paint(painter, moved, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += index.data(kDepthRole).toInt() * Indent();
    return size;
  }

 private:
  // The step per level: the full indent if the deepest row still fits, else an even share of the
  // room. With a scale of 1, a 200 pixel viewport and 7 pixel letters, room is 200 - 16 - 6 - 28 =
  // 150: 10 levels would get 15, cut to 10, while 20 levels get 7. A list too narrow for any
  // indent gives 0.
  int Indent() const {
    const int full = Scaled(kIndent);
    const int deepest = list_->Depth();
    // The root alone needs no indent, and the division below needs a depth above zero.
    if (deepest <= 0) return full;
    const int text = list_->fontMetrics().averageCharWidth() * 4;
    const int room = list_->viewport()->width() - list_->iconSize().width() -
                     Scaled(6) - text;
    return std::clamp(room / deepest, 0, full);
  }

  const DirListBox* list_;
};

}  // namespace

// A relative path is taken from the process's working directory. The work is on the text alone:
// symbolic links aren't resolved, and "/a/b/../c/" becomes "/a/c".
std::string NormalFolderPath(const std::string& path) {
  fs::path normal = fs::absolute(NativePath(path)).lexically_normal();
  std::string text = PathName(normal);
  // lexically_normal keeps a trailing separator. Stopping at the root's length leaves "/" or "C:\"
  // whole.
  while (text.size() > PathName(normal.root_path()).size() &&
         (text.back() == '/' || text.back() == fs::path::preferred_separator)) {
    text.pop_back();
  }
  return text;
}

// The reader is kept by reference and must outlive the list.
DirListBox::DirListBox(FolderReader& reader, QWidget* parent)
    : QListWidget(parent), reader_(reader) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  FrameLikeTextBox(*this);
  setIconSize(QSize(Scaled(16), Scaled(16)));
  setItemDelegate(new IndentDelegate(this));
  ShowCutRowsAsTips(*this);
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit OpenRequested(row(item)); });
}

void DirListBox::SetPath(const std::string& path) {
  // The argument is used only here: it may be a reference from FolderAt, which folders_.clear()
  // below invalidates.
  std::string folder = NormalFolderPath(path);
  // Read before any member or row is touched, so an exception leaves the old listing in place.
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
              // Names that differ only by case fall back to byte order, so "Docs" comes before
              // "docs" whatever order the reader gave.
              return order != 0 ? order < 0 : a < b;
            });

  // The chain from the root down to the folder itself.
  std::vector<std::string> chain;
  // For "/home/u" the chain becomes "/", "/home", "/home/u"; for a root it is that root alone.
  fs::path walked = NativePath(folder).root_path();
  chain.push_back(PathName(walked));
  for (const fs::path& part : NativePath(folder).relative_path()) {
    if (part.empty()) continue;
    walked /= part;
    chain.push_back(PathName(walked));
  }
  // The current folder's row then holds exactly the string that becomes Path.
  chain.back() = folder;

  const QIcon open_icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed_icon = style()->standardIcon(QStyle::SP_DirIcon);
  clear();
  // folders_ is indexed by row, so it is emptied with the rows, and each AddRow below is paired
  // with one push_back.
  folders_.clear();
  for (std::size_t depth = 0; depth < chain.size(); ++depth) {
    const std::string& full = chain[depth];
    // A root has no file name part, so its row shows the full path.
    QString label =
        depth == 0 ? QString::fromUtf8(full)
                   : QString::fromUtf8(PathName(NativePath(full).filename()));
    AddRow(open_icon, label, static_cast<int>(depth));
    folders_.push_back(full);
  }
  const int depth = static_cast<int>(chain.size());
  for (const std::string& name : subfolders) {
    AddRow(closed_icon, QString::fromUtf8(name), depth);
    fs::path child = NativePath(folder) / NativePath(name);
    folders_.push_back(PathName(child));
  }
  // A chain of 3 has depths 0 to 2 and its subfolders are at 3, so the deepest row is at 3 with
  // subfolders and at 2 without.
  depth_ = subfolders.empty() ? depth - 1 : depth;
  current_row_ = static_cast<int>(chain.size()) - 1;
  setCurrentRow(current_row_);

  // Both sides are normalized, so another spelling of the same folder rereads it without calling
  // the handler. The handler runs last and sees the new rows and path.
  bool changed = folder != path_;
  path_ = folder;
  if (changed && on_change_) on_change_();
}

void DirListBox::AddRow(const QIcon& icon, const QString& label, int depth) {
  addItem(label);
  QListWidgetItem* row = item(count() - 1);
  row->setIcon(icon);
  row->setData(kDepthRole, depth);
}

// The reference lasts until the next SetPath. A row outside the list, -1 included, throws
// std::out_of_range.
const std::string& DirListBox::FolderAt(int row) const {
  return folders_.at(static_cast<std::size_t>(row));
}

void DirListBox::HighlightCurrentFolder() { setCurrentRow(current_row_); }

void DirListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QListWidget::scrollTo(index, hint);
  // Up and down only: every row starts at the left edge, where the root's
  // row and the icons are.
  horizontalScrollBar()->setValue(0);
}

void DirListBox::keyPressEvent(QKeyEvent* event) {
  // Enter is consumed here and doesn't reach the base class; with no current row it is passed on
  // like other keys.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentRow() >= 0) {
    emit OpenRequested(currentRow());
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace nimbrel
