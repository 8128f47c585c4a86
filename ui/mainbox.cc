// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mainbox.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>

#include "engine/commands/commands.h"
#include "engine/lines/file_error.h"
#include "ui/about_form.h"
#include "ui/dir_list_box.h"
#include "ui/file_list_box.h"
#include "ui/folder_reader.h"
#include "ui/native_path.h"
#include "ui/program_title.h"
#include "ui/resources.h"
#include "ui/screen_fit.h"
#include "ui/twips.h"
#include "ui/window_roles.h"
#include "ui/window_serving.h"

namespace nimbrel {

namespace {

// The outline of a rounded rectangle, not filled.
class RoundedOutline : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel pen is centred on its path, so moving the rectangle in by half a pixel puts the
    // line on whole pixels and keeps it inside the widget, where it is not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6,
                            6);
  }
};

// The two pixel rows of the etched rule under the menu bar: Line1 in the
// shadow's colour, Line2 in the highlight's. A palette's dark and light
// roles are its shadow and highlight, but in some dark colour schemes
// (Breeze Dark) "light" is the darker of the two; the darker one is the
// shadow, above, so the rule is etched into the window in every scheme.
class RuleRow : public QWidget {
 public:
  RuleRow(QWidget* parent, bool shadow) : QWidget(parent), shadow_(shadow) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor dark = palette().color(QPalette::Dark);
    QColor light = palette().color(QPalette::Light);
    if (dark.lightnessF() > light.lightnessF()) std::swap(dark, light);
    QPainter(this).fillRect(rect(), shadow_ ? dark : light);
  }

 private:
  bool shadow_;
};

QWidget* Rule(QWidget* parent, const char* name, const QRect& place) {
  auto* rule = new RuleRow(parent, std::string_view(name) == "Line1");
  rule->setObjectName(name);
  rule->setGeometry(place);
  MarkDecorative(*rule);
  return rule;
}

// A picture, named for screen readers by what it shows.
QLabel* Picture(QWidget* parent, const char* name, const char* resource,
                const char* shows, const QRect& place) {
  auto* image = new QLabel(parent);
  image->setObjectName(name);
  image->setAccessibleName(QString::fromLatin1(shows));
  // The qualifier picks the function that nimbrel itself declares. The bare name would find this
  // helper, which takes other arguments.
  image->setPixmap(nimbrel::Picture(QString::fromLatin1(resource)));
  image->setGeometry(place);
  return image;
}

// The parent owns the frame. A control created inside it is placed from the frame's corner, as
// txtFind is, and not from the surface's.
QGroupBox* Frame(QWidget* parent, const char* name, const char* caption,
                 const QRect& place) {
  auto* frame = new QGroupBox(QString::fromLatin1(caption), parent);
  frame->setObjectName(name);
  frame->setGeometry(place);
  return frame;
}

QLineEdit* TextBox(QWidget* parent, const char* name, const char* text,
                   const QRect& place) {
  auto* box = new QLineEdit(QString::fromLatin1(text), parent);
  box->setObjectName(name);
  box->setGeometry(place);
  return box;
}

}  // namespace

