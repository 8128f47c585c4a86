// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/tagline_collection.h"

namespace nimbrel {

// The picker's list: the rows of a TaglineCollection that hold the filter,
// the tagline and the name of its file as two columns. Virtual: a row's
// texts are made when the view paints it, never one item per tagline.
class TaglineListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTagline, kFile, kColumns };

  explicit TaglineListModel(QObject* parent = nullptr);

  TaglineCollection& collection() { return collection_; }
  const TaglineCollection& collection() const { return collection_; }

  // Shows the rows holding `filter` (case folded as Find folds it).
  void SetFilter(const QString& filter);
  const std::string& filter() const { return filter_; }
  // After the collection changed: the filter applied again.
  void Refresh();

  // The collection's row shown at `row`.
  std::size_t RowAt(int row) const { return shown_[row]; }
  // Where the collection's row `row` is shown; -1 when the filter hides it.
  int ShownAt(std::size_t row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role) const override;

 private:
  TaglineCollection collection_;
  std::string filter_;
  std::vector<std::uint32_t> shown_;
};

}  // namespace nimbrel
