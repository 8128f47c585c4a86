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
    // Styles may draw a text box's frame as a plain frame, through the
    // proxy, which is this style again: that inner plain frame is drawn as
    // the base style draws it, or the two would call each other forever.
    if (element == PE_Frame && frame != nullptr && widget != nullptr &&
        widget->inherits("QAbstractScrollArea") && !drawing_text_box_frame_) {
      drawing_text_box_frame_ = true;
      QProxyStyle::drawPrimitive(PE_FrameLineEdit, frame, painter, widget);
      drawing_text_box_frame_ = false;
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  // Painting happens on one thread only.
  mutable bool drawing_text_box_frame_ = false;
};

}  // namespace

void FrameLikeTextBox(QAbstractScrollArea& list) {
  // Owned by the list, so it lives exactly as long as the list uses it.
  auto* style = new TextBoxFrameStyle;
  style->setParent(&list);
  list.setStyle(style);
}

}  // namespace nimbrel
