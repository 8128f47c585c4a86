// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/program_title.h"

#include <QFont>

#include "ui/twips.h"

namespace nimbrel {

// Builds the title as a child label that `parent` owns and deletes, placed by fixed geometry;
// FontScale() is read once, so a later change does not resize it.
QLabel* AddProgramTitle(QWidget* parent, const char* name, const QRect& place) {
  auto* title = new QLabel("The Nimbrel!", parent);
  title->setObjectName(name);
  title->setGeometry(place);
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont font("Times New Roman");
  font.setPointSizeF(21.75 * FontScale());
  font.setWeight(QFont::Normal);
  title->setFont(font);
  return title;
}

}  // namespace nimbrel
