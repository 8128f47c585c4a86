// SPDX-License-Identifier: GPL-3.0-or-later
// The main window under the offscreen platform, with scripted dialogs, a
// recording launcher and a program end that only counts.
#include "ui/mainbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QtTest>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/lines/file_error.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/desktop_font.h"
#include "ui/about_form.h"
#include "ui/dir_list_box.h"
#include "ui/drive_list_box.h"
#include "ui/file_list_box.h"
#include "ui/folder_reader.h"
#include "ui/list_rows.h"
#include "ui/screen_fit.h"
#include "ui/status_form.h"
#include "ui/twips.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using testing::Message;

// Reads folders from disk, except that folders under `failing_root` fail
// with `number`, as a drive without its disk does.
class FailingReader : public FolderReader {
 public:
  // Empty means that no folder fails. A test that wants the failure from the start sets it before
  // Harness::Open().
  std::string failing_root;
  int number = kDiskNotReady;

  std::vector<FolderEntry> Read(const std::string& folder) override {
    // rfind(x, 0) == 0 asks whether the text starts with x, so the folder itself and all below it
    // fail while its parent can still be read.
    if (!failing_root.empty() && folder.rfind(failing_root, 0) == 0) {
      throw FileError(number, folder, "Not ready");
    }
    return disk_.Read(folder);
  }

 private:
  SystemFolderReader disk_;
};

// One main window over a temporary working directory.
struct Harness {
  // Members are destroyed from last to first: the window goes before the services it works with,
  // and the working directory is given up before its folder goes.
  testing::TempDir dir;
  // Held by pointer because it can only be made in the constructor's body, once the files have
  // been written.
  std::unique_ptr<testing::ScopedWorkingDir> cwd;
  testing::ScriptedDialogs dialogs;
  testing::RecordingLauncher launcher;
  testing::FakeProgramEnd end;
  testing::FakeStatus status;
  testing::ScriptedRandom random;
  FailingReader reader;
  std::unique_ptr<Mainbox> box;

  // The files exist before the window does, so Open() finds them in its first listing. The window
  // itself is left to Open(), which lets a test add folders or set up the reader in between.
  explicit Harness(const std::vector<std::string>& files = {}) {
    for (const std::string& name : files) dir.Write(name, "line\r\n");
    cwd = std::make_unique<testing::ScopedWorkingDir>(dir.path());
  }
  // Creates the window, with the given drives (empty: the mounted volumes).
  Mainbox& Open(std::vector<DriveEntry> drives = {}) {
    box = std::make_unique<Mainbox>(MainboxServices{
        dialogs, launcher, end, status, random, reader, std::move(drives)});
    return *box;
  }
  // Null when no menu entry has that name.
  QAction* Entry(const char* name) { return box->findChild<QAction*>(name); }
  // Tests that ask for the focus or send keys need this first, since no widget of an inactive
  // window counts as QApplication::focusWidget().
  bool ShowAndActivate() {
    box->show();
    box->activateWindow();
    return QTest::qWaitForWindowActive(box.get());
  }
  QStringList Listed() const {
    QStringList names;
    for (int i = 0; i < box->File()->count(); ++i) {
      names << box->File()->item(i)->text();
    }
    return names;
  }
};

// The root serves as the label too, and as the folder the drive starts on, so tests can look for
// one and the same text.
DriveEntry MakeDrive(const std::string& root) {
  return {root, QString::fromStdString(root), root};
}

// A user's double-click: QTest sends the second press alone.
void DoubleClick(QListWidget* list, int row) {
  // visualItemRect() is in the viewport's coordinates, which is why the clicks go to the viewport
  // and not to the list.
  const QPoint centre = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

// Keys sent to a disabled window are refused, as they should be, and the
// offscreen platform can neither raise a window nor grab the keyboard for a
// drop-down; the warnings about these say nothing here.
class QuietExpectedWarnings {
 public:
  // Qt takes a plain function as its handler, so the earlier one has to be kept in a static
  // member. Only one object may therefore live at a time: a second one would store Handle as its
  // own predecessor, and Handle would call itself without end.
  QuietExpectedWarnings() { previous_ = qInstallMessageHandler(&Handle); }
  ~QuietExpectedWarnings() { qInstallMessageHandler(previous_); }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context,
                     const QString& text) {
    if (text.contains("Keyboard event not accepted") ||
        text.contains("does not support raise()") ||
        text.contains("does not support grabbing")) {
      return;
    }
    // Every other message goes on to the handler that was there before, so unexpected warnings
    // still show.
    previous_(type, context, text);
  }
  static inline QtMessageHandler previous_ = nullptr;
};

// What the user's choice of a drive in the list does.
void ChooseDrive(Mainbox& box, int index) {
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the signal is sent by hand.
  box.Drive()->setCurrentIndex(index);
  emit box.Drive()->activated(index);
}

}  // namespace

class MainboxTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsOnTheFirstMatchingFile();
  void StartsWithNothingSelectedWithoutMatchingFiles();
  void LaysOutTheWindowAsDrawn();
  void ListsShowTheFocusAsTheTextBoxesDo();
  void ScreenReadersTellEveryControlAndPictureApart();
  void LargeDesktopFontShowsTheTextBoxesWhole_data();
  void LargeDesktopFontShowsTheTextBoxesWhole();
  void LongFileNameShowsItsStartAndATip();
  void WindowIsKeptInsideTheScreen_data();
  void WindowIsKeptInsideTheScreen();
  void StatusWindowAndAboutBoxAreKeptInsideTheScreen();
  void MenusCarryCaptionsShortcutsAndMarks();
  void PatternFiltersTheList_data();
  void PatternFiltersTheList();
  void FolderListOpensFoldersAndTheFileListFollows();
  void FolderThatCannotBeOpenedGivesTheHighlightBack();
  void FolderDeeperThanTheLongestNameIsListed();
  void DriveListMovesToEachDrivesOwnFolder();
  void MountedDrivesStartWithTheRootAndLeaveOutPseudoFileSystems();
  void DriveListPicksUpVolumesMountedSinceWhenOpened();
  void DriveListDropsUnmountedVolumesOnceLeft();
  void DriveThatCannotBeReadKeepsTheLists_data();
  void DriveThatCannotBeReadKeepsTheLists();
  void ShortcutsWinOverAFocusedTextBox_data();
  void ShortcutsWinOverAFocusedTextBox();
  void CtrlXInTheFindBoxEndsWithoutCutting();
  void MenusAndShortcutsDoNothingWhileDisabled();
  void AboutDisablesTheWindowUntilDismissed();
  void SortThroughTheWindowListsAndSelectsTheOutput();
  void FindTextKeepsSetBytesAndCountsChanges();
  void RandomTaglineCanFillTheFindBox();
  void SaveOptionsAndDefineTextEditorWorkFromTheMenu();
  void ExitAndCloseEndWithoutSavingOptions();
};

