// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt message and input boxes, answered by a timer from inside their own
// event loop; a box that never appears, or is not answered, is closed after
// a few seconds so that no test can hang.
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace nimbrel {
namespace {

// Calls `answer` with the modal box once it is open, from inside its loop.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
  // Returns at once, so a test must call this before the call that shows the box: that call blocks
  // in the box's own event loop, and only there does this timer fire. The answers can therefore
  // capture the test's locals by reference, as the test is still waiting inside the blocking call
  // when they run.
  auto* poll = new QTimer(qApp);  // deletes itself once done
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, started, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    // No box yet: look again at the next tick, 10 ms later. After 5 seconds the polling ends
    // without calling the answer, and the test's locals keep their starting values.
    if (modal == nullptr && started->elapsed() < 5000) return;
    // Stopped before the answer runs, so that one call here answers one box even if the answer
    // lets further events be processed. The timer is released with deleteLater because this
    // lambda, with the captured answer it is about to call, belongs to the timer's connection.
    poll->stop();
    poll->deleteLater();
    if (modal == nullptr) return;
    answer(modal);
    // Whatever the answer left open is closed so the test goes on.
    QTimer::singleShot(2000, [] {
      // The modal widget is looked up afresh instead of keeping the pointer from above, since by
      // now an answered box may already have been destroyed.
      if (QWidget* left = QApplication::activeModalWidget()) left->close();
    });
  });
  poll->start(10);
}

// The cast is unchecked, so the modal widget must really be a QMessageBox. The result is null when
// the box lacks that standard button.
QAbstractButton* ButtonOf(QWidget* box, QMessageBox::StandardButton which) {
  return static_cast<QMessageBox*>(box)->button(which);
}

// A box as the classic flag number (buttons plus icon) describes it.
QtDialogs::Look Look(const std::string& text, int flags,
                     const std::string& title) {
  // Buttons come from the bit of value 4, the icon from the range the whole number falls in. For
  // example 52 is 48 + 4: the bit is set, so Yes and No, and 52 is at least 48 but below 64, so a
  // warning. 64 has to be tested first because it also passes the test for 48. Anything below 48
  // has no icon.
  return {text, title, (flags & 4) != 0 ? Buttons::kYesNo : Buttons::kOk,
          flags >= 64   ? Icon::kInformation
          : flags >= 48 ? Icon::kWarning
                        : Icon::kNone};
}

}  // namespace

// QTest runs the private slots as tests, and a slot ending in _data supplies the rows for the slot
// of the same name without that ending. A new test must be declared among these slots to be run.
class QtDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void MessageBoxShowsTheIconAndButtonsTheFlagsAsk_data();
  void MessageBoxShowsTheIconAndButtonsTheFlagsAsk();
  void YesNoAnswers_data();
  void YesNoAnswers();
  void MessageTextCanBeSelectedAndCopied();
  void InputBoxReturnsTheTextOrEmptyOnCancel();
  void OpensOverTheOwnerOnlyWhileItIsEnabled();
  void EveryMessageShowsItsRowOfTheTable();
  void WholeTitleFitsBesideTheTitleBarButtons_data();
  void WholeTitleFitsBesideTheTitleBarButtons();
  void TitleMeasuredInTheTitleBarFontWhereKnown();
  void LongMessageKeepsItsWidthAndLongTitleTheScreens();
  void LongTaglineFitsTheScreenWholeAndCopiable_data();
  void LongTaglineFitsTheScreenWholeAndCopiable();
};

void QtDialogsTest::MessageBoxShowsTheIconAndButtonsTheFlagsAsk_data() {
  // Icon and buttons travel as int, which QFETCH can read back without registering a type; the
  // column names must match the variables fetched in the test.
  QTest::addColumn<int>("flags");
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("buttons");
  QTest::newRow("ok alone")
      << 0 << int(QMessageBox::NoIcon) << int(QMessageBox::Ok);
  QTest::newRow("warning") << 48 << int(QMessageBox::Warning)
                           << int(QMessageBox::Ok);
  QTest::newRow("information")
      << 64 << int(QMessageBox::Information) << int(QMessageBox::Ok);
  QTest::newRow("yes no") << 4 << int(QMessageBox::NoIcon)
                          << int(QMessageBox::Yes | QMessageBox::No);
  // Buttons and icon are read apart: a question with an icon still asks.
  QTest::newRow("yes no with a warning")
      << 52 << int(QMessageBox::Warning)
      << int(QMessageBox::Yes | QMessageBox::No);
}

