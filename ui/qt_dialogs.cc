#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>

namespace nimbrel {

namespace {

// Copies the whole message with Ctrl+C when no part of it is selected, so
// the user need not select it first.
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
};

}  // namespace

QWidget* QtDialogs::Parent() const {
  return owner_ != nullptr && owner_->isEnabled() ? owner_.data() : nullptr;
}

int QtDialogs::MessageBox(const std::string& prompt, int flags,
                          const std::string& title) {
  CopyableMessageBox box(Parent());
  box.setWindowTitle(QString::fromStdString(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(prompt));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse |
                              Qt::TextSelectableByKeyboard);
  switch (flags) {
    case kMbWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case kMbInformation:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  if (flags == kMbYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Anything but a clear Yes (Esc, the close box) refuses.
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes) ? kIdYes : kIdNo;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return kIdOk;
}

std::string QtDialogs::InputBox(const std::string& prompt,
                                const std::string& title,
                                const std::string& default_text) {
  QInputDialog dialog(Parent());
  dialog.setWindowTitle(QString::fromStdString(title));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextValue(QString::fromStdString(default_text));
  if (QLabel* label = dialog.findChild<QLabel*>()) label->setWordWrap(true);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdString();
}

void QtProgramEnd::EndProgram() { QCoreApplication::exit(0); }

}  // namespace nimbrel