Mainbox::Mainbox(MainboxServices services)
    : dialogs_(services.dialogs),
      program_end_(services.program_end),
      env_{*this,    services.status, services.dialogs, services.launcher,
           options_, files_,          services.random} {
  InitResources();
  // A command reads and writes large files between its status window's
  // changes; the windows stay painted meanwhile.
  files_.SetBetweenBlocks([this] {
    if (!isEnabled()) ServeWindowSystem();
  });
  setObjectName("Mainbox");
  setWindowTitle("Nimbrel");
  setWindowIcon(QIcon(":/pictures/notebook.xpm"));
  // A fixed dialog frame: system menu and close box, no minimise, no
  // maximise, no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* surface = new QWidget(this);
  surface->setFixedSize(Px(5895), Px(5805));
  HidesDecorations(*surface);
  setCentralWidget(surface);

  const std::string working_dir =
      NormalFolderPath(PathName(std::filesystem::current_path()));
  const bool system_drives = services.drives.empty();
  std::vector<DriveEntry> drives =
      system_drives ? MountedDrives(working_dir) : std::move(services.drives);

  BuildDecorations(surface);
  BuildControls(surface);
  file_ = new FileListBox(services.folders, surface);
  dir_list_ = new DirListBox(services.folders, surface);
  drive_ = new DriveListBox(std::move(drives), surface);
  if (system_drives) {
    drive_->SetVolumeSource(&MountedVolumes);
    drive_->WatchMountTable("/proc/self/mountinfo");
  }
  BuildMenus();

  Guarded([&] {
    file_->SetPattern(txt_search_->text());
    file_->SetPath(working_dir);
    dir_list_->SetPath(working_dir);
  });
  drive_->NoteFolder(dir_list_->Path());

  WireControls();

  PlaceOnScreen();
  file_->setFocus();
  Form_Load();
}

// Defined here, where about_form.h makes AboutForm complete: the unique_ptr member cannot delete a
// type that is only declared, as it is in mainbox.h.
Mainbox::~Mainbox() = default;

void Mainbox::WireControls() {
  file_->setObjectName("File");
  file_->setGeometry(Twips(360, 1080, 2535, 1845));
  dir_list_->setObjectName("DirList");
  dir_list_->setGeometry(Twips(3120, 1080, 2415, 1890));
  drive_->setObjectName("Drive");
  drive_->setGeometry(Twips(3120, 3240, 2415, 315));
  // The three lists stand in the frame "Select a Tagline file:"; a screen
  // reader tells them apart by these names, not by their contents.
  file_->setAccessibleName("Tagline file");
  file_->setAccessibleDescription(
      "Select a Tagline file: the files of the current folder that match "
      "the name pattern");
  dir_list_->setAccessibleName("Folder");
  dir_list_->setAccessibleDescription(
      "The folders from the root down to the current one, then its "
      "subfolders; Enter or a double-click opens one");
  drive_->setAccessibleName("Drive");
  drive_->setAccessibleDescription("The volume whose folders are listed");
  for (QWidget* control :
       {static_cast<QWidget*>(file_), static_cast<QWidget*>(dir_list_),
        static_cast<QWidget*>(txt_search_), static_cast<QWidget*>(drive_)}) {
    control->raise();  // in front of frmSelect
    // eventFilter then sees the control's key claims first. A text box without the filter would
    // keep Ctrl+A and Ctrl+X for itself.
    control->installEventFilter(this);
  }
  txt_find_->installEventFilter(this);
  txt_destination_->installEventFilter(this);

  setTabOrder(file_, dir_list_);
  setTabOrder(dir_list_, txt_search_);
  setTabOrder(txt_search_, drive_);
  setTabOrder(drive_, txt_find_);
  setTabOrder(txt_find_, txt_destination_);

  // DirList_Change catches nothing, so an error from it goes on to whatever calls this handler.
  dir_list_->SetChangeHandler([this] { DirList_Change(); });
  connect(dir_list_, &DirListBox::OpenRequested, this, &Mainbox::DirList_Open);
  connect(drive_, &DriveListBox::DriveChosen, this, &Mainbox::Drive_Change);
  connect(txt_search_, &QLineEdit::textChanged, this,
          &Mainbox::TxtSearch_Change);
  connect(txt_find_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // The setText in SetFindText arrives here as well. Without this test the box's version would
    // replace the exact bytes, and one change would be counted twice.
    if (setting_find_text_) return;
    find_text_ = t.toStdString();
    ++find_generation_;
  });
  // The box got its first text before the handler above was connected, so that text is copied by
  // hand.
  find_text_ = txt_find_->text().toStdString();
}

