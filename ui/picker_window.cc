// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picker_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "engine/collection/add_command.h"
#include "engine/collection/draw_command.h"
#include "engine/collection/edit_command.h"
#include "ui/screen_fit.h"
#include "ui/twips.h"
#include "ui/window_roles.h"

namespace nimbrel {

namespace {

// The window's size as drawn at 96 DPI and the 9-point font.
constexpr int kWidth = 600;
constexpr int kHeight = 380;

// The draw's output, which is the one tagline drawn and its line end.
class DrawnTagline : public CollectionFront {
 public:
  // The tagline is all the picker needs from the draw, so the input's name is dropped.
  void NameInput(const std::string&, const std::string&) override {}
  // The bytes may come in several pieces, so they are gathered here. The answer is true because
  // adding to a string has no write that can fail.
  bool WriteOut(std::string_view bytes) override {
    out_ += bytes;
    return true;
  }
  // Takes one line end off: "Hello\r\n" loses "\n", then "\r", and gives "Hello". An empty result
  // means that nothing was drawn, which DrawRandom checks for.
  std::string Tagline() const {
    std::string tagline = out_;
    if (!tagline.empty() && tagline.back() == '\n') tagline.pop_back();
    if (!tagline.empty() && tagline.back() == '\r') tagline.pop_back();
    return tagline;
  }

 private:
  std::string out_;
};

// The keys the filter box hands on to the list. Home, End, Left and Right are left out, so they
// still move the cursor in the filter text.
bool IsMove(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
         key == Qt::Key_PageDown;
}

}  // namespace

PickerWindow::PickerWindow(PickerServices services,
                           const std::vector<std::string>& files,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), services_(services) {
  setObjectName("Picker");
  setWindowTitle(tr("Pick a Tagline"));
  // Read as a dialog named by its title, not as a plain widget's filler.
  ReadAsDialog(*this);

  filter_ = new QLineEdit(this);
  filter_->setObjectName("Filter");
  filter_->setAccessibleName(tr("Filter"));
  filter_->setPlaceholderText(tr("Type to filter; Enter picks"));
  filter_->setClearButtonEnabled(true);
  // The clear button is a tool button that Qt makes inside the line edit, so it has to be looked
  // up among the children to be given a name.
  for (QToolButton* clear : filter_->findChildren<QToolButton*>()) {
    clear->setAccessibleName(tr("Clear the filter"));
  }

  list_ = new QTableView(this);
  list_->setObjectName("Taglines");
  list_->setAccessibleName(tr("Taglines"));
  list_->setModel(&model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(false);
  list_->setWordWrap(false);
  // Tab leaves the table for the next widget instead of stepping from cell to cell.
  list_->setTabKeyNavigation(false);
  list_->verticalHeader()->hide();
  // Every row as high as a line of the font: the view never measures
  // a row's text, so a million rows cost nothing until they are painted.
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() +
                                                 Scaled(4));
  list_->horizontalHeader()->setSectionResizeMode(TaglineListModel::kTagline,
                                                  QHeaderView::Stretch);
  list_->horizontalHeader()->setSectionResizeMode(TaglineListModel::kFile,
                                                  QHeaderView::Interactive);
  list_->horizontalHeader()->resizeSection(TaglineListModel::kFile,
                                           Scaled(140));
  list_->horizontalHeader()->setHighlightSections(false);

  count_ = new QLabel(this);
  count_->setObjectName("Count");
  count_->setAccessibleName(tr("Taglines shown"));

  auto* keys = new QLabel(
      tr("Enter copies \u00b7 Ctrl+R random \u00b7 Insert adds \u00b7 "
         "F2 edits \u00b7 Delete removes \u00b7 Esc closes"),
      this);
  keys->setObjectName("Keys");
  keys->setEnabled(false);  // drawn in the palette's quieter colour
  keys->setWordWrap(true);
  // Long texts (a deep path, the keys at a large font) are cut rather than
  // widen the window past the screen.
  for (QLabel* label : {count_, keys}) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Scaled(8), Scaled(8), Scaled(8), Scaled(8));
  layout->setSpacing(Scaled(6));
  layout->addWidget(filter_);
  layout->addWidget(list_, 1);
  layout->addWidget(count_);
  layout->addWidget(keys);
  setTabOrder(filter_, list_);
  resize(Scaled(kWidth), Scaled(kHeight));

  // Both widgets' key presses pass through eventFilter first, so Enter, Insert, F2 and the rest
  // work the same wherever the focus is.
  filter_->installEventFilter(this);
  list_->installEventFilter(this);
  connect(filter_, &QLineEdit::textChanged, this, &PickerWindow::FilterChanged);
  // The selection model exists from setModel on, so this connection has to come after it.
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged,
          this, [this] { ShowCount(); });
  // A click counts as a choice even on the row that is already current, where currentRowChanged
  // would stay silent.
  connect(list_, &QAbstractItemView::clicked, this, [this] { chosen_ = true; });
  connect(list_, &QAbstractItemView::doubleClicked, this, [this] {
    chosen_ = true;
    Pick();
  });

  // The collection is read first, then the model takes up its rows, then the count is written from
  // both. A later change to the collection needs the same order.
  model_.collection().Load(files, services_.dialogs);
  model_.Refresh();
  ShowCount();
  filter_->setFocus();
}

