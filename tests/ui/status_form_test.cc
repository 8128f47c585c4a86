// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_form.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "engine/commands/sorter.h"
#include "tests/support/fakes.h"

namespace nimbrel {
namespace {

// Takes a StatusForm through the calls a long operation makes and checks the result on the widgets
// inside its window. StartRun brings a form to the state a work loop begins with, the tests then
// set values, and Drawn turns the bar's integers into a share to compare with value over max. The
// last test needs real pixels, so it starts this same program again under a virtual X display with
// a flag. main sees the flag and hands over to LivePaintChild, which compares two screen dumps and
// answers through its exit code.
QProgressBar* Bar(StatusForm& form) {
  return form.window()->findChild<QProgressBar*>("pbarPDone");
}

// Needs an existing window: form.window() is null before the first use and after the close box, so
// touch the form before calling this.
QLabel* Message(StatusForm& form) {
  return form.window()->findChild<QLabel*>("lblStatus");
}

// The bar's drawn share of its length, 0 to 1.
double Drawn(StatusForm& form) {
  QProgressBar* bar = Bar(form);
  // Measured on the bar's own integer range, which need not be the form's Max. The cast keeps the
  // division from being done in integers.
  return double(bar->value() - bar->minimum()) /
         (bar->maximum() - bar->minimum());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget; true would swallow the paint being counted.
    return false;
  }
};

// What Sort does to the window before its work loop.
void StartRun(StatusForm& form, const char* caption, const char* message,
              float max) {
  form.SetCaption(caption);
  form.SetMessage(message);
  // The value goes to 0 before the new max, so one left from the last run (8 of 8, say) is not set
  // against the new range. Showing comes after the texts, so the window appears with them.
  form.SetValue(0);
  form.SetMax(max);
  form.Show();
  form.Refresh();
}

}  // namespace

// Each test that uses a form makes its own, so no window state passes from one to the next. Qt
// Test calls a slot once for each row of its _data twin.
class StatusFormTest : public QObject {
  Q_OBJECT

 private slots:
  void FirstUseCreatesHiddenWindowWithCallerTexts();
  void HiddenNotDestroyedBetweenUses();
  void ClosedByItsCloseBoxIsCreatedAgain();
  void BarFollowsValueOverMax_data();
  void BarFollowsValueOverMax();
  void PaintsAtOnceOnlyWhenTheDrawnPositionChanges();
  void SortLeavesTheBarAtItsNumberOfSmallRanges_data();
  void SortLeavesTheBarAtItsNumberOfSmallRanges();
  void LiveBarOnARealDisplay();
};

void StatusFormTest::FirstUseCreatesHiddenWindowWithCallerTexts() {
  StatusForm form;
  QVERIFY(form.window() == nullptr);

  form.SetCaption("Sorting Text");
  QWidget* window = form.window();
  QVERIFY(window != nullptr);
  QVERIFY(!window->isVisible());  // creating it shows nothing
  QCOMPARE(form.Max(), 100.0f);
  QCOMPARE(form.Value(), 0.0f);

  StartRun(form, "Sorting Text", "Please Wait, Sorting Taglines...", 8);
  QCOMPARE(form.window(), window);
  QVERIFY(window->isVisible());
  // No event loop has run here, so StartRun alone must leave the window ready to be painted. The
  // work loops that follow rely on that.
  QVERIFY(window->windowHandle()->isExposed());
  QCOMPARE(window->windowTitle(), QString("Sorting Text"));
  QCOMPARE(Message(form)->text(), QString("Please Wait, Sorting Taglines..."));
  QCOMPARE(Drawn(form), 0.0);

  // Fixed single frame with no task-bar button, at its place over the middle
  // of the main window.
  QCOMPARE(window->geometry(), QRect(199, 277, 321, 73));
  // Equal minimum and maximum sizes are what fix the frame.
  QCOMPARE(window->minimumSize(), QSize(321, 73));
  QCOMPARE(window->maximumSize(), QSize(321, 73));
  QCOMPARE(window->windowType(), Qt::Tool);
  QVERIFY(!(window->windowFlags() & Qt::WindowMinMaxButtonsHint));
  QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
  QVERIFY(window->parentWidget() == nullptr);
  QVERIFY(!window->windowIcon().isNull());
  auto* clock = window->findChild<QLabel*>("Image1");
  QCOMPARE(clock->pixmap().size(), QSize(32, 32));
  QCOMPARE(clock->geometry(), QRect(16, 8, 32, 32));
  QCOMPARE(Message(form)->geometry(), QRect(56, 8, 241, 17));
  QCOMPARE(Bar(form)->geometry(), QRect(8, 40, 305, 25));
}