void QtDialogsTest::MessageBoxShowsTheIconAndButtonsTheFlagsAsk() {
  QFETCH(int, flags);
  QFETCH(int, icon);
  QFETCH(int, buttons);
  QtDialogs dialogs;
  QString title, text;
  // -1 is no icon value and no button set of the table, so a box that was never answered fails the
  // comparisons below.
  int seen_icon = -1, seen_buttons = -1;
  Qt::TextFormat format = Qt::AutoText;
  WhenModalOpens([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    // A failed check in an answer leaves only the lambda, not the test function. The box then
    // stays open until the timer in WhenModalOpens closes it.
    QVERIFY(box != nullptr);
    title = box->windowTitle();
    text = box->text();
    format = box->textFormat();
    seen_icon = box->icon();
    seen_buttons = int(box->standardButtons());
    // The default button is pressed where there is one, otherwise the first. The last check
    // expects Yes whenever bit 4 is set, so for a question this has to be the Yes button.
    box->defaultButton() ? box->defaultButton()->click()
                         : box->buttons().front()->click();
  });
  const Answer answer =
      dialogs.ShowBox(Look("Done <b>Sorting</b>!", flags, "Yaaaa!"));
  QCOMPARE(title, QString("Yaaaa!"));
  QCOMPARE(text, QString("Done <b>Sorting</b>!"));
  QCOMPARE(format, Qt::PlainText);  // a tagline is never markup
  QCOMPARE(seen_icon, icon);
  QCOMPARE(seen_buttons, buttons);
  QVERIFY(answer == ((flags & 4) != 0 ? Answer::kYes : Answer::kOk));
}

void QtDialogsTest::YesNoAnswers_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("answer");
  QTest::newRow("yes") << "yes" << int(Answer::kYes);
  QTest::newRow("no") << "no" << int(Answer::kNo);
  // Dismissing the question with Escape must give the same answer as No.
  QTest::newRow("escape") << "escape" << int(Answer::kNo);
}

void QtDialogsTest::YesNoAnswers() {
  QFETCH(QString, how);
  QFETCH(int, answer);
  QtDialogs dialogs;
  WhenModalOpens([how](QWidget* box) {
    // Exactly one of the three conditions holds for each row of the table.
    if (how == "yes") ButtonOf(box, QMessageBox::Yes)->click();
    if (how == "no") ButtonOf(box, QMessageBox::No)->click();
    if (how == "escape") QTest::keyClick(box, Qt::Key_Escape);
  });
  QCOMPARE(int(dialogs.MessageBox({MessageId::kOutputExists})), answer);
}

void QtDialogsTest::MessageTextCanBeSelectedAndCopied() {
  QtDialogs dialogs;
  // A known text is put there first, so that a copy that does nothing cannot pass on what an
  // earlier test left on the clipboard.
  QApplication::clipboard()->setText("before");
  Qt::TextInteractionFlags flags;
  WhenModalOpens([&](QWidget* box) {
    // This is the object name Qt itself gives the text label inside a QMessageBox.
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label != nullptr);
    flags = label->textInteractionFlags();
    // The key goes to the box, not to the label, and nothing has been selected; the clipboard must
    // still receive the bare message. It has to come before the click, which closes the box.
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    ButtonOf(box, QMessageBox::Ok)->click();
  });
  dialogs.MessageBox(
      {.id = MessageId::kTagline, .text = "A closed mouth gathers no foot."});
  QVERIFY(flags & Qt::TextSelectableByMouse);
  QVERIFY(flags & Qt::TextSelectableByKeyboard);
  QCOMPARE(QApplication::clipboard()->text(),
           QString("A closed mouth gathers no foot."));
}