// With the starting pattern "*.txt", A.TXT shows that letter case does not matter. The hidden file
// and the folder named folder.txt match the pattern too and must still stay out.
void MainboxTest::StartsOnTheFirstMatchingFile() {
  Harness h({"b.txt", "A.TXT", "c.doc", ".hidden.txt"});
  fs::create_directory(h.dir.path() / "folder.txt");
  // Links count as what they point to; a broken one is nothing.
  fs::create_symlink("b.txt", h.dir.path() / "link.txt");
  fs::create_symlink("missing", h.dir.path() / "broken.txt");
  // The link's name matches the pattern, but it points to a folder and so counts as one.
  fs::create_directory_symlink("folder.txt", h.dir.path() / "linked.txt");
  Mainbox& box = h.Open();

  QCOMPARE(h.Listed(), QStringList({"A.TXT", "b.txt", "link.txt"}));
  QCOMPARE(box.FileListCount(), 3);
  QCOMPARE(box.File()->ListIndex(), 0);
  QCOMPARE(box.FileName(), std::string("A.TXT"));
  QCOMPARE(box.DirListPath(), h.dir.str());
  QVERIFY(h.dialogs.messages.empty());

  // The window has to be active before the focus can be asked for.
  QVERIFY(h.ShowAndActivate());
  QCOMPARE(QApplication::focusWidget(), box.File());

  // A click picks another file; the arrow keys move the pick.
  QTest::mouseClick(box.File()->viewport(), Qt::LeftButton, {},
                    box.File()->visualItemRect(box.File()->item(1)).center());
  QCOMPARE(box.FileName(), std::string("b.txt"));
  // From row 1 the key goes to row 2, and the file name follows without a click.
  QTest::keyClick(box.File(), Qt::Key_Down);
  QCOMPARE(box.FileName(), std::string("link.txt"));

  // Nothing in the window clears the pick: a click, a Ctrl+click or a
  // double-click on the list's blank space below its files keeps it, as do
  // Ctrl+click and Ctrl+Space on the picked file, so the next command still
  // has its file.
  const QPoint blank(box.File()->viewport()->width() / 2,
                     box.File()->viewport()->height() - 4);
  // Makes sure that the point, four pixels above the bottom, really lies below the three rows; on
  // a row, the clicks would pick a file and prove nothing.
  QVERIFY(!box.File()->indexAt(blank).isValid());
  QTest::mouseClick(box.File()->viewport(), Qt::LeftButton, {}, blank);
  QTest::mouseClick(box.File()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    blank);
  QTest::mouseDClick(box.File()->viewport(), Qt::LeftButton, {}, blank);
  QCOMPARE(box.File()->ListIndex(), 2);
  // In a Qt list with single selection, Ctrl+click on the selected row normally deselects it. This
  // list has to hold on to it.
  QTest::mouseClick(box.File()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    box.File()->visualItemRect(box.File()->item(2)).center());
  QTest::keyClick(box.File(), Qt::Key_Space, Qt::ControlModifier);
  QCOMPARE(box.File()->ListIndex(), 2);
  QCOMPARE(box.FileName(), std::string("link.txt"));
}

void MainboxTest::StartsWithNothingSelectedWithoutMatchingFiles() {
  Harness h({"notes.doc"});
  Mainbox& box = h.Open();
  QCOMPARE(box.FileListCount(), 0);
  // -1 stands for no selection, and the file name is then empty.
  QCOMPARE(box.File()->ListIndex(), -1);
  QCOMPARE(box.FileName(), std::string());

  // Every file command refuses the same way.
  for (const char* entry : {"mnuSort", "mnuOpen", "mnuFind", "mnuRandom"}) {
    // Cleared for each entry, so that the comparison sees the message of this entry alone.
    h.dialogs.messages.clear();
    h.Entry(entry)->trigger();
    // The extra parentheses keep the commas inside the braces from being taken for further
    // arguments of the macro.
    QCOMPARE(
        h.dialogs.messages,
        (std::vector<Message>{{"You must select a file!", 48, "Stupid!"}}));
  }
  // Checked after the loop, so it covers all four commands, including the one that would open the
  // editor.
  QVERIFY(h.launcher.launches.empty());
}

void MainboxTest::LaysOutTheWindowAsDrawn() {
  Harness h;
  Mainbox& box = h.Open();
  QCOMPARE(box.windowTitle(), QString("Nimbrel"));
  // The drawn size is that of the area below the menu bar; the window itself is taller.
  QCOMPARE(box.centralWidget()->size(), QSize(393, 387));
  // Equal limits are what makes the window one of fixed size.
  QCOMPARE(box.minimumSize(), box.maximumSize());
  QVERIFY(!(box.windowFlags() & Qt::WindowMinMaxButtonsHint));
  QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
  // The drawn position also belongs to the area below the menu bar, so the window starts higher by
  // the bar's height: with a bar of 20 pixels its top is at y = 81, and 81 + 20 = 101.
  QCOMPARE(
      box.geometry().topLeft() + QPoint(0, box.menuBar()->sizeHint().height()),
      QPoint(199, 101));

  // Each rectangle is relative to the control's own parent. That is why txtFind and txtDestination
  // can both be at (8, 24): they sit in different frames, as the parent checks after the loop
  // confirm.
  struct Place {
    const char* name;
    QRect rect;
  };
  for (const Place& place :
       std::initializer_list<Place>{{"File", {24, 72, 169, 123}},
                                    {"DirList", {208, 72, 161, 126}},
                                    {"txtSearch", {24, 216, 169, 19}},
                                    {"Drive", {208, 216, 161, 21}},
                                    {"txtFind", {8, 24, 345, 19}},
                                    {"txtDestination", {8, 24, 265, 19}},
                                    {"frmSelect", {8, 48, 377, 201}},
                                    {"lblTitle", {48, 8, 297, 33}},
                                    {"FrmDestination", {96, 320, 281, 57}},
                                    {"frmFindText", {16, 256, 361, 57}},
                                    {"imgLeftBook", {16, 8, 32, 32}},
                                    {"Image1", {344, 8, 32, 32}},
                                    {"shpBookBorder", {8, 328, 73, 49}},
                                    {"imgShelfLeft", {16, 336, 32, 32}},
                                    {"imgShelfRight", {40, 336, 32, 32}}}) {
    QWidget* widget = box.findChild<QWidget*>(place.name);
    // Must come before the geometry is read, and names the control that is missing.
    QVERIFY2(widget != nullptr, place.name);
    QCOMPARE(widget->geometry(), place.rect);
  }
  QCOMPARE(box.txtFind()->parentWidget()->objectName(), QString("frmFindText"));
  QCOMPARE(box.txtDestination()->parentWidget()->objectName(),
           QString("FrmDestination"));
  QCOMPARE(box.findChild<QGroupBox*>("frmSelect")->title(),
           QString("Select a Tagline file:"));
  QCOMPARE(box.findChild<QLabel*>("lblTitle")->text(), QString("The Nimbrel!"));
  QVERIFY(!box.findChild<QLabel*>("imgLeftBook")->pixmap().isNull());
  QCOMPARE(box.txtSearch()->text(), QString("*.txt"));
  QCOMPARE(box.txtFind()->text(), QString("tagline"));
  QCOMPARE(box.txtDestination()->text(), QString("tag_outp.txt"));
  QCOMPARE(box.txtDestination()->maxLength(), 255);

  // Tab visits the six controls in order, starting from the file list.
  QVERIFY(h.ShowAndActivate());
  // Collects seven names for six controls: the last has to be the file list again, which shows
  // that the round closes and leaves no control out.
  QStringList order;
  QWidget* widget = QApplication::focusWidget();
  for (int i = 0; i < 7; ++i) {
    order << widget->objectName();
    widget = widget->nextInFocusChain();
    // The focus chain is a ring that also holds labels and frames. Those without the Tab policy
    // are passed over, as the Tab key does.
    while (!(widget->focusPolicy() & Qt::TabFocus))
      widget = widget->nextInFocusChain();
  }
  QCOMPARE(order, QStringList({"File", "DirList", "txtSearch", "Drive",
                               "txtFind", "txtDestination", "File"}));
}