void StatusFormTest::HiddenNotDestroyedBetweenUses() {
  StatusForm form;
  StartRun(form, "Sorting Text", "Please Wait, Sorting Taglines...", 8);
  // QPointer turns null if the widget is deleted, which tells a hidden window from a destroyed
  // one.
  QPointer<QWidget> window = form.window();
  for (int step = 1; step <= 8; ++step) form.SetValue(float(step));
  form.Hide();

  QVERIFY(!window.isNull());
  QVERIFY(!window->isVisible());
  QCOMPARE(form.window(), window.data());
  // It keeps what was last set while it is hidden.
  QCOMPARE(form.Value(), 8.0f);
  QCOMPARE(Message(form)->text(), QString("Please Wait, Sorting Taglines..."));
  QCOMPARE(Drawn(form), 1.0);

  StartRun(form, "Finding Text", "Please Wait, Finding Text...", 100);
  QCOMPARE(form.window(), window.data());
  QVERIFY(window->isVisible());
  QCOMPARE(window->windowTitle(), QString("Finding Text"));
  QCOMPARE(Message(form)->text(), QString("Please Wait, Finding Text..."));
  QCOMPARE(Drawn(form), 0.0);
  form.Hide();
}

void StatusFormTest::ClosedByItsCloseBoxIsCreatedAgain() {
  StatusForm form;
  StartRun(form, "Sorting Text", "Please Wait, Sorting Taglines...", 16);
  form.SetValue(4);
  QPointer<QWidget> old = form.window();
  QVERIFY(old->close());
  // The window goes away only once events are processed, so this waits up to two seconds while
  // running them.
  QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 2000);
  QVERIFY(form.window() == nullptr);

  // The next operation creates it again, hidden, as at first use.
  QCOMPARE(form.Max(), 100.0f);
  // Reading Max was enough to create the window. The old one stood at 4 of 16, so 100 and 0 show
  // that nothing was carried over.
  QWidget* fresh = form.window();
  QVERIFY(fresh != nullptr);
  QVERIFY(!fresh->isVisible());
  QCOMPARE(form.Value(), 0.0f);
  QCOMPARE(fresh->windowTitle(), QString());
  QCOMPARE(Message(form)->text(), QString());

  StartRun(form, "Finding Text", "Please Wait, Finding Text...", 100);
  QCOMPARE(form.window(), fresh);
  QVERIFY(fresh->isVisible());
  QCOMPARE(fresh->windowTitle(), QString("Finding Text"));
  form.Hide();
}

void StatusFormTest::BarFollowsValueOverMax_data() {
  QTest::addColumn<float>("max");
  QTest::addColumn<float>("value");
  QTest::newRow("empty") << 100.0f << 0.0f;
  QTest::newRow("percent") << 100.0f << 37.0f;
  QTest::newRow("full") << 100.0f << 100.0f;
  QTest::newRow("fraction of a percent") << 100.0f << 0.1f;
  QTest::newRow("power of two range") << 4096.0f << 1000.0f;
  // 65535 / 65536 is 0.99998, within the test's tolerance of 1, so a bar drawn full passes while
  // Value must still be 65535.
  QTest::newRow("largest sort range") << 65536.0f << 65535.0f;
  QTest::newRow("small range, last step") << 2.0f << 2.0f;
}

void StatusFormTest::BarFollowsValueOverMax() {
  QFETCH(float, max);
  QFETCH(float, value);
  StatusForm form;
  // This first call creates the window, which stays hidden throughout: the bar must follow the
  // value without being shown.
  form.SetValue(0);
  form.SetMax(max);
  form.SetValue(value);
  // The single-precision numbers are kept as given, not as drawn.
  QCOMPARE(form.Max(), max);
  QCOMPARE(form.Value(), value);
  // The tolerance is half a step on a scale of 10000. For 1000 of 4096 the share is 0.244141; 2441
  // steps draw 0.2441, off by 0.00004.
  QVERIFY(std::abs(Drawn(form) - double(value) / max) <= 0.5e-4);
}