void QtDialogsTest::InputBoxReturnsTheTextOrEmptyOnCancel() {
  QtDialogs dialogs;
  QString title, prompt, preset;
  WhenModalOpens([&](QWidget* widget) {
    auto* input = qobject_cast<QInputDialog*>(widget);
    QVERIFY(input != nullptr);
    title = input->windowTitle();
    prompt = input->labelText();
    // Read before setTextValue replaces it, since the preset is checked too.
    preset = input->textValue();
    input->setTextValue("/usr/bin/vi");
    input->accept();
  });
  QCOMPARE(dialogs.InputBox(MessageId::kEditorPrompt, "notepad.exe"),
           std::string("/usr/bin/vi"));
  QCOMPARE(title, QString("Text Editor"));
  QCOMPARE(prompt,
           QString("Please input the name and path (if needed) of the text "
                   "editor you want to open files with."));
  QCOMPARE(preset, QString("notepad.exe"));

  // The second box is cancelled with the preset still in its field; the result must be empty and
  // not "notepad.exe".
  WhenModalOpens(
      [](QWidget* widget) { static_cast<QDialog*>(widget)->reject(); });
  QCOMPARE(dialogs.InputBox(MessageId::kEditorPrompt, "notepad.exe"),
           std::string());
}

void QtDialogsTest::OpensOverTheOwnerOnlyWhileItIsEnabled() {
  // Declared before the dialogs object, so it is destroyed after it and the owner pointer handed
  // over below stays valid throughout.
  QWidget owner;
  // Away from the screen's centre, where a box without a parent would go.
  owner.setGeometry(40, 60, 600, 400);
  owner.show();
  QtDialogs dialogs;
  // Set once, while the enabled state changes in the loop, so the state has to be looked at each
  // time a box opens.
  dialogs.SetOwner(&owner);
  for (bool enabled : {true, false}) {
    owner.setEnabled(enabled);
    // The starting values are chosen to fail: with the owner disabled the parent must become null,
    // and in both rounds the box must be found enabled.
    QWidget* parent = &owner;
    bool box_enabled = false;
    QPoint centre;
    WhenModalOpens([&](QWidget* box) {
      parent = box->parentWidget();
      box_enabled = box->isEnabled();
      centre = box->frameGeometry().center();
      ButtonOf(box, QMessageBox::Ok)->click();
    });
    // As any box a command shows with Mainbox disabled ("Sorry!", say).
    dialogs.MessageBox({MessageId::kDoneSorting});
    // A disabled owner must not become the parent, yet the centring check below applies in that
    // round as well.
    QCOMPARE(parent, enabled ? &owner : nullptr);
    QVERIFY(box_enabled);
    const QPoint off = centre - owner.frameGeometry().center();
    // The horizontal and vertical offsets are added: 3 and 1 pixels pass, 3 and 2 do not.
    QVERIFY2(off.manhattanLength() <= 4,
             qPrintable(QString("%1,%2 off").arg(off.x()).arg(off.y())));
  }
}

// Each message of the table opens with its own text, title, icon and
// buttons, whatever the notice adds.
void QtDialogsTest::EveryMessageShowsItsRowOfTheTable() {
  QtDialogs dialogs;
  for (const MessageForm& form : MessageForms()) {
    if (form.id == MessageId::kEditorPrompt) continue;  // an input box
    // Every message gets a file, text and reason, whether its row uses them or not, so that
    // surplus fields are shown to leave title, icon and buttons alone.
    const Notice notice{.id = form.id,
                        .file = "/tags/a b.txt",
                        .text = "the text",
                        .reason = "Permission denied",
                        .number = form.id == MessageId::kFileError ? 70 : 0};
    QString title, text;
    int icon = -1, buttons = -1;
    WhenModalOpens([&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      QVERIFY(box != nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = int(box->standardButtons());
      // Any button will do here, as the answer is not checked; the click only ends the blocking
      // call.
      box->buttons().front()->click();
    });
    dialogs.MessageBox(notice);
    // All rows share one test function, so the id is the failure message that tells which one went
    // wrong. The first failure ends the loop.
    const std::string id = std::to_string(int(form.id));
    // Built from pointer and length, so the title in the table need not end in a null character.
    QVERIFY2(title == QString::fromUtf8(form.title.data(),
                                        qsizetype(form.title.size())),
             id.c_str());
    // The expected text comes from WindowText itself: this checks that the box shows that text
    // unchanged, not how it is worded.
    QVERIFY2(text.toStdString() == WindowText(notice), id.c_str());
    const int want_icon = form.icon == Icon::kWarning ? QMessageBox::Warning
                          : form.icon == Icon::kInformation
                              ? QMessageBox::Information
                              : QMessageBox::NoIcon;
    QVERIFY2(icon == want_icon, id.c_str());
    QVERIFY2(buttons == int(form.buttons == Buttons::kYesNo
                                ? QMessageBox::Yes | QMessageBox::No
                                : QMessageBox::Ok),
             id.c_str());
  }
}

namespace {

// Room a window manager takes beside the title: at least four buttons (the
// window menu, minimise, maximise, close) of 24 pixels.
constexpr int kButtonsRoom = 4 * 24;

// The title is measured in the application font made bold, in pixels, as an estimate of what the
// title bar needs.
int BoldAdvance(const QString& text) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(text);
}

// The width of a message box as it opens.
int OpenedWidth(const std::string& prompt, int flags,
                const std::string& title) {
  QtDialogs dialogs;
  int width = -1;
  WhenModalOpens([&](QWidget* box) {
    // Taken before the click closes the box. It is the width without the window frame, and stays
    // -1 if no box opened.
    width = box->width();
    static_cast<QMessageBox*>(box)->buttons().front()->click();
  });
  dialogs.ShowBox(Look(prompt, flags, title));
  return width;
}

}  // namespace