// Gives a copy of the current row's text, or an empty string when no row is current, which Pick
// takes as nothing to pick.
std::string PickerWindow::CurrentText() const {
  const int row = CurrentShownRow();
  if (row < 0) return {};
  return std::string(model_.collection().Text(model_.RowAt(row)));
}

// A row as the filtered list counts it, or -1 for none. RowAt turns it into the collection's own
// row number, which differs as soon as the filter hides an earlier line.
int PickerWindow::CurrentShownRow() const {
  const QModelIndex current = list_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void PickerWindow::FilterChanged(const QString& text) {
  model_.SetFilter(text);
  // A choice made under the old filter no longer counts. Once the box is emptied again, Enter
  // therefore draws at random until a row is chosen anew.
  chosen_ = false;
  // While the user types, the first tagline that holds the text is the
  // one Enter picks.
  if (!text.isEmpty() && model_.rowCount() > 0) {
    list_->setCurrentIndex(model_.index(0, TaglineListModel::kTagline));
  }
  ShowCount();
}

// With 3 of 120 lines passing the filter the label reads "3 of 120 taglines"; without a filter,
// "120 taglines". The current row's file follows after a dash.
void PickerWindow::ShowCount() {
  const int shown = model_.rowCount();
  const std::size_t all = model_.collection().size();
  QString text = !model_.filter().empty()
                     ? tr("%1 of %2 taglines").arg(shown).arg(all)
                 : shown == 1 ? tr("1 tagline")
                              : tr("%1 taglines").arg(shown);
  const int row = CurrentShownRow();
  if (row >= 0) {
    text += QStringLiteral("  \u2014  ") +
            QString::fromStdString(
                model_.collection()
                    .files()[model_.collection().FileOf(model_.RowAt(row))]);
  }
  count_->setText(text);
}

// Takes a row of the collection, not of the list. A row that the filter hides has no shown
// position, and the selection then stays as it was.
void PickerWindow::SelectRow(std::size_t row) {
  const int shown = model_.ShownAt(row);
  if (shown < 0) return;
  const QModelIndex index = model_.index(shown, TaglineListModel::kTagline);
  list_->setCurrentIndex(index);
  list_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// With no filter and no choice made, Enter picks a random tagline; otherwise it picks the current
// row.
void PickerWindow::Pick() {
  if (model_.filter().empty() && !chosen_) {
    DrawRandom();
    // The draw sets chosen_ when it has selected a row. If it is still false nothing was found,
    // and the window stays open.
    if (!chosen_) return;
  }
  const std::string text = CurrentText();
  if (text.empty()) return;
  // Set before close(), because closeEvent would otherwise report this pick as cancelled as well.
  done_ = true;
  close();
  emit Picked(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// Draws through the same command code as the collection's draw, then finds the drawn text in the
// list and selects it. A filter narrows the draw to matching taglines.
void PickerWindow::DrawRandom() {
  TaglineCollection& collection = model_.collection();
  if (collection.files().empty()) return;
  DrawRequest request;
  request.files = collection.files();
  request.no_repeat = true;
  if (!model_.filter().empty()) request.match = model_.filter();
  DrawnTagline drawn;
  CollectionEnv env{services_.dialogs, drawn};
  // A file that cannot be read is named, and the others are drawn from.
  const Outcome outcome = DrawTaglines(request, env, services_.random);
  const std::string tagline = drawn.Tagline();
  // Trouble still lets a tagline through, since one unreadable file does not spoil a draw from the
  // others. Any other outcome leaves the selection alone.
  if (outcome != Outcome::kDone && outcome != Outcome::kTrouble) return;
  if (tagline.empty()) return;
  // FindAnywhere answers with the collection's size when no row holds the text.
  std::size_t row = collection.FindAnywhere(tagline);
  if (row == collection.size()) {
    // Another program changed a file since the list was read.
    collection.Load(collection.files(), services_.dialogs);
    model_.Refresh();
    row = collection.FindAnywhere(tagline);
  }
  if (row == collection.size()) return;
  SelectRow(row);
  chosen_ = true;
}

// A new tagline goes into the file of the current row, or into the first file when there is none.
// The caller makes sure that there is a file.
std::size_t PickerWindow::FileForNew() const {
  const int row = CurrentShownRow();
  return row < 0 ? 0 : model_.collection().FileOf(model_.RowAt(row));
}

// Reads one file again after a change and selects `text` in it. When the text is empty or not
// found, the row nearest to the old position becomes current.
void PickerWindow::ReloadAndSelect(std::size_t file, const std::string& text,
                                   int near) {
  model_.collection().Reload(file, services_.dialogs);
  model_.Refresh();
  const std::size_t row = model_.collection().Find(file, text);
  if (!text.empty() && row < model_.collection().size()) {
    SelectRow(row);
  } else if (model_.rowCount() > 0) {
    // With the last of five rows removed, near is 4 and four rows remain, so row 3 is taken. A
    // near of -1, meaning no row was current, becomes 0.
    near = std::min(near, model_.rowCount() - 1);
    list_->setCurrentIndex(
        model_.index(std::max(near, 0), TaglineListModel::kTagline));
  }
  ShowCount();
}

void PickerWindow::AddTagline() {
  if (model_.collection().files().empty()) return;
  // The prompt starts out with the filter text, so a search that found nothing can be added as it
  // stands.
  const std::string text =
      services_.dialogs.InputBox(MessageId::kAddTaglinePrompt, model_.filter());
  if (text.empty()) return;
  const std::size_t file = FileForNew();
  if (!TextsFit({text}, services_.dialogs)) return;
  AddTaglines(model_.collection().files()[file], {text}, services_.dialogs);
  // The file is read again whether or not the add worked, so the list shows what the file now
  // holds.
  ReloadAndSelect(file, text, CurrentShownRow());
  chosen_ = true;
}

// Goes from the shown row to the collection's row, and from there to the file and the line's place
// in it, which the edit and remove commands work on.
std::optional<PickerWindow::CurrentLine> PickerWindow::Current() const {
  const int shown = CurrentShownRow();
  if (shown < 0) return std::nullopt;
  const std::size_t row = model_.RowAt(shown);
  const TaglineCollection& collection = model_.collection();
  return CurrentLine{shown, collection.FileOf(row), collection.PlaceOf(row)};
}

void PickerWindow::EditCurrent() {
  const std::optional<CurrentLine> current = Current();
  if (!current) return;
  const TaglineAt& at = current->at;
  const std::string text =
      services_.dialogs.InputBox(MessageId::kEditTaglinePrompt, at.text);
  // An emptied text does not remove the tagline, and an unchanged one leaves the file unwritten.
  if (text.empty() || text == at.text) return;
  const bool edited = EditTagline(model_.collection().files()[current->file],
                                  at, text, services_.dialogs);
  // After a failed edit the old text is looked for instead, so the selection stays on the same
  // tagline.
  ReloadAndSelect(current->file, edited ? text : at.text, current->shown);
  chosen_ = true;
}

void PickerWindow::RemoveCurrent() {
  const std::optional<CurrentLine> current = Current();
  if (!current) return;
  const std::string& path = model_.collection().files()[current->file];
  // With no_confirmation set the question is skipped; otherwise any answer but Yes keeps the
  // tagline.
  if (!services_.no_confirmation &&
      services_.dialogs.MessageBox({.id = MessageId::kRemoveTagline,
                                    .file = path,
                                    .text = current->at.text}) !=
          Answer::kYes) {
    return;
  }
  RemoveTagline(path, current->at, services_.dialogs);
  // The empty text selects by position: after row 2 is removed, the line that followed it is now
  // row 2 and becomes current.
  ReloadAndSelect(current->file, {}, current->shown);
}

// True means the key is used up here; false lets the widget it was meant for handle it.
bool PickerWindow::HandleKey(QObject* watched, QKeyEvent* key) {
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Pick();
      return true;
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_R:
      // A plain R is a letter for the filter box.
      if (!ctrl) return false;
      DrawRandom();
      return true;
    case Qt::Key_Insert:
      AddTagline();
      return true;
    case Qt::Key_F2:
      EditCurrent();
      return true;
    case Qt::Key_Delete:
      // In the filter box Delete deletes a character while there is one
      // after the cursor.
      if (watched == filter_ &&
          (filter_->cursorPosition() < filter_->text().size() ||
           filter_->hasSelectedText())) {
        return false;
      }
      RemoveCurrent();
      return true;
    default:
      break;
  }
  if (watched == filter_ && IsMove(key->key())) {
    // The list moves while the focus stays in the filter box.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
    list_->setFocus();
    // The copy passes through this same event filter with the list as its target, which returns
    // false for it, so the list gets to move its row.
    QCoreApplication::sendEvent(list_, &copy);
    filter_->setFocus();
    chosen_ = CurrentShownRow() >= 0;
    return true;
  }
  if (watched == list_ && IsMove(key->key())) chosen_ = true;
  return false;
}

bool PickerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == filter_ || watched == list_)) {
    return HandleKey(watched, static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

void PickerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Placed on the first showing; later ones keep the position the window has.
  if (!placed_) {
    placed_ = true;
    // Where the user is: the middle of the screen under the pointer, and
    // inside it whatever the font and scale make of the size.
    const QRect area = AvailableAt(QCursor::pos());
    // On a free area of 1920 by 1080 from 0,0 the centre is 959,539, so a window of 600 by 380
    // goes to 659,349.
    move(area.center() - QPoint(width() / 2, height() / 2));
    KeepOnScreen(*this);
  }
  raise();
  activateWindow();
  filter_->setFocus();
}

void PickerWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Reached with done_ unset when the user closes the window or presses Esc. Setting it keeps a
  // second close from sending Cancelled again.
  if (!done_) {
    done_ = true;
    emit Cancelled();
  }
}

}  // namespace nimbrel