void StatusFormTest::PaintsAtOnceOnlyWhenTheDrawnPositionChanges() {
  StatusForm form;
  StartRun(form, "Finding Text", "Please Wait, Finding Text...", 100);
  QProgressBar* bar = Bar(form);
  // Installed after StartRun, so the paints of showing the window are not counted.
  PaintCounter counter(bar);

  // A change that shows is painted inside the call, with no event loop.
  form.SetValue(50);
  QCOMPARE(counter.paints, 1);

  // A loop that sets the same value again and again costs no painting.
  for (int line = 0; line < 100000; ++line) form.SetValue(50);
  QCOMPARE(counter.paints, 1);

  // A long run paints at most once per pixel of the bar.
  form.SetValue(0);
  form.SetMax(65536);
  // Going back to 0 and changing the range may paint too; only the loop is to be counted.
  counter.paints = 0;
  for (int step = 1; step <= 65536; ++step) form.SetValue(float(step));
  // The lower bound catches a bar that hardly moves during the run. The upper one is 307 for a bar
  // 305 wide, against 65536 calls.
  QVERIFY2(counter.paints >= 100 && counter.paints <= bar->width() + 2,
           qPrintable(QString("%1 paints").arg(counter.paints)));
  QCOMPARE(Drawn(form), 1.0);
  form.Hide();
}

void StatusFormTest::SortLeavesTheBarAtItsNumberOfSmallRanges_data() {
  QTest::addColumn<int>("taglines");
  QTest::addColumn<float>("max");
  QTest::newRow("room for every step") << 5000 << 65536.0f;
  // The range Sort works out for 5000 taglines: fewer steps than ranges, so
  // the bar fills and stays full.
  QTest::newRow("bar fills") << 5000 << 512.0f;
  // Even the empty case must report one small range, which fills a bar whose max is 1.
  QTest::newRow("no taglines") << 0 << 1.0f;
}

// The sorter reads the bar's Value back before each step, so the window
// must give back exactly the single-precision number it was given.
void StatusFormTest::SortLeavesTheBarAtItsNumberOfSmallRanges() {
  QFETCH(int, taglines);
  QFETCH(float, max);
  // One entry stands before the taglines, so the last index is never below 0: 5000 taglines give
  // the range 0 to 5000, none gives 0 to 0.
  TagList tags(1);
  // The fixed seed gives the same list on every run. Drawing from 100000 numbers also allows equal
  // taglines.
  std::mt19937 draw(7);
  for (int i = 0; i < taglines; ++i) {
    tags.push_back("tagline " + std::to_string(draw() % 100000));
  }
  // Copied before any sorting, since both sorts must start from the same order to go through the
  // same small ranges.
  TagList same = tags;

  testing::FakeStatus recorded;
  recorded.record_calls = false;
  // The first sort only counts: each value the fake records stands for one small range. The huge
  // max keeps its bar from filling, which would hide the true number.
  recorded.max = 1e9f;
  QuickSort(same, 0, std::int32_t(same.size() - 1), recorded);
  const float small_ranges = float(recorded.values.size());
  QVERIFY(small_ranges >= 1);

  StatusForm form;
  StartRun(form, "Sorting Text", "Please Wait, Sorting Taglines...", max);
  QuickSort(tags, 0, std::int32_t(tags.size() - 1), form);
  QVERIFY(std::is_sorted(tags.begin(), tags.end()));
  // With max 512 and more small ranges than that, the value must stop at 512; with 65536 it must
  // equal the count.
  QCOMPARE(form.Value(), std::min(small_ranges, max));
  QVERIFY(std::abs(Drawn(form) - double(form.Value()) / max) <= 0.5e-4);
  form.Hide();
}

// ------------------------------------------------------------------------
// On a real X display: the window is shown, then a long loop sets the bar
// without processing any event, and another program (xwd) photographs the
// screen half-way. The bar must show partly filled at that moment.