void MainboxTest::MenusCarryCaptionsShortcutsAndMarks() {
  Harness h;
  Mainbox& box = h.Open();
  QStringList menus;
  for (QAction* menu : box.menuBar()->actions()) menus << menu->text();
  QCOMPARE(menus, QStringList({"&File", "&Options", "&Help"}));

  // Writes each entry as "caption|shortcut" and a separator as "-". An entry without a shortcut
  // ends in the bare bar, as "&Save Options|" does, so a shortcut added by mistake would show.
  // toString() gives the portable form by default, so "Ctrl+S" reads the same in any language.
  auto layout = [&](const char* menu_name) {
    QStringList entries;
    for (QAction* a : box.findChild<QMenu*>(menu_name)->actions()) {
      entries << (a->isSeparator()
                      ? QString("-")
                      : a->text() + "|" + a->shortcut().toString());
    }
    return entries;
  };
  QCOMPARE(layout("mnuFile"),
           QStringList({"&Sort File|Ctrl+S", "&Open File|Ctrl+O",
                        "&Find in File|Ctrl+F", "&Random Tagline|Ctrl+R", "-",
                        "E&xit|Ctrl+X"}));
  QCOMPARE(layout("mnuOptions"),
           QStringList({"&Open files in Text Editor|", "&Random in Text Line|",
                        "No &Confirmation Dialogs|", "-",
                        "&Define Text Editor|", "-", "&Save Options|"}));
  QCOMPARE(layout("mnuHelp"), QStringList({"&About Nimbrel|Ctrl+A"}));

  // The loaded defaults, not the marks the menu was drawn with.
  QVERIFY(h.Entry("mnuOpenNP")->isChecked());
  QVERIFY(!h.Entry("mnuRIText")->isChecked());
  QVERIFY(!h.Entry("mnuNocnfdlg")->isChecked());
  // One click has to change the option and the mark together; the two checks below would find them
  // drifting apart.
  h.Entry("mnuRIText")->trigger();
  QVERIFY(box.options().RandInText);
  QVERIFY(h.Entry("mnuRIText")->isChecked());
}

void MainboxTest::PatternFiltersTheList_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QStringList>("listed");
  // In the order the list must show: letter case is ignored, so B.TXT comes between a.txt and
  // c.tag, where a comparison by bytes would put it first.
  const QStringList all = {"a.txt", "B.TXT", "c.tag", "d.text", "e", "f g.txt"};
  QTest::newRow("initial") << "*.txt"
                           << QStringList({"a.txt", "B.TXT", "f g.txt"});
  QTest::newRow("case") << "*.TxT"
                        << QStringList({"a.txt", "B.TXT", "f g.txt"});
  // The question mark takes exactly one character. "f g.txt" has three before its dot and drops
  // out, and "e" has no dot at all.
  QTest::newRow("question")
      << "?.t*" << QStringList({"a.txt", "B.TXT", "c.tag", "d.text"});
  // A semicolon parts two patterns and the blank after it is dropped, so this reads as "*.tag" or
  // "e".
  QTest::newRow("several") << "*.tag; e" << QStringList({"c.tag", "e"});
  QTest::newRow("empty") << "" << all;
  // Nothing is left once the separator and the blanks are gone, which then counts as an empty
  // pattern and lists every file.
  QTest::newRow("only separators") << " ; " << all;
  QTest::newRow("star") << "*" << all;
  QTest::newRow("exact") << "e" << QStringList({"e"});
  // A pattern has to match the whole name, so "a" does not find a.txt.
  QTest::newRow("partial name") << "a" << QStringList();
  // What the box holds in the middle of typing "*.txt": no name ends in just ".t", so the list is
  // empty for the moment and no error comes up.
  QTest::newRow("typed so far") << "*.t" << QStringList();
}

void MainboxTest::PatternFiltersTheList() {
  QFETCH(QString, pattern);
  QFETCH(QStringList, listed);
  Harness h({"a.txt", "B.TXT", "c.tag", "d.text", "e", "f g.txt"});
  Mainbox& box = h.Open();
  // setText() with the text already there emits no change. In the "initial" row the file selected
  // at the start would then still be selected, and the check for -1 would fail.
  box.txtSearch()->setText("x");  // so that every row is a change
  box.txtSearch()->setText(pattern);
  QCOMPARE(h.Listed(), listed);
  QCOMPARE(box.FileListCount(), listed.size());
  // Nothing is selected until the user picks a file.
  QCOMPARE(box.File()->ListIndex(), -1);
  QCOMPARE(box.FileName(), std::string());
}

// The name a screen reader reads for `widget`.
QString AccessibleName(QWidget* widget) {
  // A widget without an accessible interface yields an empty name, which CheckNamedApart reports
  // as a failure.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face == nullptr ? QString() : face->text(QAccessible::Name);
}

// True for a drop-down's own parts: a widget that has one above it.
bool InDropDown(QWidget* widget) {
  // Starts at the parent, so the drop-down itself is not taken for one of its parts and still has
  // its name checked.
  for (QWidget* above = widget->parentWidget(); above != nullptr;
       above = above->parentWidget()) {
    if (qobject_cast<QComboBox*>(above) != nullptr) return true;
  }
  return false;
}

// Every control and picture of `window` has a name of its own, and none is
// named by what it holds at the moment (a list by its selected entry).
void CheckNamedApart(QWidget* window, const QStringList& values) {
  // A failed QVERIFY2 in here leaves only this helper. QtTest records the failure, but the calling
  // test runs on.
  QStringList names;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // A label counts only when it shows a picture. One with text is skipped along with frames and
    // other containers, as the list of kinds below does not name it.
    auto* label = qobject_cast<QLabel*>(widget);
    const bool picture = label != nullptr && !label->pixmap().isNull();
    if (!picture && qobject_cast<QLineEdit*>(widget) == nullptr &&
        qobject_cast<QAbstractItemView*>(widget) == nullptr &&
        qobject_cast<QComboBox*>(widget) == nullptr &&
        qobject_cast<QProgressBar*>(widget) == nullptr &&
        qobject_cast<QAbstractButton*>(widget) == nullptr) {
      continue;
    }
    // The menu bar's own overflow button, and a drop-down's own list,
    // which belong to the menu bar and to the drop-down (the list's popup
    // is a window of its own whose parent is the drop-down since Qt 6.8).
    if (qobject_cast<QMenuBar*>(widget->parentWidget()) != nullptr ||
        InDropDown(widget)) {
      continue;
    }
    const QString name = AccessibleName(widget);
    QVERIFY2(
        !name.isEmpty(),
        qPrintable(
            QString("%1 %2 in %3")
                .arg(widget->metaObject()->className(), widget->objectName(),
                     widget->parentWidget()
                         ? widget->parentWidget()->metaObject()->className()
                         : "")));
    // `values` holds the texts the controls show at this moment. A name equal to one of them would
    // change with the selection or the typing.
    QVERIFY2(!values.contains(name), qPrintable(widget->objectName()));
    QVERIFY2(!names.contains(name), qPrintable(name));
    names << name;
  }
  // Without this, a window whose widgets were all skipped would pass with nothing checked.
  QVERIFY(names.size() >= 1);
}

void MainboxTest::ScreenReadersTellEveryControlAndPictureApart() {
  Harness h({"a.txt"});
  Mainbox& box = h.Open({MakeDrive("/")});
  CheckNamedApart(&box, {"/", "a.txt", "*.txt"});
  QCOMPARE(AccessibleName(box.File()), QString("Tagline file"));
  QCOMPARE(AccessibleName(box.DirList()), QString("Folder"));
  QCOMPARE(AccessibleName(box.Drive()), QString("Drive"));
  QCOMPARE(AccessibleName(box.txtFind()), QString("Input Text"));
  QCOMPARE(AccessibleName(box.txtDestination()),
           QString("Destination File Name"));

  StatusForm status;
  status.SetMessage("Please Wait, Sorting Taglines...");
  status.SetCaption("Sorting Text");
  CheckNamedApart(status.window(), {});
  box.mnuAbout_Click();
  CheckNamedApart(box.About()->window(), {});

  // The two small windows are dialogs named by their titles, not fillers.
  for (QWidget* window : {status.window(), box.About()->window()}) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(window);
    QCOMPARE(read->role(), QAccessible::Dialog);
    QCOMPARE(read->text(QAccessible::Name), window->windowTitle());
  }
  // The rule and the outline round the shelf are not read out, and every
  // child read is the control it stands for, in both directions.
  QAccessibleInterface* surface =
      QAccessible::queryAccessibleInterface(box.centralWidget());
  QStringList read;
  for (int i = 0; i < surface->childCount(); ++i) {
    QAccessibleInterface* child = surface->child(i);
    QVERIFY(child != nullptr);
    QCOMPARE(surface->indexOfChild(child), i);
    QCOMPARE(child->parent()->object(), box.centralWidget());
    read << child->object()->objectName();
  }
  for (const char* decoration : {"Line1", "Line2", "shpBookBorder"}) {
    QVERIFY2(!read.contains(decoration), decoration);
  }
  QVERIFY(read.contains("imgShelfLeft"));
  QVERIFY(read.contains("File"));
}