void Mainbox::BuildDecorations(QWidget* surface) {
  Rule(surface, "Line1", QRect(0, 0, Px(5880) + 1, 1));
  Rule(surface, "Line2", QRect(0, Px(15), Px(5880) + 1, 1));
  Picture(surface, "imgLeftBook", ":/pictures/open_book.xpm", "An open book",
          Twips(240, 120, 480, 480));
  Picture(surface, "Image1", ":/pictures/computer.xpm", "A desktop computer",
          Twips(5160, 120, 480, 480));
  auto* border = new RoundedOutline(surface);
  border->setObjectName("shpBookBorder");
  MarkDecorative(*border);
  border->setGeometry(Twips(120, 4920, 1095, 735));
  Picture(surface, "imgShelfLeft", ":/pictures/shelf_left.xpm",
          "Books on a shelf", Twips(240, 5040, 480, 480));
  Picture(surface, "imgShelfRight", ":/pictures/shelf_right.xpm",
          "More books on a shelf", Twips(600, 5040, 480, 480));
}

void Mainbox::BuildControls(QWidget* surface) {
  Frame(surface, "frmSelect",
        "Select a Tagline file:", Twips(120, 720, 5655, 3015));
  AddProgramTitle(surface, "lblTitle", Twips(720, 120, 4455, 495));

  QGroupBox* destination =
      Frame(surface, "FrmDestination", "Destination File Name",
            Twips(1440, 4800, 4215, 855));
  QGroupBox* find =
      Frame(surface, "frmFindText", "Input Text", Twips(240, 3840, 5415, 855));
  txt_search_ =
      TextBox(surface, "txtSearch", "*.txt", Twips(360, 3240, 2535, 285));
  txt_find_ = TextBox(find, "txtFind", "tagline", Twips(120, 360, 5175, 285));
  txt_destination_ = TextBox(destination, "txtDestination", "tag_outp.txt",
                             Twips(120, 360, 3975, 285));
  txt_destination_->setMaxLength(255);
  // A screen reader names each text box by the caption that stands for it
  // on screen: the frame around it, or for the pattern, the list it
  // filters.
  txt_search_->setAccessibleName("File name pattern");
  txt_search_->setAccessibleDescription(
      "Which files the list shows: * and ? are wildcards, several patterns "
      "are separated by ;");
  txt_find_->setAccessibleName(find->title());
  txt_find_->setAccessibleDescription(
      "The text Find in File looks for, and where Random Tagline can put "
      "its line");
  txt_destination_->setAccessibleName(destination->title());
  txt_destination_->setAccessibleDescription(
      "The file Sort File and Find in File write, in the same folder");
}

// Every menu command has to be added through here: entries_ is what SetMainboxEnabled switches off
// and what IsMenuShortcut searches. An empty key sequence gives an entry without a shortcut.
QAction* Mainbox::AddEntry(QMenu* menu, const char* name, const char* caption,
                           const QKeySequence& shortcut,
                           void (Mainbox::*handler)()) {
  QAction* entry = menu->addAction(QString::fromLatin1(caption));
  entry->setObjectName(name);
  entry->setShortcut(shortcut);
  connect(entry, &QAction::triggered, this, handler);
  entries_.push_back(entry);
  return entry;
}