namespace {

// Passed as the last argument, the place where main looks for it.
constexpr char kChildFlag[] = "--live-paint-child";

// An X window dump of the whole screen as written by xwd: a big-endian
// header, a colour map, then the pixels.
class ScreenDump {
 public:
  // Empty when xwd fails or the file is not usable. std::system waits for xwd, so the file is
  // complete when read and the caller's loop stands still while the picture is taken.
  static std::optional<ScreenDump> Take(const QString& path) {
    const QString command = QString("xwd -root -silent -out '%1'").arg(path);
    if (std::system(command.toLocal8Bit().constData()) != 0) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    ScreenDump dump;
    dump.data_ = file.readAll();
    // The size check comes first because Field does not check bounds; 100 bytes hold 25 fields of
    // 4, enough for each index used here.
    if (dump.data_.size() < 100 || dump.Field(2) != 2 /* ZPixmap */) return {};
    dump.pixel_bytes_ = int(dump.Field(11) / 8);
    // Only 3 or 4 bytes per pixel are taken, as Channel does not scale narrower colours up to 255.
    if (dump.pixel_bytes_ < 3 || dump.pixel_bytes_ > 4) return {};
    // Header, 12 bytes per colour map entry, then bytes per line times height, summed in 64 bits.
    // With this much data, Pixel stays inside the buffer for any point on the screen.
    const qint64 needed = qint64(dump.Field(0)) + qint64(dump.Field(19)) * 12 +
                          qint64(dump.Field(12)) * dump.Field(5);
    if (dump.data_.size() < needed) return {};
    return dump;
  }

  int width() const { return int(Field(4)); }
  int height() const { return int(Field(5)); }

  // The point is not checked and must lie on the screen. Rows are stepped by the stored bytes per
  // line, which may include padding beyond the pixels.
  QColor Pixel(int x, int y) const {
    const quint32 header = Field(0);
    const quint32 colours = Field(19);
    const qsizetype at = qsizetype(header + colours * 12) +
                         qsizetype(y) * Field(12) + qsizetype(x) * pixel_bytes_;
    const auto* p = reinterpret_cast<const uchar*>(data_.constData() + at);
    quint32 v = 0;
    for (int i = 0; i < pixel_bytes_; ++i) {
      // The value is built from its most significant byte down, so least-significant-first data is
      // read backwards: bytes 30 20 10 00 become 0x00102030.
      const int byte = Field(7) == 0 ? pixel_bytes_ - 1 - i : i;  // LSBFirst
      v = (v << 8) | p[byte];
    }
    return QColor(Channel(v, Field(14)), Channel(v, Field(15)),
                  Channel(v, Field(16)));
  }

 private:
  quint32 Field(int index) const {
    return qFromBigEndian<quint32>(data_.constData() + index * 4);
  }
  // Moves the masked bits down to bit 0: mask 0xff0000 on 0x102030 gives 0x10. A zero mask returns
  // early because the loop would find no set bit to stop at.
  static int Channel(quint32 v, quint32 mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    return int((v & mask) >> shift);
  }

