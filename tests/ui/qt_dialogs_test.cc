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
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace nimbrel {
namespace {

// Calls `answer` with the modal box once it is open, from inside its loop.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer(qApp);  // deletes itself once done
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, started, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr && started->elapsed() < 5000) return;
    poll->stop();
    poll->deleteLater();
    if (modal == nullptr) return;
    answer(modal);
    // Whatever the answer left open is closed so the test goes on.
    QTimer::singleShot(2000, [] {
      if (QWidget* left = QApplication::activeModalWidget()) left->close();
    });
  });
  poll->start(10);
}

QAbstractButton* ButtonOf(QWidget* box, QMessageBox::StandardButton which) {
  return static_cast<QMessageBox*>(box)->button(which);
}

}  // namespace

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
};

void QtDialogsTest::MessageBoxShowsTheIconAndButtonsTheFlagsAsk_data() {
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
}

void QtDialogsTest::MessageBoxShowsTheIconAndButtonsTheFlagsAsk() {
  QFETCH(int, flags);
  QFETCH(int, icon);
  QFETCH(int, buttons);
  QtDialogs dialogs;
  QString title, text;
  int seen_icon = -1, seen_buttons = -1;
  Qt::TextFormat format = Qt::AutoText;
  WhenModalOpens([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    QVERIFY(box != nullptr);
    title = box->windowTitle();
    text = box->text();
    format = box->textFormat();
    seen_icon = box->icon();
    seen_buttons = int(box->standardButtons());
    box->defaultButton() ? box->defaultButton()->click()
                         : box->buttons().front()->click();
  });
  const int answer =
      dialogs.MessageBox("Done <b>Sorting</b>!", flags, "Yaaaa!");
  QCOMPARE(title, QString("Yaaaa!"));
  QCOMPARE(text, QString("Done <b>Sorting</b>!"));
  QCOMPARE(format, Qt::PlainText);  // a tagline is never markup
  QCOMPARE(seen_icon, icon);
  QCOMPARE(seen_buttons, buttons);
  QCOMPARE(answer, flags == kMbYesNo ? kIdYes : kIdOk);
}

void QtDialogsTest::YesNoAnswers_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("answer");
  QTest::newRow("yes") << "yes" << kIdYes;
  QTest::newRow("no") << "no" << kIdNo;
  QTest::newRow("escape") << "escape" << kIdNo;
}

void QtDialogsTest::YesNoAnswers() {
  QFETCH(QString, how);
  QFETCH(int, answer);
  QtDialogs dialogs;
  WhenModalOpens([how](QWidget* box) {
    if (how == "yes") ButtonOf(box, QMessageBox::Yes)->click();
    if (how == "no") ButtonOf(box, QMessageBox::No)->click();
    if (how == "escape") QTest::keyClick(box, Qt::Key_Escape);
  });
  QCOMPARE(dialogs.MessageBox("Output file already exists!  Overwrite?",
                              kMbYesNo, "Uh, Oh"),
           answer);
}

void QtDialogsTest::MessageTextCanBeSelectedAndCopied() {
  QtDialogs dialogs;
  QApplication::clipboard()->setText("before");
  Qt::TextInteractionFlags flags;
  WhenModalOpens([&](QWidget* box) {
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label != nullptr);
    flags = label->textInteractionFlags();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    ButtonOf(box, QMessageBox::Ok)->click();
  });
  dialogs.MessageBox("A closed mouth gathers no foot.", kMbOkOnly, "Random");
  QVERIFY(flags & Qt::TextSelectableByMouse);
  QVERIFY(flags & Qt::TextSelectableByKeyboard);
  QCOMPARE(QApplication::clipboard()->text(),
           QString("A closed mouth gathers no foot."));
}

void QtDialogsTest::InputBoxReturnsTheTextOrEmptyOnCancel() {
  QtDialogs dialogs;
  QString title, preset;
  WhenModalOpens([&](QWidget* widget) {
    auto* input = qobject_cast<QInputDialog*>(widget);
    QVERIFY(input != nullptr);
    title = input->windowTitle();
    preset = input->textValue();
    input->setTextValue("/usr/bin/vi");
    input->accept();
  });
  QCOMPARE(
      dialogs.InputBox("Please input the name.", "Text Editor", "notepad.exe"),
      std::string("/usr/bin/vi"));
  QCOMPARE(title, QString("Text Editor"));
  QCOMPARE(preset, QString("notepad.exe"));

  WhenModalOpens(
      [](QWidget* widget) { static_cast<QDialog*>(widget)->reject(); });
  QCOMPARE(
      dialogs.InputBox("Please input the name.", "Text Editor", "notepad.exe"),
      std::string());
}

void QtDialogsTest::OpensOverTheOwnerOnlyWhileItIsEnabled() {
  QWidget owner;
  QtDialogs dialogs;
  dialogs.SetOwner(&owner);
  for (bool enabled : {true, false}) {
    owner.setEnabled(enabled);
    QWidget* parent = &owner;
    bool box_enabled = false;
    WhenModalOpens([&](QWidget* box) {
      parent = box->parentWidget();
      box_enabled = box->isEnabled();
      ButtonOf(box, QMessageBox::Ok)->click();
    });
    dialogs.MessageBox("Done Sorting!", kMbOkOnly, "Yaaaa!");
    QCOMPARE(parent, enabled ? &owner : nullptr);
    QVERIFY(box_enabled);
  }
}

}  // namespace nimbrel

QTEST_MAIN(nimbrel::QtDialogsTest)
#include "qt_dialogs_test.moc"
