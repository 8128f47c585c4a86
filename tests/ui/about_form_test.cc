// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_form.h"

#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include "tests/ui/desktop_font.h"
#include "ui/resources.h"
#include "ui/twips.h"

namespace nimbrel {

// Checks the about box from outside, through the window an AboutForm creates and the controls
// found in it by object name. QtTest runs the private slots in turn and calls init() before each
// of them and before each row of a "_data" slot. A test that needs the box builds its own
// AboutForm with the callback from Count(), so dismissed_ tells how often the form handed control
// back. Two tests need no form: one reads the about text, the other the compiled-in pictures.
class AboutFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void NotCreatedUntilShown();
  void ShowsEveryControlInItsPlace();
  void AboutTextIsThreeSentencesEndingWithTheAddress();
  void OkHidesAndKeepsCloseBoxDestroys();
  void EnterAndSpacePressTheButtonEscDoesNothing();
  void ControlsKeepTheirPlacesWhenResized();
  void CaptionKeepsClearOfTheButtonsEdges_data();
  void CaptionKeepsClearOfTheButtonsEdges();
  void EndingTheProgramRunsNoClosingHandler();
  void PicturesAreCompiledIn_data();
  void PicturesAreCompiledIn();

 private:
  int dismissed_ = 0;
  // The callback keeps a bare `this`. That holds because the forms are locals of the test slots
  // and so end before the test object does.
  std::function<void()> Count() {
    return [this] { ++dismissed_; };
  }
};