void MainboxTest::LargeDesktopFontShowsTheTextBoxesWhole_data() {
  QTest::addColumn<double>("points");
  QTest::newRow("desktop font") << 0.0;
  QTest::newRow("14 points") << 14.0;
  // 13.5 is 1.5 times 9 points, a size with a fraction where rounding may cost a pixel.
  QTest::newRow("1.5 times") << 13.5;
}

void MainboxTest::LargeDesktopFontShowsTheTextBoxesWhole() {
  QFETCH(double, points);
  // Has to come before Open(), as the window is to be laid out under the large font. It is put
  // back right after, before the first check.
  DesktopFont font(points);
  Harness h({"a.txt"});
  Mainbox& box = h.Open({MakeDrive("/")});
  font.Restore();
  // Each text box has room for its text beside its frame and the margins
  // QLineEdit keeps (two pixels across, one down).
  for (QLineEdit* text :
       {box.txtSearch(), box.txtFind(), box.txtDestination()}) {
    QStyleOptionFrame option;
    option.initFrom(text);
    // Asks the style for the frame, so the check does not depend on one style's width.
    const int frame =
        text->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, text);
    const QFontMetrics metrics(text->font());
    const int needed_width = metrics.horizontalAdvance(text->text());
    // With a frame of 2 pixels, txtSearch at its drawn width of 169 leaves 169 - 4 - 4 = 161 for
    // the text: the frame and a margin of two pixels, each on both sides.
    QVERIFY2(needed_width <= text->width() - 2 * frame - 4,
             qPrintable(QString("%1: %2 of %3 pixels across")
                            .arg(text->objectName())
                            .arg(needed_width)
                            .arg(text->width())));
    // Down, the margin is one pixel on each side, so a height of 19 with the same frame leaves 19
    // - 4 - 2 = 13.
    QVERIFY2(metrics.height() <= text->height() - 2 * frame - 2,
             qPrintable(QString("%1: %2 of %3 pixels down")
                            .arg(text->objectName())
                            .arg(metrics.height())
                            .arg(text->height())));
  }
  // As drawn at the desktop's own font.
  if (points == 0) QCOMPARE(box.txtFind()->geometry(), QRect(8, 24, 345, 19));
}

void MainboxTest::LongFileNameShowsItsStartAndATip() {
  const std::string name = std::string(80, 'n') + ".txt";
  Harness h({name, "z.txt"});
  Mainbox& box = h.Open({MakeDrive("/")});
  QVERIFY(h.ShowAndActivate());
  QListWidget* list = box.File();
  QCOMPARE(box.FileName(), name);
  QCOMPARE(list->horizontalScrollBar()->value(), 0);
  QVERIFY(RowIsCut(*list, 0));
  QVERIFY(!RowIsCut(*list, 1));
  // The pointer resting on the cut row shows its whole name; on the short
  // one, nothing.
  const auto tip_at = [&](int row) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  QCOMPARE(tip_at(0), QString::fromStdString(name));
  tip_at(1);
  QTRY_VERIFY(!QToolTip::isVisible());
}

void MainboxTest::WindowIsKeptInsideTheScreen_data() {
  QTest::addColumn<double>("points");
  QTest::addColumn<QRect>("area");
  QTest::newRow("9 pt, 1024x768") << 0.0 << QRect(0, 0, 1024, 768);
  QTest::newRow("14 pt, 1366x768") << 14.0 << QRect(0, 0, 1366, 768);
  QTest::newRow("18 pt, 1366x768") << 18.0 << QRect(0, 0, 1366, 768);
  QTest::newRow("18 pt, 1366x768 less a panel")
      << 18.0 << QRect(0, 32, 1366, 736);
  QTest::newRow("18 pt, 800x600") << 18.0 << QRect(0, 0, 800, 600);
  QTest::newRow("14 pt, beside a screen to the left")
      << 14.0 << QRect(1280, 0, 1366, 768);
}

void MainboxTest::WindowIsKeptInsideTheScreen() {
  QFETCH(double, points);
  QFETCH(QRect, area);
  DesktopFont font(points);
  Harness h({"a.txt"});
  Mainbox& box = h.Open({MakeDrive("/")});
  const auto place = [&](const char* name) {
    QWidget* widget = box.findChild<QWidget*>(name);
    return widget->geometry();
  };
  const QRect drawn_find = place("frmFindText");
  const QRect drawn_list = place("File");
  box.PlaceWithin(area);
  const QRect framed = box.geometry().marginsAdded(ExpectedFrame(box));
  // Inside, or where it is too large even with the lists at their
  // smallest, from the area's top or left edge.
  if (framed.height() <= area.height()) {
    QVERIFY(framed.top() >= area.top() && framed.bottom() <= area.bottom());
  } else {
    QCOMPARE(framed.top(), area.top());
  }
  if (framed.width() <= area.width()) {
    QVERIFY(framed.left() >= area.left() && framed.right() <= area.right());
  } else {
    QCOMPARE(framed.left(), area.left());
  }
  // On a screen of 1366x768 it fits at every font size.
  if (area.width() >= 1366) QVERIFY(area.contains(framed));
  // Where it fits as drawn, it opens at its own place, as drawn.
  if (points == 0) {
    QCOMPARE(box.geometry().topLeft() +
                 QPoint(0, box.menuBar()->sizeHint().height()),
             QPoint(199, 101));
    QCOMPARE(box.centralWidget()->size(), QSize(393, 387));
  }
  // The lists take the loss; the frames, boxes and pictures keep their
  // sizes, and the shelf pictures overlap as drawn.
  QCOMPARE(place("frmFindText").height(), drawn_find.height());
  QVERIFY(place("File").height() <= drawn_list.height());
  QVERIFY(place("File").height() >= 2 * box.File()->fontMetrics().height());
  const QRect left = place("imgShelfLeft"), right = place("imgShelfRight");
  QCOMPARE(left.size(), QSize(Scaled(32), Scaled(32)));
  QCOMPARE(right.size(), left.size());
  QCOMPARE(right.left() - left.left(), Px(360));
  QCOMPARE(right.top(), left.top());
  // The title grows with the pictures.
  QCOMPARE(box.findChild<QLabel*>("lblTitle")->font().pointSizeF(),
           21.75 * FontScale());
  QCOMPARE(box.findChild<QLabel*>("imgShelfLeft")
               ->pixmap()
               .deviceIndependentSize()
               .toSize(),
           left.size());
  // Nothing below the lists runs into them.
  QVERIFY(place("txtSearch").top() > place("File").bottom());
  QVERIFY(place("frmFindText").top() > place("frmSelect").bottom());
  QVERIFY(place("FrmDestination").top() > place("frmFindText").bottom());
  QVERIFY(box.centralWidget()->rect().contains(place("FrmDestination")));
}