void QtDialogsTest::WholeTitleFitsBesideTheTitleBarButtons_data() {
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<int>("flags");
  QTest::addColumn<QString>("title");
  // The prompts are mostly short, down to an empty one, so that the text alone may leave the box
  // too narrow for its title.
  QTest::newRow("done sorting") << "Done Sorting!" << 0 << "Yaaaa!";
  QTest::newRow("short tagline") << "Hi." << 0 << "Your tagline:";
  QTest::newRow("question")
      << "Output file is input file!  Overwrite?" << 4 << "Uh, Oh";
  QTest::newRow("refusal") << "You must select a file!" << 48 << "Stupid!";
  QTest::newRow("empty") << "" << 0 << "Ahh!";
  QTest::newRow("information") << "65535." << 64 << "Sorry!";
}

void QtDialogsTest::WholeTitleFitsBesideTheTitleBarButtons() {
  QFETCH(QString, prompt);
  QFETCH(int, flags);
  QFETCH(QString, title);
  const int width =
      OpenedWidth(prompt.toStdString(), flags, title.toStdString());
  // With 96 pixels of button room, a title 60 pixels wide needs a box of at least 156.
  QVERIFY2(width >= BoldAdvance(title) + kButtonsRoom,
           qPrintable(QString("%1 pixels").arg(width)));

  // The input box too.
  QtDialogs dialogs;
  int input_width = -1;
  WhenModalOpens([&](QWidget* box) {
    input_width = box->width();
    static_cast<QDialog*>(box)->reject();
  });
  dialogs.AskText("Name?", title.toStdString(), "");
  QVERIFY(input_width >= BoldAdvance(title) + kButtonsRoom);
}

void QtDialogsTest::TitleMeasuredInTheTitleBarFontWhereKnown() {
  // A platform that tells a large title-bar font gets a box wide enough
  // for the title in that font.
  const QFont before = QApplication::font("QMdiSubWindowTitleBar");
  QFont title_font = QApplication::font();
  // Far larger than a usual interface font, so a box measured only in the application font would
  // come out too narrow.
  title_font.setPixelSize(40);
  QApplication::setFont(title_font, "QMdiSubWindowTitleBar");
  const int width = OpenedWidth("Done Finding!", 0, "Yaaaa!");
  // Restored before the check, because a failing QVERIFY returns at once and would leave the large
  // font in place for the tests that follow.
  QApplication::setFont(before, "QMdiSubWindowTitleBar");
  QVERIFY(width >=
          QFontMetrics(title_font).horizontalAdvance("Yaaaa!") + kButtonsRoom);
}

void QtDialogsTest::LongMessageKeepsItsWidthAndLongTitleTheScreens() {
  const std::string message =
      "The current maximum number of taglines is 65535.  Bug me if you want "
      "a new version.";
  // The message is already wider than its title needs, so having a title or none must make no
  // difference to the width.
  QCOMPARE(OpenedWidth(message, 64, "Sorry!"), OpenedWidth(message, 64, ""));
  const int screen = QGuiApplication::primaryScreen()->availableSize().width();
  // Room for the title gives way to the screen: 400 wide letters must not push the box beyond the
  // available width.
  QVERIFY(OpenedWidth("Done!", 0, std::string(400, 'W')) <= screen);
}