void Mainbox::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  AddEntry(file, "mnuSort", "&Sort File", QKeySequence("Ctrl+S"),
           &Mainbox::mnuSort_Click);
  AddEntry(file, "mnuOpen", "&Open File", QKeySequence("Ctrl+O"),
           &Mainbox::mnuOpen_Click);
  AddEntry(file, "mnuFind", "&Find in File", QKeySequence("Ctrl+F"),
           &Mainbox::mnuFind_Click);
  AddEntry(file, "mnuRandom", "&Random Tagline", QKeySequence("Ctrl+R"),
           &Mainbox::mnuRandom_Click);
  file->addSeparator()->setObjectName("sep");
  AddEntry(file, "mnuExit", "E&xit", QKeySequence("Ctrl+X"),
           &Mainbox::mnuExit_Click);

  QMenu* options = menuBar()->addMenu("&Options");
  options->setObjectName("mnuOptions");
  mnu_open_np_ = AddEntry(options, "mnuOpenNP", "&Open files in Text Editor",
                          {}, &Mainbox::mnuOpenNP_Click);
  mnu_ri_text_ = AddEntry(options, "mnuRIText", "&Random in Text Line", {},
                          &Mainbox::mnuRIText_Click);
  mnu_nocnfdlg_ = AddEntry(options, "mnuNocnfdlg", "No &Confirmation Dialogs",
                           {}, &Mainbox::mnuNocnfdlg_Click);
  // Qt flips the mark of a checkable entry before it emits triggered, so the mark has already
  // changed when the click handler starts.
  for (QAction* mark : {mnu_open_np_, mnu_ri_text_, mnu_nocnfdlg_}) {
    mark->setCheckable(true);
  }
  mnu_open_np_->setChecked(true);
  mnu_ri_text_->setChecked(true);
  options->addSeparator()->setObjectName("sep3");
  AddEntry(options, "mnuDefEditor", "&Define Text Editor", {},
           &Mainbox::mnuDefEditor_Click);
  options->addSeparator()->setObjectName("sep2");
  AddEntry(options, "mnuSaveOpts", "&Save Options", {},
           &Mainbox::mnuSaveOpts_Click);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelp");
  AddEntry(help, "mnuAbout", "&About Nimbrel", QKeySequence("Ctrl+A"),
           &Mainbox::mnuAbout_Click);
}

namespace {

// Moves the coordinate `x` for a band from `start` to `end` that loses
// `loss` pixels: nothing before the band moves, what lies after it moves
// back by the whole loss, and what lies in it by its share.
int Squeezed(int x, int start, int end, int loss) {
  if (loss == 0 || x <= start) return x;
  if (x >= end) return x - loss;
  return x - static_cast<int>(
                 std::lround(double(loss) * (x - start) / double(end - start)));
}

}  // namespace

void Mainbox::PlaceOnScreen() {
  PlaceWithin(AvailableAt(QPoint(Px(2985), Px(1515))));
}

void Mainbox::PlaceWithin(const QRect& area) {
  QWidget* surface = centralWidget();
  if (drawn_places_.isEmpty()) {
    // The controls, pictures and frames, and the text boxes in the frames.
    QList<QWidget*> placed =
        surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QGroupBox* frame :
         surface->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
      placed += frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }
    for (QWidget* widget : placed) {
      if (widget->isWindow()) continue;
      drawn_places_.insert(
          widget, QRect(widget->mapTo(surface, QPoint(0, 0)), widget->size()));
    }
  }
  const QSize drawn(Px(5895), Px(5805));
  const int menu_height = menuBar()->sizeHint().height();
  const QMargins frame = ExpectedFrame(*this);
  // What the window as drawn lacks of the screen's room. The lists give it
  // up, down to two rows each and half their width: the heights between
  // their tops and the bottom of the file list, the widths of the file
  // list right of the destination frame's left edge and of the folder list
  // left of the computer picture, so that no picture, caption or text box
  // loses any of its size.
  const int row = fontMetrics().height() + 2;
  const int down_start = Px(1080), down_end = Px(2925);
  const int down =
      std::clamp(drawn.height() + menu_height + frame.top() + frame.bottom() -
                     area.height(),
                 0, std::max(0, down_end - down_start - 2 * row - Scaled(24)));
  const int left_start = Px(1440), left_end = Px(2895);
  const int right_start = Px(3120), right_end = Px(5040);
  const int across =
      std::clamp(drawn.width() + frame.left() + frame.right() - area.width(), 0,
                 (left_end - left_start + right_end - right_start) / 2);
  const int left_loss = across / 2, right_loss = across - left_loss;
  const auto x = [&](int at) {
    return Squeezed(at, left_start, left_end, left_loss) -
           (at - Squeezed(at, right_start, right_end, right_loss));
  };
  const auto y = [&](int at) {
    return Squeezed(at, down_start, down_end, down);
  };
  QHash<QWidget*, QRect> places;  // on the surface
  for (auto place = drawn_places_.begin(); place != drawn_places_.end();
       ++place) {
    const QRect r = place.value();
    places.insert(place.key(),
                  QRect(QPoint(x(r.left()), y(r.top())),
                        QPoint(x(r.right() + 1) - 1, y(r.bottom() + 1) - 1)));
  }
  for (auto place = places.begin(); place != places.end(); ++place) {
    QWidget* parent = place.key()->parentWidget();
    const QPoint origin =
        parent == surface ? QPoint(0, 0) : places.value(parent).topLeft();
    place.key()->setGeometry(place.value().translated(-origin));
  }
  surface->setFixedSize(drawn - QSize(across, down));
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  setFixedSize(size());
  // The client area below the menu bar opens at 199, 101, unless the
  // window would then reach past the screen's available area.
  const QRect wanted(QPoint(Px(2985), Px(1515) - menu_height), size());
  setGeometry(
      MovedInside(wanted.marginsAdded(frame), area).marginsRemoved(frame));
}