  QByteArray data_;
  int pixel_bytes_ = 4;
};

// Sum of the three channel differences, 0 to 765. The limit of 90 used below leaves room for a
// style's shading, about 30 a channel.
int Distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// The colours along the bar's middle row at a share of its length.
QColor BarAt(const ScreenDump& dump, QProgressBar* bar, double share) {
  // Global coordinates match the dump because it covers the whole root window. On a bar 305 wide,
  // 0.2 is 61 pixels in and 0.8 is 244.
  const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
  return dump.Pixel(origin.x() + int(bar->width() * share),
                    origin.y() + bar->height() / 2);
}

// One pixel darker than 100 of 255 counts as text, so the label's background must be lighter than
// that.
bool AnyDarkPixel(const ScreenDump& dump, QWidget* widget) {
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  for (int y = 0; y < widget->height(); ++y) {
    for (int x = 0; x < widget->width(); ++x) {
      if (dump.Pixel(origin.x() + x, origin.y() + y).lightness() < 100) {
        return true;
      }
    }
  }
  return false;
}

// Runs in a process of its own on the X display that xvfb-run made.
int LivePaintChild(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath("screen.xwd");
  StatusForm form;
  const int steps = 4000;
  StartRun(form, "Finding Text", "Please Wait, Finding Text...", float(steps));
  QProgressBar* bar = Bar(form);
  const QColor filled = bar->palette().color(QPalette::Highlight);

  std::optional<ScreenDump> halfway;
  for (int step = 1; step <= steps; ++step) {
    form.SetValue(float(step));
    // At 2000 of 4000 the bar is half full: the point at 20% should be filled and the one at 80%
    // not yet.
    if (step == steps / 2) halfway = ScreenDump::Take(path);
  }
  // Reusing the path is fine, as the first dump already holds its bytes in memory.
  std::optional<ScreenDump> end = ScreenDump::Take(path);
  if (!halfway || !end) {
    std::fprintf(stderr, "xwd gave no usable screen dump\n");
    // 2 means no picture could be taken, 1 that a check on the pictures failed.
    return 2;
  }
  const QColor early = BarAt(*halfway, bar, 0.2);
  const QColor late = BarAt(*halfway, bar, 0.8);
  const QColor late_at_end = BarAt(*end, bar, 0.8);
  std::fprintf(stderr,
               "highlight %s; half-way: 20%% %s, 80%% %s; at the end: 80%% "
               "%s\n",
               qPrintable(filled.name()), qPrintable(early.name()),
               qPrintable(late.name()), qPrintable(late_at_end.name()));
  // Failures are counted instead of ending the run, so one run reports every check that fails.
  int failures = 0;
  if (Distance(early, filled) > 90) {
    std::fprintf(stderr, "half-way, the bar's first fifth is not filled\n");
    ++failures;
  }
  // Opposite in sense to the other two colour checks: a match here means the bar was filled too
  // early. Together with the check at the end it shows that this spot changed.
  if (Distance(late, filled) <= 90) {
    std::fprintf(stderr, "half-way, the bar's last fifth is filled already\n");
    ++failures;
  }
  if (Distance(late_at_end, filled) > 90) {
    std::fprintf(stderr, "at the end, the bar's last fifth is not filled\n");
    ++failures;
  }
  if (!AnyDarkPixel(*halfway, Message(form))) {
    std::fprintf(stderr, "the message is not on screen\n");
    ++failures;
  }
  form.Hide();
  return failures == 0 ? 0 : 1;
}

}  // namespace

void StatusFormTest::LiveBarOnARealDisplay() {
  const QString xvfb_run = QStandardPaths::findExecutable("xvfb-run");
  if (xvfb_run.isEmpty() || QStandardPaths::findExecutable("Xvfb").isEmpty()) {
    QSKIP("Xvfb is not installed (package xvfb); no real display to test on");
  }
  if (QStandardPaths::findExecutable("xwd").isEmpty()) {
    QSKIP(
        "xwd is not installed (package x11-apps); cannot photograph the "
        "screen");
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  // No session bus: unset, libdbus would start one for the display
  // (dbus-launch, where dbus-x11 is installed) that outlives the test.
  env.insert("DBUS_SESSION_BUS_ADDRESS",
             "unix:path=/nonexistent/nimbrel-test-no-bus");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // A free display from the range the X11 tests keep to (x11_lib.sh), from
  // a place in it that differs between runs.
  const QString first =
      QString::number(420 + QCoreApplication::applicationPid() % 200);
  child.start(xvfb_run,
              {"-a", "-n", first, "-s", "-screen 0 800x600x24 -nolisten tcp",
               QCoreApplication::applicationFilePath(), kChildFlag});
  QVERIFY2(child.waitForStarted(10000), "xvfb-run did not start");
  if (!child.waitForFinished(60000)) {
    child.kill();
    child.waitForFinished(5000);
    QFAIL("the display test did not finish within a minute");
  }
  const QByteArray output = child.readAll();
  qInfo().noquote() << output.trimmed();
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QVERIFY2(child.exitCode() == 0, output.constData());
}

}  // namespace nimbrel

int main(int argc, char** argv) {
  // Decided before a QApplication exists, since the child makes its own and a process may have
  // only one. Passing argc - 1 hides the flag from Qt.
  if (argc > 1 && qstrcmp(argv[argc - 1], nimbrel::kChildFlag) == 0) {
    return nimbrel::LivePaintChild(argc - 1, argv);
  }
  QApplication app(argc, argv);
  nimbrel::StatusFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "status_form_test.moc"