void MainboxTest::StatusWindowAndAboutBoxAreKeptInsideTheScreen() {
  // 18 points on the offscreen platform's screen (800x600): as drawn,
  // the status window would reach 100 pixels below it and the About box
  // past its right edge.
  DesktopFont font(18);
  Harness h({"a.txt"});
  Mainbox& box = h.Open({MakeDrive("/")});
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  StatusForm status;
  status.SetMessage("Please Wait, Sorting Taglines...");
  box.mnuAbout_Click();
  for (QWidget* window : {status.window(), box.About()->window()}) {
    const QRect framed =
        window->geometry().marginsAdded(ExpectedFrame(*window));
    QVERIFY2(area.contains(framed), qPrintable(QString("%1 at %2,%3 %4x%5")
                                                   .arg(window->objectName())
                                                   .arg(framed.x())
                                                   .arg(framed.y())
                                                   .arg(framed.width())
                                                   .arg(framed.height())));
  }
  // The status window keeps its size; it is only moved.
  QCOMPARE(status.window()->size(), QSize(Px(4815), Px(1095)));
}

void MainboxTest::ListsShowTheFocusAsTheTextBoxesDo() {
  Harness h({"a.txt"});
  Mainbox& box = h.Open();
  QVERIFY(h.ShowAndActivate());
  // The middle pixel of a control's top edge, as drawn now.
  const auto edge = [](QWidget* control) {
    // grab() paints the control afresh into a picture, so the pixel shows its present focus state
    // without waiting for a repaint.
    return control->grab().toImage().pixel(control->width() / 2, 0);
  };
  box.txtSearch()->setFocus(Qt::TabFocusReason);
  // The text box supplies both colours, with and without the focus. The lists are compared with
  // these, so the test holds no colour of its own and follows the style in use.
  const QRgb focused = edge(box.txtSearch());
  box.txtFind()->setFocus(Qt::TabFocusReason);
  const QRgb unfocused = edge(box.txtSearch());
  // If the two were the same, the comparisons for the lists would pass whatever they draw.
  QVERIFY(focused != unfocused);

  // The casts give both entries one type, without which the braces could not form a list.
  for (QWidget* list : {static_cast<QWidget*>(box.File()),
                        static_cast<QWidget*>(box.DirList())}) {
    QCOMPARE(edge(list), unfocused);
    list->setFocus(Qt::TabFocusReason);
    QCOMPARE(edge(list), focused);
    // Taking the focus away shows that the mark goes again, and lets the next list start without
    // it.
    box.txtFind()->setFocus(Qt::TabFocusReason);
    QCOMPARE(edge(list), unfocused);
  }
}

void MainboxTest::FolderListOpensFoldersAndTheFileListFollows() {
  Harness h({"top.txt"});
  // Only the direct subfolders of the open folder are listed, so "Deeper" must not add a row, nor
  // may the hidden folder. That leaves "other" and "Sub", with letter case ignored in their order.
  fs::create_directories(h.dir.path() / "Sub" / "Deeper");
  fs::create_directory(h.dir.path() / "other");
  fs::create_directory(h.dir.path() / ".hidden");
  h.dir.Write("Sub/y.txt", "y\r\n");
  h.dir.Write("Sub/x.TXT", "x\r\n");
  h.dir.Write("Sub/z.doc", "z\r\n");
  Mainbox& box = h.Open();
  DirListBox* dirs = box.DirList();

  // Root first, down to the working directory, then its subfolders.
  QCOMPARE(dirs->FolderAt(0), std::string("/"));
  // The row depends on how deep the temporary folder lies. For /tmp/x the rows are "/", "tmp" and
  // "x", so `here` is 2, and with the two subfolders the count is 5.
  const int here = dirs->currentRow();
  QCOMPARE(dirs->FolderAt(here), h.dir.str());
  QCOMPARE(dirs->count(), here + 3);
  QCOMPARE(dirs->FolderAt(here + 1), h.dir.File("other"));
  QCOMPARE(dirs->FolderAt(here + 2), h.dir.File("Sub"));

  // Changing the pattern clears the selection, so the file name found below comes from opening the
  // folder. The capitals also show that the pattern is kept as typed.
  box.txtSearch()->setText("*.TXT");
  QVERIFY(h.ShowAndActivate());
  // Double-click opens a folder.
  DoubleClick(dirs, here + 2);
  QCOMPARE(box.DirListPath(), h.dir.File("Sub"));
  QCOMPARE(h.Listed(), QStringList({"x.TXT", "y.txt"}));
  QCOMPARE(box.FileName(), std::string("x.TXT"));
  QCOMPARE(box.txtSearch()->text(), QString("*.TXT"));

  // Enter on the parent's row goes back up.
  dirs->setFocus();
  // This only moves the highlight; the folder opens with the Return key. The row number is still
  // right, because the rows from the root down to this folder did not change when "Sub" was
  // opened.
  dirs->setCurrentRow(here);
  QTest::keyClick(dirs, Qt::Key_Return);
  QCOMPARE(box.DirListPath(), h.dir.str());
  QCOMPARE(box.FileName(), std::string("top.txt"));
  QCOMPARE(box.FileListCount(), 1);

  // Code that sets the path raises the change at once, also to a folder
  // without files.
  dirs->SetPath(h.dir.File("other"));
  QCOMPARE(box.FileListCount(), 0);
  QCOMPARE(box.FileName(), std::string());

  // A folder removed after it was listed is reported, and nothing moves.
  dirs->SetPath(h.dir.str());
  // The list is not read again here, so the row of the removed folder is still there to be opened.
  fs::remove(h.dir.path() / "other");
  DoubleClick(dirs, here + 1);
  QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
  QCOMPARE(h.dialogs.messages[0].flags, 48);
  QCOMPARE(box.DirListPath(), h.dir.str());
  QCOMPARE(box.FileName(), std::string("top.txt"));
  // The double-click moved the highlight to the missing folder; it has to return to the folder
  // that is still open.
  QCOMPARE(dirs->currentRow(), here);
}

void MainboxTest::FolderDeeperThanTheLongestNameIsListed() {
  Harness h({"top.txt"});
  Mainbox& box = h.Open({MakeDrive("/")});
  // Folders of 200-letter names, 25 deep: a name of over 5,000 bytes,
  // made one step at a time as nothing takes it whole.
  const std::string part(200, 'd');
  // Only rm takes a tree this deep away.
  struct RemoveTree {
    std::string top;
    ~RemoveTree() { (void)std::system(("rm -rf '" + top + "'").c_str()); }
  } remove{h.dir.str() + "/" + part};
  std::string deep = h.dir.str();
  int dir = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  QVERIFY(dir >= 0);
  for (int level = 0; level < 25; ++level) {
    QCOMPARE(::mkdirat(dir, part.c_str(), 0700), 0);
    const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(dir);
    QVERIFY(next >= 0);
    dir = next;
    deep += "/" + part;
  }
  QVERIFY(deep.size() > PATH_MAX);
  QVERIFY(::mkdirat(dir, "sub", 0700) == 0);
  const int file = ::openat(dir, "deep.txt", O_WRONLY | O_CREAT, 0600);
  QVERIFY(file >= 0);
  ::close(file);
  ::close(dir);

  const std::size_t chain_above = box.DirList()->count();
  box.DirList()->SetPath(deep);
  // The folders from the root down to the deep one, then its subfolder;
  // and its file.
  QCOMPARE(box.DirList()->Path(), deep);
  QCOMPARE(std::size_t(box.DirList()->count()), chain_above + 25 + 1);
  QCOMPARE(box.DirList()->item(box.DirList()->count() - 1)->text(),
           QString("sub"));
  QCOMPARE(h.Listed(), QStringList({"deep.txt"}));
  QCOMPARE(box.FileName(), std::string("deep.txt"));
  // The current folder's row shows its icon and name, not only the blank
  // indents of the folders above it.
  box.show();
  QListWidget* list = box.DirList();
  const QRect band = list->visualItemRect(list->currentItem())
                         .intersected(list->viewport()->rect());
  const QImage shown = list->viewport()->grab(band).toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) colours.insert(shown.pixel(x, y));
  }
  QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
  // At the list's left edge, the root's row whole; the deep row's long name
  // cut, and so told in a tip.
  QCOMPARE(list->horizontalScrollBar()->value(), 0);
  QVERIFY(!RowIsCut(*list, 0));
  QVERIFY(RowIsCut(*list, list->currentRow()));
  QVERIFY(h.dialogs.messages.empty());
}