void QtDialogsTest::LongTaglineFitsTheScreenWholeAndCopiable_data() {
  QTest::addColumn<QString>("tagline");
  // The sentence with its space is 33 characters, so the loop stops at 1058 copies, 34,914
  // characters, and left() cuts that to 34,890. The text thus ends in the middle of a sentence,
  // after "A rolling".
  QString words;
  while (words.size() < 34890) words += "A rolling stone gathers no moss. ";
  QTest::newRow("34,890 characters of words") << words.left(34890);
  QTest::newRow("5,000 characters without a space") << QString(5000, 'x');
  QTest::newRow("30,000 characters without a space") << QString(30000, 'x');
  QTest::newRow("a line of 1 MB") << QString(1 << 20, 'q');
  QTest::newRow("a short line") << QString("A closed mouth gathers no foot.");
}

void QtDialogsTest::LongTaglineFitsTheScreenWholeAndCopiable() {
  QFETCH(QString, tagline);
  QtDialogs dialogs;
  QApplication::clipboard()->setText("before");
  QRect frame, ok_place, screen;
  QString title, shown;
  bool ok_visible = false;
  WhenModalOpens([&](QWidget* box) {
    title = box->windowTitle();
    frame = box->frameGeometry();
    screen = box->screen()->availableGeometry();
    QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    ok_visible = buttons.front()->isVisible();
    // The button's place is mapped to the box and then moved by the box's position on the desktop,
    // without its frame, so that it can be compared with the screen's rectangle.
    ok_place = QRect(buttons.front()->mapTo(box, QPoint(0, 0)),
                     buttons.front()->size())
                   .translated(box->geometry().topLeft());
    // Whatever shows the text holds all of it, a label or a text view.
    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
      shown = label->text();
    }
    // Runs after the label was read, so when a box has both, the text of the view is what counts.
    if (auto* view = box->findChild<QPlainTextEdit*>()) {
      // Selected whole, it copies the tagline, nothing added.
      view->selectAll();
      view->copy();
      shown = QApplication::clipboard()->text();
      // So does a part of it across the view's own paragraph breaks.
      QTextCursor part(view->document());
      // The selection spans 21 document positions but 20 characters are expected. The paragraph
      // break inside it takes up a position and must not reach the clipboard.
      part.setPosition(9990);
      part.setPosition(10011, QTextCursor::KeepAnchor);
      view->setTextCursor(part);
      view->copy();
      // Only the rows of 30,000 characters and of 1 MB qualify: the others contain spaces or end
      // before position 10011.
      if (tagline.size() > 10011 && !tagline.contains(' ')) {
        QCOMPARE(QApplication::clipboard()->text(), tagline.mid(9990, 20));
      }
      // Moving the cursor drops the selection, so the key press below must copy the whole tagline
      // with nothing selected. That copy also replaces the partial one and is what the last check
      // reads.
      view->moveCursor(QTextCursor::Start);
      view->setFocus();
      QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    } else {
      QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    }
    buttons.front()->click();
  });
  QVERIFY(dialogs.MessageBox({.id = MessageId::kTagline,
                              .text = tagline.toStdString()}) == Answer::kOk);
  QCOMPARE(title, QString("Your tagline:"));
  // The whole frame, title bar included, must lie within the part of the screen left free by
  // panels.
  QVERIFY2(screen.contains(frame), qPrintable(QString("%1x%2 on %3x%4")
                                                  .arg(frame.width())
                                                  .arg(frame.height())
                                                  .arg(screen.width())
                                                  .arg(screen.height())));
  QVERIFY(ok_visible);
  QVERIFY(screen.contains(ok_place));
  QVERIFY(shown == tagline);
  QVERIFY(QApplication::clipboard()->text() == tagline);
}

}  // namespace nimbrel

// Creates the QApplication that the timers, fonts and clipboard above depend on, then runs the
// slots. The moc file is included here because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(nimbrel::QtDialogsTest)
#include "qt_dialogs_test.moc"