// Qt does not support exceptions that leave a slot, so handlers whose work can throw pass it
// through here. The template is defined in this file, so only code in this file can instantiate
// it.
template <typename Work>
void Mainbox::Guarded(Work work) {
  RunGuarded(dialogs_, files_, "", work);
}

// *this is passed as the CheckMarks, so option code reaches the menu marks through SetChecked.
OptionsEnv Mainbox::Options() {
  return OptionsEnv{options_, *this, dialogs_, files_};
}

// ---- Command context ----

std::string Mainbox::DirListPath() { return dir_list_->Path(); }

std::string Mainbox::FileName() { return file_->FileName(); }

// The count is cut off at 32,767. A bare cast would turn 40,000 files into -25,536, which a test
// for "more than none" would take for an empty folder.
std::int16_t Mainbox::FileListCount() {
  // A folder with more files than the count can hold still has files.
  return static_cast<std::int16_t>(
      std::min(file_->ListCount(),
               static_cast<int>(std::numeric_limits<std::int16_t>::max())));
}

// The view points into find_text_ and holds only until the text next changes; a caller that needs
// the text for longer must copy it.
std::string_view Mainbox::FindText() { return find_text_; }

// Starts at 1 and grows with each change, so a caller can compare numbers instead of texts. Typing
// an earlier text again still gives a new number.
std::uint64_t Mainbox::FindTextGeneration() { return find_generation_; }

void Mainbox::SetFindText(const std::string& text) {
  // Kept byte for byte, also when the box can only show it approximately.
  find_text_ = text;
  ++find_generation_;
  // setText emits textChanged before it returns, so the flag has to be set around exactly this
  // call.
  setting_find_text_ = true;
  // Bytes that are not valid UTF-8 show as the replacement character. A lone byte E9 would read
  // back from the box as EF BF BD, which is why FindText answers from find_text_.
  txt_find_->setText(QString::fromUtf8(text));
  setting_find_text_ = false;
}

std::string Mainbox::DestinationText() {
  return txt_destination_->text().toStdString();
}

void Mainbox::SetMainboxEnabled(bool enabled) {
  // Read before setEnabled, because disabling takes the focus away, and only on the change from
  // enabled to disabled, so that a second call with false does not replace the widget noted first.
  if (!enabled && isEnabled()) focus_before_disable_ = focusWidget();
  setEnabled(enabled);
  // Shortcuts reach actions before any widget, so they are switched off
  // with the window.
  for (QAction* entry : entries_) entry->setEnabled(enabled);
  // The QPointer turns null if the widget has been deleted in the meantime.
  if (enabled && focus_before_disable_ != nullptr) {
    focus_before_disable_->setFocus();
  }
}