void MainboxTest::FolderThatCannotBeOpenedGivesTheHighlightBack() {
  Harness h({"top.txt"});
  fs::create_directory(h.dir.path() / "locked");
  h.dir.Write("locked/inner.txt", "x\r\n");
  // The reader raises the error because real permissions would not stop a test that runs as root.
  // The parent's name does not start with this one, so the window still opens normally.
  h.reader.failing_root = h.dir.File("locked");
  h.reader.number = kPermissionDenied;
  Mainbox& box = h.Open();
  DirListBox* dirs = box.DirList();
  const int here = dirs->currentRow();
  QVERIFY(h.ShowAndActivate());

  // Arrowed down to and opened with Enter, or double-clicked.
  for (const char* how : {"enter", "double-click"}) {
    // Each way starts from the same state, since a failed attempt has to leave the lists as they
    // were. The second round relies on that as well.
    h.dialogs.messages.clear();
    if (std::string(how) == "enter") {
      dirs->setFocus();
      QTest::keyClick(dirs, Qt::Key_Down);
      // The arrow key moves the highlight alone. Had it opened the folder, a message would already
      // have been added before Return.
      QCOMPARE(dirs->currentRow(), here + 1);
      QTest::keyClick(dirs, Qt::Key_Return);
    } else {
      DoubleClick(dirs, here + 1);
    }
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
    QVERIFY(h.dialogs.messages[0].prompt.find("(Error 70)") !=
            std::string::npos);
    QCOMPARE(box.DirListPath(), h.dir.str());
    QCOMPARE(h.Listed(), QStringList({"top.txt"}));
    QVERIFY2(dirs->currentRow() == here, how);
    // Qt keeps the current row and the selection apart, so both have to be back.
    QCOMPARE(dirs->selectedItems(),
             QList<QListWidgetItem*>({dirs->item(here)}));
  }
}

void MainboxTest::DriveListMovesToEachDrivesOwnFolder() {
  Harness h({"a.txt"});
  // Two temporary folders stand in for two drives, so the test needs no second volume.
  testing::TempDir other;
  other.Write("o.txt", "o\r\n");
  fs::create_directory(other.path() / "inner");
  other.Write("inner/i.txt", "i\r\n");
  Mainbox& box = h.Open({MakeDrive(h.dir.str()), MakeDrive(other.str())});
  // The window starts on the drive that holds the working directory.
  QCOMPARE(box.Drive()->currentIndex(), 0);
  QCOMPARE(box.Drive()->Drive(), h.dir.str());

  ChooseDrive(box, 1);
  QCOMPARE(box.DirListPath(), other.str());
  QCOMPARE(box.FileName(), std::string("o.txt"));

  // Moving about in the folder list has to be noted for the drive shown. Coming back to drive 1
  // later must lead to "inner" and not to its root.
  box.DirList()->SetPath(other.File("inner"));
  ChooseDrive(box, 0);
  QCOMPARE(box.DirListPath(), h.dir.str());
  QCOMPARE(box.FileName(), std::string("a.txt"));

  // The other drive went on remembering its own folder.
  ChooseDrive(box, 1);
  QCOMPARE(box.DirListPath(), other.File("inner"));
  QCOMPARE(box.FileName(), std::string("i.txt"));
  QVERIFY(h.dialogs.messages.empty());
}

void MainboxTest::MountedDrivesStartWithTheRootAndLeaveOutPseudoFileSystems() {
  testing::TempDir dir;
  const std::vector<DriveEntry> drives = MountedDrives(dir.str());
  QVERIFY(!drives.empty());
  QCOMPARE(drives.front().root, std::string("/"));
  int holding = 0;
  for (const DriveEntry& drive : drives) {
    // The comparison is by the start of the root, so mounts below these folders are ruled out too.
    for (const char* pseudo : {"/proc", "/sys", "/dev"}) {
      QVERIFY2(drive.root.rfind(pseudo, 0) != 0, drive.root.c_str());
    }
    // The drive holding the given folder starts on that folder itself, not on its root; it is
    // counted because more than one root may be a prefix of the path.
    if (drive.folder == dir.str()) ++holding;
  }
  // Exactly one drive starts on the working directory.
  QCOMPARE(holding, 1);
}

void MainboxTest::DriveListPicksUpVolumesMountedSinceWhenOpened() {
  DriveListBox drives({MakeDrive("/"), MakeDrive("/mnt/b")}, nullptr);
  // Makes /mnt/b the drive shown, with a folder below its root, so there is something to lose when
  // the list is read again.
  drives.NoteFolder("/mnt/b/work");
  drives.SetVolumeSource([] {
    return std::vector<DriveEntry>{MakeDrive("/"), MakeDrive("/mnt/a"),
                                   MakeDrive("/mnt/b"), MakeDrive("/mnt/c")};
  });
  drives.show();
  QuietExpectedWarnings quiet;
  // Opening the drop-down is what makes it ask the volume source again. It is closed at once, as
  // only the new entries matter.
  drives.showPopup();
  drives.hidePopup();
  QStringList shown;
  for (int i = 0; i < drives.count(); ++i) shown << drives.itemText(i);
  QCOMPARE(shown, QStringList({"/", "/mnt/a", "/mnt/b", "/mnt/c"}));
  // The drive shown and its folder are the same as before.
  QCOMPARE(drives.currentIndex(), 2);
  QCOMPARE(drives.Drive(), std::string("/mnt/b"));
  QCOMPARE(drives.CurrentFolder(), std::string("/mnt/b/work"));
}

void MainboxTest::DriveListDropsUnmountedVolumesOnceLeft() {
  DriveListBox drives(
      {MakeDrive("/"), MakeDrive("/mnt/a"), MakeDrive("/mnt/b")}, nullptr);
  drives.NoteFolder("/mnt/b/work");
  std::vector<DriveEntry> mounted = {MakeDrive("/"), MakeDrive("/mnt/c")};
  drives.SetVolumeSource([&] { return mounted; });
  const auto shown = [&] {
    QStringList items;
    for (int i = 0; i < drives.count(); ++i) items << drives.itemText(i);
    return items;
  };
  // /mnt/a and /mnt/b unmounted, /mnt/c mounted: /mnt/b, in use, stays.
  drives.MountsChanged();
  QCOMPARE(shown(), QStringList({"/", "/mnt/b", "/mnt/c"}));
  QCOMPARE(drives.Drive(), std::string("/mnt/b"));
  QCOMPARE(drives.CurrentFolder(), std::string("/mnt/b/work"));
  QCOMPARE(drives.currentIndex(), 1);
  // Once the user has chosen another drive, it goes.
  QSignalSpy chosen(&drives, &DriveListBox::DriveChosen);
  drives.setCurrentIndex(2);
  emit drives.activated(2);
  QCOMPARE(chosen.count(), 1);
  QCOMPARE(shown(), QStringList({"/", "/mnt/c"}));
  QCOMPARE(drives.Drive(), std::string("/mnt/c"));
  QCOMPARE(drives.currentIndex(), 1);
  // Moving by a folder change drops a drive left behind too.
  mounted = {MakeDrive("/")};
  drives.MountsChanged();
  QCOMPARE(shown(), QStringList({"/", "/mnt/c"}));
  drives.NoteFolder("/home");
  QCOMPARE(shown(), QStringList({"/"}));
  QCOMPARE(drives.Drive(), std::string("/"));

  // A long mount path is cut with "…" in the closed list.
  const std::string long_root = "/media/user/" + std::string(60, 'x');
  DriveListBox long_drives({MakeDrive("/"), MakeDrive(long_root)}, nullptr);
  long_drives.resize(161, 21);
  long_drives.NoteFolder(long_root);
  QVERIFY(long_drives.ShownText().endsWith(QChar(0x2026)));
  long_drives.NoteFolder("/");
  QCOMPARE(long_drives.ShownText(), QString("/"));
}

