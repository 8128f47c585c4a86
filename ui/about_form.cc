// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_form.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <functional>

#include "ui/program_title.h"
#include "ui/resources.h"
#include "ui/screen_fit.h"
#include "ui/twips.h"
#include "ui/window_roles.h"

#ifndef NIMBREL_CONTACT
#define NIMBREL_CONTACT "nimbrel@example.org"
#endif

namespace nimbrel {

namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& place,
                 const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(place);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Steps `font` down half a point at a time, to no less than 6 points,
// until `fits` accepts its metrics.
QFont LargestFitting(QFont font,
                     const std::function<bool(const QFontMetrics&)>& fits) {
  while (font.pointSizeF() > 6.0 && !fits(QFontMetrics(font))) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  return font;
}

// The about text must be readable whole within its fixed place, whatever
// size the desktop's default font has.
void FitText(QLabel& label) {
  const QRect room(0, 0, label.width(), label.height());
  label.setFont(LargestFitting(label.font(), [&](const QFontMetrics& metrics) {
    const QRect needed = metrics.boundingRect(
        room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label.text());
    return needed.height() <= room.height() && needed.width() <= room.width();
  }));
}

// The button keeps its drawn size and place; its caption keeps clear of the
// edges by the style's own frame and button margins.
void FitCaption(QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  const QStyle* style = button.style();
  const int margin =
      style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button) +
      style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
  const int room = button.width() - 2 * margin;
  button.setFont(LargestFitting(button.font(), [&](const QFontMetrics& m) {
    return m.horizontalAdvance(button.text()) <= room &&
           m.height() <= button.height() - 2 * margin;
  }));
}

}  // namespace

QString AboutText() {
  return QStringLiteral(
             "  Nimbrel is for sorting and finding taglines.  Read the "
             "included readme file, \"readme.txt\", to learn how to use it.  "
             "E-mail requests for help, or just comments, to the author at ") +
         QStringLiteral(NIMBREL_CONTACT);
}

// The box. Labels and picture sit at fixed places with no layout, so they
// stay where they are when the box is resized.
class AboutWidget : public QWidget {
 public:
  explicit AboutWidget(std::function<void()>& on_dismissed)
      : on_dismissed_(on_dismissed) {
    InitResources();
    setObjectName("frmAbout");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("About Nimbrel");
    ReadAsDialog(*this);
    setWindowIcon(QIcon(":/pictures/check_mark.xpm"));
    setGeometry(Scaled(QRect(155, 188, 401, 120)));

    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setGeometry(Scaled(QRect(8, 8, 32, 32)));
    image->setPixmap(Picture(":/pictures/notebook.xpm"));
    image->setAccessibleName("A ruled notebook page");

    AddProgramTitle(this, "LblTitle", Scaled(QRect(56, 8, 273, 33)));

    AddLabel(this, "lblVersion", Scaled(QRect(344, 32, 49, 17)), "v1.0.11");

    QLabel* text = AddLabel(this, "lblAboutTxt", Scaled(QRect(24, 56, 281, 57)),
                            AboutText());
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FitText(*text);

    button_ = new QPushButton("OK Already!", this);
    button_->setObjectName("btnAboutOK");
    button_->setGeometry(Scaled(QRect(320, 72, 73, 33)));
    FitCaption(*button_);
    // Not the box's default button: Enter presses it only because it has
    // the focus (autoDefault), and as this is no dialog Esc does nothing.
    button_->setDefault(false);
    button_->setAutoDefault(true);
    button_->setFocusPolicy(Qt::StrongFocus);
    connect(button_, &QPushButton::clicked, this,
            [this] { btnAboutOK_Click(); });
    setFocusProxy(button_);
    // Its place as drawn, unless a large font or scale would put it past
    // the edge of the screen.
    KeepOnScreen(*this);
  }

  bool closed() const { return closed_; }
  QPushButton& button() { return *button_; }

 protected:
  // Form_Unload: the close box, the system menu or Alt+F4.
  void closeEvent(QCloseEvent* event) override {
    closed_ = true;
    on_dismissed_();
    hide();
    event->accept();
  }

 private:
  void btnAboutOK_Click() {
    on_dismissed_();
    hide();
  }

  std::function<void()>& on_dismissed_;
  QPushButton* button_ = nullptr;
  bool closed_ = false;
};

AboutForm::AboutForm(std::function<void()> on_dismissed)
    : on_dismissed_(std::move(on_dismissed)) {}

// The box has no parent. Deleting it runs no closing handler, as when the
// program ends.
AboutForm::~AboutForm() { delete form_.data(); }

void AboutForm::Show() {
  // A box the user closed is on its way to deletion; never reuse it.
  if (form_ == nullptr || form_->closed()) {
    form_ = new AboutWidget(on_dismissed_);
  }
  form_->show();
  form_->activateWindow();
  form_->button().setFocus(Qt::ActiveWindowFocusReason);
}

QWidget* AboutForm::window() const {
  if (form_ == nullptr || form_->closed()) return nullptr;
  return form_.data();
}

}  // namespace nimbrel
