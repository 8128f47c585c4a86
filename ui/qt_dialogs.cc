// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace nimbrel {

namespace {

// The title-bar buttons a window manager may draw beside the title: the
// window's icon or menu, minimise, maximise and close.
constexpr int kTitleBarButtons = 4;
// No title-bar button is narrower than this, nor the space at each end.
constexpr int kMinimumButtonWidth = 24;
// Where the platform does not tell its title-bar font, titles are measured
// in the dialog font made bold and this much larger, as many window
// managers draw them.
constexpr double kUntoldTitleScale = 1.25;

// The width a window needs for its whole title to show beside the
// title-bar buttons; a narrower window gets its title cut to "Y...". Never
// more than the screen offers.
int WidthForTitle(const QWidget& window, const QString& title) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  if (font == QApplication::font()) {
    // The title-bar font is not known here, only the dialog font.
    font.setBold(true);
    if (font.pointSizeF() > 0) {
      font.setPointSizeF(font.pointSizeF() * kUntoldTitleScale);
    } else {
      font.setPixelSize(int(std::ceil(font.pixelSize() * kUntoldTitleScale)));
    }
  }
  const QFontMetrics metrics(font);
  const int button = std::max(kMinimumButtonWidth, metrics.height() + 8);
  const int needed =
      metrics.horizontalAdvance(title) + (kTitleBarButtons + 2) * button;
  const QScreen* screen = window.screen();
  return screen == nullptr
             ? needed
             : std::min(needed, screen->availableGeometry().width());
}

// A message box whose whole title shows, and which copies the whole message
// with Ctrl+C when no part of it is selected, so the user need not select
// it first.
class CopyableMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      QLabel* label = findChild<QLabel*>("qt_msgbox_label");
      QString text = label != nullptr && label->hasSelectedText()
                         ? label->selectedText()
                         : this->text();
      QApplication::clipboard()->setText(text);
      return;
    }
    QMessageBox::keyPressEvent(event);
  }

  // QMessageBox fixes its size to its text whenever it lays itself out,
  // leaving the title little room. An empty, hidden strip as wide as the
  // title needs, across the top of the box, makes its own sizing keep that
  // room.
  void showEvent(QShowEvent* event) override {
    KeepRoomForTitle();
    QMessageBox::showEvent(event);
  }

 private:
  void KeepRoomForTitle() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid == nullptr) return;
    if (title_room_ == nullptr || grid->indexOf(title_room_) < 0) {
      title_room_ = new QWidget(this);
      title_room_->setObjectName("title_room");
      title_room_->setFixedHeight(0);
      // Never shown, and yet counted by the layout.
      QSizePolicy policy = title_room_->sizePolicy();
      policy.setRetainSizeWhenHidden(true);
      title_room_->setSizePolicy(policy);
      title_room_->hide();
      grid->addWidget(title_room_, 0, 0, 1, grid->columnCount());
    }
    const QMargins margins = grid->contentsMargins() + contentsMargins();
    title_room_->setMinimumWidth(
        std::max(0, WidthForTitle(*this, windowTitle()) - margins.left() -
                        margins.right()));
  }

  QPointer<QWidget> title_room_;
};

}  // namespace

QWidget* QtDialogs::Parent() const {
  return owner_ != nullptr && owner_->isEnabled() ? owner_.data() : nullptr;
}

Answer QtDialogs::MessageBox(const Notice& notice) {
  const MessageForm& form = FormOf(notice.id);
  return ShowBox(
      {WindowText(notice), std::string(form.title), form.buttons, form.icon});
}

std::string QtDialogs::InputBox(MessageId id, const std::string& default_text) {
  const MessageForm& form = FormOf(id);
  return AskText(std::string(form.text), std::string(form.title), default_text);
}

Answer QtDialogs::ShowBox(const Look& look) {
  CopyableMessageBox box(Parent());
  box.setWindowTitle(QString::fromStdString(look.title));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(look.text));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse |
                              Qt::TextSelectableByKeyboard);
  switch (look.icon) {
    case Icon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case Icon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case Icon::kNone:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  if (look.buttons == Buttons::kYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Anything but a clear Yes (Esc, the close box) refuses.
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes) ? Answer::kYes
                                                               : Answer::kNo;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return Answer::kOk;
}

std::string QtDialogs::AskText(const std::string& prompt,
                               const std::string& title,
                               const std::string& default_text) {
  QInputDialog dialog(Parent());
  dialog.setWindowTitle(QString::fromStdString(title));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextValue(QString::fromStdString(default_text));
  dialog.setMinimumWidth(WidthForTitle(dialog, dialog.windowTitle()));
  if (QLabel* label = dialog.findChild<QLabel*>()) label->setWordWrap(true);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdString();
}

void QtProgramEnd::EndProgram() { QCoreApplication::exit(0); }

}  // namespace nimbrel