void MainboxTest::DriveThatCannotBeReadKeepsTheLists_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<QString>("title");
  const QString floppy = "Floppy not responding.  Format hard drive instead?";
  const QString other = "'Error' Error:  Error not found!";
  // Numbers 68 and 71 share one message, 70 and 76 the general one.
  QTest::newRow("device unavailable") << 68 << floppy << "Ahh!";
  QTest::newRow("disk not ready") << 71 << floppy << "Ahh!";
  QTest::newRow("path not found") << 76 << other << "Error!";
  QTest::newRow("permission denied") << 70 << other << "Error!";
}

void MainboxTest::DriveThatCannotBeReadKeepsTheLists() {
  QFETCH(int, number);
  QFETCH(QString, prompt);
  QFETCH(QString, title);
  Harness h({"b.txt", "a.txt"});
  testing::TempDir floppy;
  h.reader.failing_root = floppy.str();
  h.reader.number = number;
  Mainbox& box = h.Open({MakeDrive(h.dir.str()), MakeDrive(floppy.str())});
  // The list is sorted, so row 1 is b.txt although it was written first. It is not the row the
  // window starts on, so a list read afresh would show as a changed selection.
  box.File()->SetListIndex(1);  // the user picked b.txt

  ChooseDrive(box, 1);
  QCOMPARE(
      h.dialogs.messages,
      (std::vector<Message>{{prompt.toStdString(), 48, title.toStdString()}}));
  // The drive list stays on the drive that failed, while the folder and the files remain those of
  // the drive before.
  QCOMPARE(box.Drive()->currentIndex(), 1);
  QCOMPARE(box.DirListPath(), h.dir.str());
  QCOMPARE(box.FileListCount(), 2);
  QCOMPARE(box.FileName(), std::string("b.txt"));

  // A command still works on the file picked before.
  h.Entry("mnuOpen")->trigger();
  QCOMPARE(h.launcher.launches.size(), std::size_t{1});
  // The path is built from the folder still open, not from the drive now shown.
  QCOMPARE(h.launcher.launches[0].argument, h.dir.File("b.txt"));
}

void MainboxTest::ShortcutsWinOverAFocusedTextBox_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("entry");
  for (const char* box : {"txtSearch", "txtFind", "txtDestination"}) {
    // A line edit has its own use for these two keys, select all and cut, so they are tried in
    // each of the three text boxes.
    QTest::addRow("%s Ctrl+A", box) << box << int(Qt::Key_A) << "mnuAbout";
    QTest::addRow("%s Ctrl+X", box) << box << int(Qt::Key_X) << "mnuExit";
  }
  QTest::newRow("txtFind Ctrl+S") << "txtFind" << int(Qt::Key_S) << "mnuSort";
  QTest::newRow("txtFind Ctrl+O") << "txtFind" << int(Qt::Key_O) << "mnuOpen";
  QTest::newRow("txtFind Ctrl+F") << "txtFind" << int(Qt::Key_F) << "mnuFind";
  QTest::newRow("txtFind Ctrl+R") << "txtFind" << int(Qt::Key_R) << "mnuRandom";
  QTest::newRow("File Ctrl+A") << "File" << int(Qt::Key_A) << "mnuAbout";
}

void MainboxTest::ShortcutsWinOverAFocusedTextBox() {
  QFETCH(QString, box);
  QFETCH(int, key);
  QFETCH(QString, entry);
  // The folder is empty on purpose: the file commands stop at their message about a missing file,
  // and only the triggering is under test.
  Harness h;
  Mainbox& window = h.Open();
  QVERIFY(h.ShowAndActivate());
  QWidget* target = window.findChild<QWidget*>(box);
  target->setFocus();
  QSignalSpy triggered(h.Entry(entry.toLatin1().constData()),
                       &QAction::triggered);
  QuietExpectedWarnings quiet;
  QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
  // Exactly one: 0 would mean that the text box kept the key, 2 that it was handled twice.
  QCOMPARE(triggered.count(), 1);
}