namespace {

// Ends the whole run when the control is missing, because QVERIFY contains a plain `return;` and
// cannot stand in a function that returns a value. The search goes through all levels below
// `window`, which must not be null.
template <typename T>
T* Child(QWidget* window, const char* name) {
  T* child = window->findChild<T*>(name);
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

// Looks the button up anew at each call, since the form may have created another window meanwhile.
// Call it only while about.window() is not null, so after Show().
QPushButton* Ok(AboutForm& about) {
  return Child<QPushButton>(about.window(), "btnAboutOK");
}

}  // namespace

void AboutFormTest::init() { dismissed_ = 0; }

void AboutFormTest::NotCreatedUntilShown() {
  AboutForm about(Count());
  QVERIFY(about.window() == nullptr);
  about.Show();
  QVERIFY(about.window() != nullptr);
  QVERIFY(about.window()->isVisible());
  QCOMPARE(dismissed_, 0);
}

void AboutFormTest::ShowsEveryControlInItsPlace() {
  AboutForm about(Count());
  about.Show();
  QWidget* box = about.window();
  QVERIFY(QTest::qWaitForWindowExposed(box, 2000));

  QCOMPARE(box->windowTitle(), QString("About Nimbrel"));
  // geometry() leaves out the window frame, so this is the place and size of the inner area.
  QCOMPARE(box->geometry(), QRect(155, 188, 401, 120));
  QVERIFY(box->parentWidget() == nullptr);
  // An ordinary window, resizable, with a task-bar button.
  QCOMPARE(box->windowType(), Qt::Window);
  // A window of fixed size would have the two sizes equal.
  QVERIFY(box->minimumSize() != box->maximumSize());
  QVERIFY(!box->windowIcon().isNull());

  auto* picture = Child<QLabel>(box, "Image1");
  QCOMPARE(picture->geometry(), QRect(8, 8, 32, 32));
  QCOMPARE(picture->pixmap().size(), QSize(32, 32));

  auto* title = Child<QLabel>(box, "LblTitle");
  QCOMPARE(title->geometry(), QRect(56, 8, 273, 33));
  QCOMPARE(title->text(), QString("The Nimbrel!"));
  // The alignment may carry a vertical flag as well, hence the mask instead of a comparison.
  QVERIFY(title->alignment() & Qt::AlignHCenter);
  // family() gives the name that was asked for, not the font Qt found for it, so this also passes
  // on a system without that font.
  QCOMPARE(title->font().family(), QString("Times New Roman"));
  // pointSizeF() keeps the fraction that pointSize() would lose. At 96 DPI the size is 21.75 * 96
  // / 72 = 29 pixels.
  QCOMPARE(title->font().pointSizeF(), 21.75);
  QCOMPARE(title->font().weight(), QFont::Normal);
  QVERIFY(!title->font().italic());

  auto* version = Child<QLabel>(box, "lblVersion");
  QCOMPARE(version->geometry(), QRect(344, 32, 49, 17));
  QCOMPARE(version->text(), QString("v1.0.11"));

  auto* text = Child<QLabel>(box, "lblAboutTxt");
  QCOMPARE(text->geometry(), QRect(24, 56, 281, 57));
  QCOMPARE(text->text(), AboutText());
  QVERIFY(text->wordWrap());
  // The whole text can be read within the label.
  const QRect needed =
      QFontMetrics(text->font())
          .boundingRect(text->contentsRect(), Qt::TextWordWrap, text->text());
  // boundingRect() wraps at the label's width but may return a rectangle taller than the label, so
  // more than 57 pixels here means cut lines.
  QVERIFY2(needed.height() <= text->height(),
           qPrintable(QString("needs %1 pixels").arg(needed.height())));

  QPushButton* ok = Ok(about);
  QCOMPARE(ok->geometry(), QRect(320, 72, 73, 33));
  QCOMPARE(ok->text(), QString("OK Already!"));
  // No dialog, so no default or cancel button: Enter presses the button
  // only because it has the focus (see the key test).
  QVERIFY(qobject_cast<QDialog*>(box) == nullptr);
  // Only the button takes the focus.
  for (QWidget* child : box->findChildren<QWidget*>()) {
    if (child != ok) QCOMPARE(child->focusPolicy(), Qt::NoFocus);
  }
  // focusWidget() is null until a window of the program is active, so the wait must come first.
  QVERIFY(QTest::qWaitForWindowActive(box, 2000));
  QCOMPARE(QApplication::focusWidget(), ok);
}

// The text opens with two spaces, which mid(2) takes off, and its sentences are parted by a full
// stop and two spaces. The stop inside "readme.txt" has no spaces after it and so does not split.
void AboutFormTest::AboutTextIsThreeSentencesEndingWithTheAddress() {
  const QString text = AboutText();
  QVERIFY(text.startsWith("  N"));
  const QStringList sentences = text.mid(2).split(".  ");
  QCOMPARE(sentences.size(), 3);
  QVERIFY(sentences[0].contains("sorting and finding taglines"));
  QVERIFY(sentences[1].contains("readme file, \"readme.txt\""));
  QVERIFY(sentences[2].contains("requests for help, or just comments"));
  QVERIFY(sentences[2].contains("e-mail", Qt::CaseInsensitive));
  // Three spaces in a row would show that two pieces of the text were joined with a blank too
  // many.
  QVERIFY(!text.contains("   "));
  // The `$` ties the address to the end of the text, so not even a full stop may follow it.
  static const QRegularExpression address(" [^ @]+@[^ @]+\\.[a-z]+$");
  QVERIFY2(address.match(text).hasMatch(), qPrintable(text));
}

void AboutFormTest::OkHidesAndKeepsCloseBoxDestroys() {
  AboutForm about(Count());
  about.Show();
  // A QPointer turns null when its widget is destroyed, which tells a hidden box from a destroyed
  // one.
  QPointer<QWidget> first = about.window();

  // "OK Already!": the main window gets its input back, the box is hidden
  // and kept.
  QTest::mouseClick(Ok(about), Qt::LeftButton);
  QCOMPARE(dismissed_, 1);
  QVERIFY(!first->isVisible());
  // Lets queued events run first, so that the next check does not pass merely because they are
  // still waiting.
  QCoreApplication::processEvents();
  QVERIFY(!first.isNull());
  QCOMPARE(about.window(), first.data());

  // The next About shows the same box.
  about.Show();
  QCOMPARE(about.window(), first.data());
  QVERIFY(first->isVisible());
  QCOMPARE(dismissed_, 1);

  // The close box (or Alt+F4): input given back, the box destroyed.
  QVERIFY(first->close());
  QCOMPARE(dismissed_, 2);
  // This reads the box after close(), so the box must outlive that call. Its destruction comes
  // later from the event loop, which the next line keeps running for up to two seconds.
  QVERIFY(!first->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 2000);
  QVERIFY(about.window() == nullptr);

  // The next About creates a new box that looks the same.
  about.Show();
  QWidget* second = about.window();
  QVERIFY(second != nullptr);
  QVERIFY(second->isVisible());
  QCOMPARE(second->windowTitle(), QString("About Nimbrel"));
  QCOMPARE(second->geometry(), QRect(155, 188, 401, 120));
  QCOMPARE(Ok(about)->text(), QString("OK Already!"));
  // Showing the box never counts: the two so far are the button and the close box.
  QCOMPARE(dismissed_, 2);

  // A box that was closed, not dismissed, still answers its button.
  QTest::mouseClick(Ok(about), Qt::LeftButton);
  QCOMPARE(dismissed_, 3);
  QVERIFY(!second->isVisible());
}

void AboutFormTest::EnterAndSpacePressTheButtonEscDoesNothing() {
  AboutForm about(Count());
  about.Show();
  QWidget* box = about.window();
  QVERIFY(QTest::qWaitForWindowActive(box, 2000));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QCOMPARE(dismissed_, 0);
  QVERIFY(box->isVisible());

  // Return is the key of the main block, and Enter, sent last, that of the number pad. Qt tells
  // them apart, so both are tried.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(dismissed_, 1);
  QVERIFY(!box->isVisible());

  about.Show();
  QVERIFY(QTest::qWaitForWindowActive(box, 2000));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QCOMPARE(dismissed_, 2);
  QVERIFY(!box->isVisible());

  about.Show();
  QVERIFY(QTest::qWaitForWindowActive(box, 2000));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  QCOMPARE(dismissed_, 3);
}

void AboutFormTest::ControlsKeepTheirPlacesWhenResized() {
  AboutForm about(Count());
  about.Show();
  QWidget* box = about.window();
  QList<QRect> before;
  const QList<QWidget*> controls =
      box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  // The picture, three labels and the button. The count keeps the loop below from passing on an
  // empty list.
  QCOMPARE(controls.size(), 5);
  for (QWidget* control : controls) before << control->geometry();
  box->resize(800, 500);
  // Lets a layout, if the box had one, move the controls before they are compared.
  QCoreApplication::processEvents();
  QCOMPARE(box->size(), QSize(800, 500));
  for (int i = 0; i < controls.size(); ++i) {
    QCOMPARE(controls[i]->geometry(), before[i]);
  }
}

void AboutFormTest::CaptionKeepsClearOfTheButtonsEdges_data() {
  QTest::addColumn<double>("points");
  QTest::newRow("desktop font") << 0.0;
  QTest::newRow("large desktop font") << 14.0;
}

void AboutFormTest::CaptionKeepsClearOfTheButtonsEdges() {
  QFETCH(double, points);
  // Must come before the form, which takes its sizes from the font in force when it is created.
  DesktopFont font(points);
  AboutForm about(Count());
  about.Show();
  QPushButton* ok = Ok(about);
  // Everything that depends on the row's font is measured before font.Restore(); the checks after
  // it use the stored numbers.
  const int width = QFontMetrics(ok->font()).horizontalAdvance(ok->text());
  // The box grows with a larger desktop font, as twips do with the DPI.
  const QRect drawn = Scaled(QRect(320, 72, 73, 33));
  const QString version = Child<QLabel>(about.window(), "lblVersion")->text();
  const int version_room =
      Child<QLabel>(about.window(), "lblVersion")->contentsRect().width();
  const int version_width =
      QFontMetrics(Child<QLabel>(about.window(), "lblVersion")->font())
          .horizontalAdvance(version);
  font.Restore();

  QCOMPARE(ok->geometry(), drawn);
  // At the desktop's own font Scaled() must change nothing, which ties the computed rectangle to
  // the drawn one.
  if (points == 0) QCOMPARE(drawn, QRect(320, 72, 73, 33));
  // The version shows whole.
  QVERIFY2(version_width <= version_room,
           qPrintable(QString("%1 needs %2 pixels of %3")
                          .arg(version)
                          .arg(version_width)
                          .arg(version_room)));
  // The style's frame and margin on either side stay clear.
  QStyleOptionButton option;
  option.initFrom(ok);
  const int margin =
      ok->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, ok) +
      ok->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, ok);
  // The margin counts on both sides: with a margin of 6, a button 73 pixels wide leaves 61 for the
  // caption.
  QVERIFY2(
      width + 2 * margin <= ok->width(),
      qPrintable(
          QString("caption %1 pixels, margins %2").arg(width).arg(margin)));
}

