// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tagline_list_model.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace nimbrel {

namespace {

// A filter typed on searches only the rows shown when they are at most
// this share of the collection; above it, one search of all is faster.
constexpr std::size_t kNarrowShare = 4;

}  // namespace

TaglineListModel::TaglineListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void TaglineListModel::SetFilter(const QString& filter) {
  std::string part = filter.toStdString();
  // A text typed on from the last one is held only by rows that held that
  // one (the texts are whole characters of UTF-8, so the last one's
  // characters stay as they were): where those are few, only they are
  // searched.
  const bool narrows = !filter_.empty() && part.starts_with(filter_) &&
                       shown_.size() <= collection_.size() / kNarrowShare;
  filter_ = std::move(part);
  if (!narrows) {
    Refresh();
    return;
  }
  beginResetModel();
  shown_ = collection_.MatchingAmong(filter_, shown_);
  endResetModel();
}

void TaglineListModel::Refresh() {
  beginResetModel();
  shown_ = collection_.Matching(filter_);
  // A view's rows are counted in int.
  const std::size_t most = std::numeric_limits<int>::max();
  if (shown_.size() > most) shown_.resize(most);
  endResetModel();
}

int TaglineListModel::ShownAt(std::size_t row) const {
  const auto at = std::lower_bound(shown_.begin(), shown_.end(), row);
  if (at == shown_.end() || *at != row) return -1;
  return static_cast<int>(at - shown_.begin());
}

int TaglineListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TaglineListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TaglineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole &&
      role != Qt::AccessibleTextRole) {
    return {};
  }
  const std::size_t row = shown_[index.row()];
  if (index.column() == kTagline) {
    const std::string_view text = collection_.Text(row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  const QString path =
      QString::fromStdString(collection_.files()[collection_.FileOf(row)]);
  return role == Qt::ToolTipRole ? path : QFileInfo(path).fileName();
}

QVariant TaglineListModel::headerData(int section, Qt::Orientation orientation,
                                      int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == kTagline ? tr("Tagline") : tr("File");
}

}  // namespace nimbrel
