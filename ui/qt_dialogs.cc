// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/screen_fit.h"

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
    // A box without a parent (Mainbox is disabled while a command runs)
    // would open at the screen's centre; it opens over Mainbox instead.
    if (over_ != nullptr) {
      move(over_->frameGeometry().center() - rect().center());
    }
    // Over Mainbox or centred, never past the edge of the screen.
    KeepOnScreen(*this);
  }

 public:
  void OpenOver(QWidget* window) { over_ = window; }

 private:
  QPointer<QWidget> over_;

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

// A text longer than this is never measured for a label: it is long.
constexpr int kLongestLabelText = 2000;
// A text view shows at most this share of the screen's width and height.
constexpr double kViewScreenShare = 0.6;

// A text view over `text` that lays a long line out fast: the view holds
// the text in paragraphs of at most kParagraph characters, broken after a
// space where one is near (Qt lays a paragraph out whole, in time that grows
// faster than its length), and whatever is copied, by Ctrl+C or by drag, is
// taken from `text` itself, without those breaks. Ctrl+C with nothing
// selected copies all of it, as the message boxes do.
class LongTextView : public QPlainTextEdit {
 public:
  LongTextView(const QString& text, QWidget* parent)
      : QPlainTextEdit(parent), text_(text) {
    QString shown;
    shown.reserve(text.size() + text.size() / kParagraph + 1);
    qsizetype from = 0;
    while (from < text.size()) {
      qsizetype to = std::min(text.size(), from + kParagraph);
      if (to < text.size()) {
        const qsizetype space = text.lastIndexOf(' ', to - 1);
        if (space >= to - kSpaceSearch && space > from) to = space + 1;
      }
      if (from > 0) shown += QChar::ParagraphSeparator;
      starts_.push_back(from);
      shown += QStringView(text).mid(from, to - from);
      from = to;
    }
    setPlainText(shown);
  }

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    data->setText(text_.mid(
        Offset(cursor.selectionStart()),
        Offset(cursor.selectionEnd()) - Offset(cursor.selectionStart())));
    return data;
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy) && !textCursor().hasSelection()) {
      QApplication::clipboard()->setText(text_);
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

 private:
  static constexpr qsizetype kParagraph = 10000;
  static constexpr qsizetype kSpaceSearch = 200;

  // Where a position of the view lies in `text`.
  qsizetype Offset(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const int number =
        std::clamp(block.blockNumber(), 0, int(starts_.size()) - 1);
    if (starts_.empty()) return 0;
    return std::min(text_.size(),
                    starts_[std::size_t(number)] + position - block.position());
  }

  QString text_;
  std::vector<qsizetype> starts_;  // where each paragraph begins in text_
};

// True when `text` is too long for a message box's label in a box that
// fits the screen: more lines than the bounded height holds once wrapped,
// or a word wider than the bounded width.
bool TooLongForLabel(const QWidget& box, const QString& text,
                     const QSize& bound) {
  if (text.size() > kLongestLabelText) return true;
  const QFontMetrics metrics(box.font());
  const QRect needed = metrics.boundingRect(QRect(0, 0, bound.width(), 1 << 20),
                                            Qt::TextWordWrap, text);
  return needed.width() > bound.width() || needed.height() > bound.height();
}

// The largest text area a message may take on `box`'s screen.
QSize TextBound(const QWidget& box) {
  const QScreen* screen = box.screen();
  const QSize available =
      screen == nullptr ? QSize(1024, 768) : screen->availableSize();
  return QSize(int(available.width() * kViewScreenShare),
               int(available.height() * kViewScreenShare));
}

// The box for an OK-only message with no icon whose text would make a
// message box larger than the screen (a drawn tagline can be a whole book
// on one line): the text in a read-only view of bounded size, wrapped
// between words or anywhere and scrolled, all of it selectable, and copied
// whole with Ctrl+C.
Answer LongMessageBox(QWidget* parent, const QString& text,
                      const QString& title, const QSize& bound) {
  QDialog box(parent);
  box.setWindowTitle(title);
  auto* view = new LongTextView(text, &box);
  view->setObjectName("long_message");
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                Qt::TextSelectableByKeyboard);
  view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view->setAccessibleName(title);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box,
                   &QDialog::accept);
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(view);
  layout->addWidget(buttons);
  view->setFixedSize(
      std::max(bound.width(), WidthForTitle(box, title) -
                                  layout->contentsMargins().left() -
                                  layout->contentsMargins().right()),
      bound.height());
  box.layout()->setSizeConstraint(QLayout::SetFixedSize);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Ok)->setFocus();
  // Ctrl+C with the focus on OK copies the whole text too.
  auto* copy = new QShortcut(QKeySequence::Copy, &box);
  QObject::connect(copy, &QShortcut::activated, view, [view, text] {
    if (!view->textCursor().hasSelection()) {
      QApplication::clipboard()->setText(text);
    } else {
      view->copy();
    }
  });
  // Sized before it is placed, so that it opens centred.
  box.adjustSize();
  box.exec();
  return Answer::kOk;
}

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
  if (Parent() == nullptr) box.OpenOver(owner_);
  if (look.buttons == Buttons::kOk && look.icon == Icon::kNone) {
    const QString text = QString::fromStdString(look.text);
    const QSize bound = TextBound(box);
    if (TooLongForLabel(box, text, bound)) {
      return LongMessageBox(Parent(), text, QString::fromStdString(look.title),
                            bound);
    }
  }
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
