// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/list_rows.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QObject>
#include <QToolTip>

namespace nimbrel {

namespace {

// Answers tooltip events on a list's viewport with the full text of the row under the pointer, if
// that row is cut. ShowCutRowsAsTips installs the filter, which asks RowIsCut anew at such an
// event, so resizing needs no bookkeeping.
class CutRowTips : public QObject {
 public:
  explicit CutRowTips(QAbstractItemView& list) : QObject(&list), list_(list) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = list_.indexAt(help->pos());
    if (index.isValid() && RowIsCut(list_, index.row())) {
      QToolTip::showText(help->globalPos(), index.data().toString(),
                         static_cast<QWidget*>(watched),
                         list_.visualRect(index));
    } else {
      QToolTip::hideText();
    }
    return true;
  }

 private:
  QAbstractItemView& list_;
};

}  // namespace

bool RowIsCut(const QAbstractItemView& list, int row) {
  const QModelIndex index = list.model()->index(row, 0);
  if (!index.isValid()) return false;
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.decorationSize = list.iconSize();
  option.features |= QStyleOptionViewItem::HasDisplay;
  const int needed = list.itemDelegate()->sizeHint(option, index).width();
  // Both sides are in viewport pixels: a row that starts at 0 and needs 180 is cut in a viewport
  // 150 wide.
  return list.visualRect(index).left() + needed > list.viewport()->width();
}

void ShowCutRowsAsTips(QAbstractItemView& list) {
  // The list is the filter's parent and deletes it, so the pointer need not be kept.
  list.viewport()->installEventFilter(new CutRowTips(list));
}

}  // namespace nimbrel