void Mainbox::RefreshFileList() {
  file_->Refresh();
  // Row 0 exists only when at least one file matches the pattern.
  if (file_->ListCount() > 0) file_->SetListIndex(0);
}

void Mainbox::Repaint() { repaint(); }

// QAction::setChecked emits toggled but not triggered, so setting a mark from here does not run
// the entry's click handler again.
void Mainbox::SetChecked(OptionEntry entry, bool checked) {
  switch (entry) {
    case OptionEntry::kOpenNP:
      mnu_open_np_->setChecked(checked);
      break;
    case OptionEntry::kRIText:
      mnu_ri_text_->setChecked(checked);
      break;
    case OptionEntry::kNocnfdlg:
      mnu_nocnfdlg_->setChecked(checked);
      break;
  }
}

// ---- Handlers ----

void Mainbox::Form_Load() {
  // The first file is selected before the options are loaded, so an error while loading them
  // leaves the selection in place.
  Guarded([&] {
    if (file_->ListCount() > 0) file_->SetListIndex(0);
    OptionsEnv env = Options();
    LoadOptions(env);
  });
}

void Mainbox::DirList_Change() {
  // The drive list is told first, so it follows the folder even when reading the files below
  // throws.
  drive_->NoteFolder(dir_list_->Path());
  file_->SetPath(dir_list_->Path());
  if (file_->ListCount() > 0) file_->SetListIndex(0);
}

void Mainbox::DirList_Open(int row) {
  if (!isEnabled()) return;
  // Copied before the list changes: once SetPath has filled it anew, the same row can stand for
  // another folder.
  const std::string folder = dir_list_->FolderAt(row);
  // A folder that cannot be opened leaves the folder shown as it was, and
  // the highlight goes back to it, so the list does not name a folder that
  // the file list does not show.
  dir_list_->HighlightCurrentFolder();
  Guarded([&] { dir_list_->SetPath(folder); });
}

// Catches its own errors, so that the user gets a message about the drive. Guarded would report
// them in its own way and also close open files. Two error numbers count as "not ready"; any other
// failure gives the general drive message.
void Mainbox::Drive_Change() {
  if (!isEnabled()) return;
  try {
    dir_list_->SetPath(drive_->CurrentFolder());
  } catch (const FileError& error) {
    if (error.number() == kDeviceUnavailable ||
        error.number() == kDiskNotReady) {
      dialogs_.MessageBox({MessageId::kDriveNotReady});
    } else {
      dialogs_.MessageBox({MessageId::kDriveError});
    }
  } catch (const std::exception&) {
    dialogs_.MessageBox({MessageId::kDriveError});
  }
}

// Runs at each change of the text, so half-typed patterns apply too: on the way from "*.txt" to
// "*.tag" the list is filtered by "*.t".
void Mainbox::TxtSearch_Change() {
  Guarded([&] { file_->SetPattern(txt_search_->text()); });
}

void Mainbox::mnuSort_Click() {
  // Inside the member the bare name would mean this method, so nimbrel:: is needed to reach the
  // command. The isEnabled test keeps a second command out while one is running, since events may
  // be served between its file blocks.
  if (isEnabled()) Guarded([&] { nimbrel::mnuSort_Click(env_); });
}

void Mainbox::mnuOpen_Click() {
  if (isEnabled()) Guarded([&] { nimbrel::mnuOpen_Click(env_); });
}

void Mainbox::mnuFind_Click() {
  if (isEnabled()) Guarded([&] { nimbrel::mnuFind_Click(env_); });
}

void Mainbox::mnuRandom_Click() {
  if (isEnabled()) Guarded([&] { nimbrel::mnuRandom_Click(env_); });
}