void AboutFormTest::EndingTheProgramRunsNoClosingHandler() {
  QPointer<QWidget> box;
  {
    AboutForm about(Count());
    about.Show();
    box = about.window();
  }
  // The form went out of scope with its box still open. It must take the box along without calling
  // the callback, unlike the close box, which calls it.
  QVERIFY(box.isNull());
  QCOMPARE(dismissed_, 0);
}

void AboutFormTest::PicturesAreCompiledIn_data() {
  QTest::addColumn<QString>("name");
  for (const char* name :
       {"notebook", "open_book", "computer", "shelf_left", "shelf_right",
        "alarm_clock", "wristwatch", "check_mark"}) {
    QTest::newRow(name) << QString(name);
  }
}

void AboutFormTest::PicturesAreCompiledIn() {
  QFETCH(QString, name);
  InitResources();
  const QImage image(":/pictures/" + name + ".xpm");
  QVERIFY(!image.isNull());
  // Also guards the loops below, which read 32 by 32 pixels without asking for the size.
  QCOMPARE(image.size(), QSize(32, 32));
  QSet<QRgb> colours;
  int opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Transparent pixels count as a colour too, so they use up one of the 16.
      colours.insert(image.pixel(x, y));
      if (qAlpha(image.pixel(x, y)) != 0) ++opaque;
    }
  }
  QVERIFY(colours.size() <= 16);
  // 200 of the 1,024 pixels is about a fifth.
  QVERIFY2(opaque >= 200, "the picture is mostly empty");
}

}  // namespace nimbrel

QTEST_MAIN(nimbrel::AboutFormTest)
#include "about_form_test.moc"
