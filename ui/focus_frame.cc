// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/focus_frame.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QProxyStyle>
#include <QStyleOption>

namespace nimbrel {

namespace {

// The application's style, except that the plain frame of the one widget
// it is set on is drawn as a text box's frame.
class TextBoxFrameStyle : public QProxyStyle {
 public:
  TextBoxFrameStyle() : QProxyStyle(QApplication::style()->name()) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                     QPainter* painter, const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element == PE_Frame && frame != nullptr && widget != nullptr &&
        widget->inherits("QAbstractScrollArea")) {
      QProxyStyle::drawPrimitive(PE_FrameLineEdit, frame, painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

}  // namespace

void FrameLikeTextBox(QAbstractScrollArea& list) {
  // Owned by the list, so it lives exactly as long as the list uses it.
  auto* style = new TextBoxFrameStyle;
  style->setParent(&list);
  list.setStyle(style);
}

}  // namespace nimbrel