void MainboxTest::CtrlXInTheFindBoxEndsWithoutCutting() {
  Harness h;
  Mainbox& box = h.Open();
  QVERIFY(h.ShowAndActivate());
  QApplication::clipboard()->setText("before");
  box.txtFind()->setFocus();
  // With everything selected, a cut would empty the box and replace the clipboard, so both checks
  // below would notice it.
  box.txtFind()->selectAll();
  QTest::keyClick(box.txtFind(), Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(h.end.ended, 1);
  QCOMPARE(box.txtFind()->text(), QString("tagline"));
  QCOMPARE(QApplication::clipboard()->text(), QString("before"));
}

void MainboxTest::MenusAndShortcutsDoNothingWhileDisabled() {
  Harness h;
  Mainbox& box = h.Open();
  QVERIFY(h.ShowAndActivate());
  box.txtFind()->setFocus();
  box.SetMainboxEnabled(false);
  QVERIFY(!box.isEnabled());

  // A QSignalSpy can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (QAction* entry : box.findChildren<QAction*>()) {
    // Skips actions that are not named menu entries, which would upset the count below.
    if (!entry->objectName().startsWith("mnu")) continue;
    spies.push_back(std::make_unique<QSignalSpy>(entry, &QAction::triggered));
    entry->trigger();
  }
  // Five entries in the File menu, five under Options and one under Help. The number also proves
  // that the loop found the entries at all.
  QCOMPARE(spies.size(), std::size_t{11});
  {
    QuietExpectedWarnings quiet;
    for (int key :
         {Qt::Key_S, Qt::Key_O, Qt::Key_F, Qt::Key_R, Qt::Key_X, Qt::Key_A}) {
      QTest::keyClick(&box, Qt::Key(key), Qt::ControlModifier);
    }
  }
  // Closing is refused as well while the window is disabled, hence the checks that it is still
  // visible and that the program has not ended.
  box.close();
  for (auto& spy : spies) QCOMPARE(spy->count(), 0);
  QVERIFY(h.dialogs.messages.empty());
  QVERIFY(h.dialogs.input_boxes.empty());
  QCOMPARE(h.end.ended, 0);
  QVERIFY(box.isVisible());
  // The entry for this option was triggered above, so a handler that ran regardless would have
  // switched it off.
  QVERIFY(box.options().ActivateNP);

  // Enabled again: the focus is back where it was and Ctrl+S answers.
  box.SetMainboxEnabled(true);
  QCOMPARE(QApplication::focusWidget(), box.txtFind());
  // The missing file is the expected answer here: the message shows that the shortcut has reached
  // its command again.
  QTest::keyClick(box.txtFind(), Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(h.dialogs.messages,
           (std::vector<Message>{{"You must select a file!", 48, "Stupid!"}}));
}

void MainboxTest::AboutDisablesTheWindowUntilDismissed() {
  Harness h;
  Mainbox& box = h.Open();
  QVERIFY(h.ShowAndActivate());
  box.txtFind()->setFocus();
  QuietExpectedWarnings quiet;
  QTest::keyClick(box.txtFind(), Qt::Key_A, Qt::ControlModifier);
  QVERIFY(box.About() != nullptr);
  QWidget* about = box.About()->window();
  // The null check comes first, so a missing window fails the test instead of crashing it.
  QVERIFY(about != nullptr && about->isVisible());
  QCOMPARE(about->windowTitle(), QString("About Nimbrel"));
  QVERIFY(!box.isEnabled());
  // The entries are disabled along with the window, so the program cannot be ended behind the
  // about box.
  QVERIFY(!h.Entry("mnuExit")->isEnabled());
  QCOMPARE(box.txtFind()->selectedText(), QString());  // no select-all

  // Closing the box gives the window back; the next About opens a box again.
  QVERIFY(about->close());
  QVERIFY(box.isEnabled());
  QVERIFY(h.Entry("mnuExit")->isEnabled());
  h.Entry("mnuAbout")->trigger();
  QVERIFY(box.About()->window() != nullptr);
  QVERIFY(box.About()->window()->isVisible());
  // The second box has to disable the window again, not only the first.
  QVERIFY(!box.isEnabled());
  QCOMPARE(h.end.ended, 0);
}

void MainboxTest::SortThroughTheWindowListsAndSelectsTheOutput() {
  Harness h;
  // The blank line has to vanish from the result, and the other lines come out in alphabetical
  // order.
  h.dir.Write("tags.txt", "pear\r\napple\r\n\r\nfig\r\n");
  Mainbox& box = h.Open();
  QVERIFY(h.ShowAndActivate());
  QCOMPARE(box.FileName(), std::string("tags.txt"));

  box.txtFind()->setFocus();
  // The sort runs inside this call, so the file and the lists can be checked right after it.
  QTest::keyClick(box.txtFind(), Qt::Key_S, Qt::ControlModifier);

  QVERIFY(fs::exists(h.dir.path() / "tag_outp.txt"));
  QCOMPARE(testing::ReadBytes(h.dir.File("tag_outp.txt")),
           std::string("apple\r\nfig\r\npear\r\n"));
  QCOMPARE(h.Listed(), QStringList({"tag_outp.txt", "tags.txt"}));
  // "_" sorts before "s", so the new file takes row 0, where tags.txt was. The name checked next
  // tells whether the selection really moved to the output.
  QCOMPARE(box.File()->ListIndex(), 0);
  QCOMPARE(box.FileName(), std::string("tag_outp.txt"));
  QVERIFY(box.isEnabled());
  QVERIFY(!h.status.shown);
  // The caption outlasts the status window, so it still shows what ran although the window is
  // hidden again.
  QCOMPARE(h.status.caption, std::string("Sorting Text"));
  // The result goes to the editor, as the defaults say.
  QCOMPARE(h.launcher.launches,
           (std::vector<testing::RecordingLauncher::Launch_>{
               {"notepad.exe", h.dir.File("tag_outp.txt")}}));
  QVERIFY(h.dialogs.messages.empty());
}

void MainboxTest::FindTextKeepsSetBytesAndCountsChanges() {
  Harness h;
  Mainbox& box = h.Open();
  QCOMPARE(box.FindText(), std::string_view("tagline"));
  const std::uint64_t first = box.FindTextGeneration();

  // A tagline drawn from a Latin-1 file is kept byte for byte.
  box.SetFindText("caf\xE9");
  QCOMPARE(box.FindText(), std::string_view("caf\xE9"));
  QVERIFY(box.FindTextGeneration() != first);

  // The number may change only with the text; reading it twice must give the same value.
  const std::uint64_t second = box.FindTextGeneration();
  QCOMPARE(box.FindTextGeneration(), second);  // unchanged while untouched
  box.txtFind()->setText(QString::fromUtf8("Zoë"));
  // Text typed into the box comes back as UTF-8, where the last letter takes the two bytes C3 AB.
  // The bytes set earlier must no longer be returned.
  QCOMPARE(box.FindText(), std::string_view("Zo\xC3\xAB"));
  QVERIFY(box.FindTextGeneration() != second);
}

void MainboxTest::RandomTaglineCanFillTheFindBox() {
  Harness h;
  h.dir.Write("tags.txt", "pear\r\napple\r\n");
  Mainbox& box = h.Open();
  h.Entry("mnuRIText")->trigger();
  QVERIFY(box.options().RandInText);
  // The draws are fixed, but which line they lead to is left open: either of the two is accepted.
  h.random.draws = {0.75, 0.75, 0.75};
  const std::uint64_t before = box.FindTextGeneration();
  h.Entry("mnuRandom")->trigger();
  const QString drawn = box.txtFind()->text();
  QVERIFY2(drawn == "pear" || drawn == "apple", qPrintable(drawn));
  QCOMPARE(box.FindText(), std::string_view(drawn.toStdString()));
  // Filling the box from code counts as a change just as typing does.
  QVERIFY(box.FindTextGeneration() != before);
  QVERIFY(box.isEnabled());
  QVERIFY(h.dialogs.messages.empty());
}

void MainboxTest::SaveOptionsAndDefineTextEditorWorkFromTheMenu() {
  Harness h;
  Mainbox& box = h.Open();
  h.Entry("mnuNocnfdlg")->trigger();
  h.Entry("mnuSaveOpts")->trigger();
  // The one option switched on appears as True, and the others keep their defaults.
  QCOMPARE(testing::ReadBytes(h.dir.File("nimbrel.ini")),
           std::string("[Nimbrel]\r\nActivateNP = True\r\nRandInText = "
                       "False\r\nNocnfdlg = True\r\nText Editor = "
                       "notepad.exe\r\n"));

  // A settings file that cannot be written is named with its folder, since
  // the user never chose that folder and may not know it.
  fs::remove(h.dir.path() / "nimbrel.ini");
  // A folder in the file's place makes the writing fail even for root, whom file permissions would
  // not stop.
  fs::create_directory(h.dir.path() / "nimbrel.ini");
  h.Entry("mnuSaveOpts")->trigger();
  QCOMPARE(h.dialogs.messages.size(), std::size_t(1));
  // A reference into the list of messages, so it may be used only until the list is cleared below.
  const std::string& prompt = h.dialogs.messages.front().prompt;
  QVERIFY2(prompt.find(h.dir.str() + "/nimbrel.ini") != std::string::npos,
           prompt.c_str());
  fs::remove(h.dir.path() / "nimbrel.ini");
  h.dialogs.messages.clear();

  // A folder for an editor melts the program, which then ends at once.
  h.dialogs.inputs = {h.dir.str()};
  h.Entry("mnuDefEditor")->trigger();
  QCOMPARE(
      h.dialogs.messages,
      (std::vector<Message>{{"Ahhhhhhh!!!  I'm melting!!!", 48, "Splash!"}}));
  QCOMPARE(h.end.ended, 1);
  // The refused answer must not replace the editor that was set before.
  QCOMPARE(box.options().TextEditor, std::string("notepad.exe"));
}

void MainboxTest::ExitAndCloseEndWithoutSavingOptions() {
  {
    // Each way out has its own block, so the first window and its working directory are gone
    // before the second is made.
    Harness h;
    Mainbox& box = h.Open();
    QVERIFY(h.ShowAndActivate());
    // Changes an option first, so that there would be something to save.
    h.Entry("mnuNocnfdlg")->trigger();
    QTest::keyClick(box.File(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(h.end.ended, 1);
    QVERIFY(!box.isVisible());
    QVERIFY(!fs::exists(h.dir.path() / "nimbrel.ini"));
    QVERIFY(h.dialogs.messages.empty());
  }
  {
    Harness h;
    Mainbox& box = h.Open();
    QVERIFY(h.ShowAndActivate());
    h.Entry("mnuOpenNP")->trigger();
    // close() returns true only when the window accepts it, unlike in the disabled state tested
    // above.
    QVERIFY(box.close());
    QCOMPARE(h.end.ended, 1);
    QVERIFY(!fs::exists(h.dir.path() / "nimbrel.ini"));
    QVERIFY(h.dialogs.messages.empty());
  }
}

}  // namespace nimbrel

// Creates the QApplication and runs the slots. The generated file has to be included because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(nimbrel::MainboxTest)
#include "mainbox_test.moc"