void Mainbox::mnuExit_Click() {
  if (!isEnabled()) return;
  try {
    // Closing a file can fail. The files are then abandoned instead, so that an error cannot keep
    // the program from ending.
    files_.CloseAll();
  } catch (const std::exception&) {
    files_.AbandonAll();
  }
  // Leads to closeEvent, which refuses while the window is disabled; the test at the top has ruled
  // that out.
  close();
}

void Mainbox::mnuOpenNP_Click() {
  if (!isEnabled()) return;
  OptionsEnv env = Options();
  Guarded([&] { nimbrel::mnuOpenNP_Click(env); });
}

void Mainbox::mnuRIText_Click() {
  if (!isEnabled()) return;
  OptionsEnv env = Options();
  Guarded([&] { nimbrel::mnuRIText_Click(env); });
}

void Mainbox::mnuNocnfdlg_Click() {
  if (!isEnabled()) return;
  OptionsEnv env = Options();
  Guarded([&] { nimbrel::mnuNocnfdlg_Click(env); });
}

void Mainbox::mnuDefEditor_Click() {
  if (isEnabled()) {
    // Unlike the other option entries, this one works on the command environment, and it is also
    // handed program_end_.
    Guarded([&] { nimbrel::mnuDefEditor_Click(env_, program_end_); });
  }
}

void Mainbox::mnuSaveOpts_Click() {
  if (!isEnabled()) return;
  OptionsEnv env = Options();
  Guarded([&] { nimbrel::mnuSaveOpts_Click(env); });
}

void Mainbox::mnuAbout_Click() {
  if (!isEnabled()) return;
  // Built at the first use and then kept, so later calls show the same form. Its callback holds
  // this, which is valid because the window owns the form.
  if (about_ == nullptr) {
    about_ = std::make_unique<AboutForm>([this] { SetMainboxEnabled(true); });
  }
  about_->Show();
  // Comes after Show, so an exception there does not leave the window disabled with nothing to
  // enable it again.
  SetMainboxEnabled(false);
}

void Mainbox::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_before_) return;
  shown_before_ = true;
  // The window asks for the focus itself: without a window manager
  // nothing else would give it, and the file list's focus and every
  // shortcut would wait for a click. Qt asks once the window is mapped
  // (X11: the window manager's _NET_ACTIVE_WINDOW, else the focus set
  // directly; Wayland: xdg-activation, which a compositor may refuse).
  raise();
  activateWindow();
}

void Mainbox::closeEvent(QCloseEvent* event) {
  // A disabled window takes no input, its close box included.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  event->accept();
  Form_Unload();
}

// Exit and the close box both end up here by way of closeEvent.
void Mainbox::Form_Unload() { program_end_.EndProgram(); }

bool Mainbox::IsMenuShortcut(const QKeySequence& keys) const {
  for (const QAction* entry : entries_) {
    // A disabled entry does not count, and one without a shortcut is skipped so that an empty key
    // sequence matches nothing.
    if (entry->isEnabled() && !entry->shortcut().isEmpty() &&
        entry->shortcut() == keys) {
      return true;
    }
  }
  return false;
}

bool Mainbox::eventFilter(QObject* watched, QEvent* event) {
  // A focused control claims keys such as Ctrl+A and Ctrl+X for itself
  // before any shortcut sees them; refusing the claim lets the menu
  // shortcut win.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped because the menu shortcuts do not carry it. Shift stays, so
    // Ctrl+Shift+S is not taken for Ctrl+S.
    QKeySequence keys(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier,
                                      Qt::Key(key->key())));
    if (IsMenuShortcut(keys)) {
      event->ignore();
      // Returning true keeps the event from the control, which would otherwise accept it. Ctrl+X
      // therefore exits instead of cutting, while Ctrl+C, which no entry uses, still copies.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace nimbrel
