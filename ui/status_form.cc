// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "ui/resources.h"
#include "ui/screen_fit.h"
#include "ui/twips.h"
#include "ui/window_roles.h"
#include "ui/window_serving.h"

namespace nimbrel {

namespace {

// The bar's own range: fine enough that every pixel of the bar is
// reachable, coarse enough that repeated values of a long loop compare
// equal and cost nothing.
constexpr int kBarSteps = 10000;

// How long Show waits for the window system to put the window on screen.
constexpr int kExposeTimeoutMs = 2000;

// QProgressBar repaints at once only when a change covers a whole chunk of
// the style and leaves the rest to a later update, which the callers' loops
// never reach. This bar remembers what it last painted, so that every
// change of the filled length can be painted at once, and only then.
class LiveBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

  // Shows `value` (of kBarSteps) now if the filled length changes.
  void Draw(int value) {
    if (value == this->value()) return;
    setValue(value);
    if (painted_value_ != value && FilledLength(value) != painted_length_) {
      repaint();
    }
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QProgressBar::paintEvent(event);
    painted_value_ = value();
    painted_length_ = FilledLength(painted_value_);
  }

 private:
  int FilledLength(int value) const {
    return static_cast<int>(std::lround(double(value) * width() / kBarSteps));
  }

  int painted_value_ = -1;
  int painted_length_ = -1;
};

}  // namespace

// The window itself. It keeps the single-precision Max and Value and shows
// their share on a QProgressBar.
class StatusWidget : public QWidget {
 public:
  StatusWidget() {
    InitResources();
    setObjectName("frmStatus");
    setAttribute(Qt::WA_DeleteOnClose);
    // A tool window has no task-bar button; the hints keep a title bar with
    // the system menu and the close box, and nothing to resize or minimise.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(":/pictures/wristwatch.xpm"));
    ReadAsDialog(*this);
    setFixedSize(Px(4815), Px(1095));
    setGeometry(Twips(2985, 4155, 4815, 1095));

    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setGeometry(Twips(240, 120, 480, 480));
    image->setPixmap(Picture(":/pictures/alarm_clock.xpm"));
    image->setAccessibleName("An alarm clock");

    label_ = new QLabel(this);
    label_->setObjectName("lblStatus");
    label_->setGeometry(Twips(840, 120, 3615, 255));
    label_->setTextFormat(Qt::PlainText);

    bar_ = new LiveBar(this);
    bar_->setObjectName("pbarPDone");
    bar_->setGeometry(Twips(120, 600, 4575, 375));
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setAccessibleName("Progress");
    // Its place as drawn, unless a large font or scale would put it past
    // the edge of the screen.
    KeepOnScreen(*this);
  }

  bool closed() const { return closed_; }
  QLabel& label() { return *label_; }
  float max() const { return max_; }
  float value() const { return value_; }

  void SetMax(float max) {
    max_ = max;
    Draw();
  }
  void SetValue(float value) {
    value_ = value;
    Draw();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    closed_ = true;
    QWidget::closeEvent(event);
  }

 private:
  void Draw() {
    float share = max_ > 0 ? value_ / max_ : 0.0f;
    share = std::clamp(share, 0.0f, 1.0f);
    bar_->Draw(static_cast<int>(std::lround(share * kBarSteps)));
  }

  QLabel* label_ = nullptr;
  LiveBar* bar_ = nullptr;
  float max_ = 100;
  float value_ = 0;
  bool closed_ = false;
};

namespace {

// A window just shown is not on screen until the window system has exposed
// it, and until then every repaint is dropped. The caller's loop will not
// process events, so wait here, taking no user input, until the window is
// exposed or the time runs out.
void WaitUntilExposed(QWidget& widget) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    QWindow* window = widget.windowHandle();
    if ((window != nullptr && window->isExposed()) ||
        timer.elapsed() >= kExposeTimeoutMs) {
      return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  }
}

}  // namespace

StatusForm::StatusForm() = default;

// The window has no parent, so nothing else would destroy it.
StatusForm::~StatusForm() { delete form_.data(); }

StatusWidget& StatusForm::Form() {
  // A window the user closed is on its way to deletion; never reuse it.
  if (form_ == nullptr || form_->closed()) form_ = new StatusWidget();
  return *form_;
}

QWidget* StatusForm::window() const {
  if (form_ == nullptr || form_->closed()) return nullptr;
  return form_.data();
}

void StatusForm::SetCaption(const std::string& caption) {
  Form().setWindowTitle(QString::fromStdString(caption));
}

void StatusForm::SetMessage(const std::string& message) {
  Form().label().setText(QString::fromStdString(message));
}

float StatusForm::Max() { return Form().max(); }

void StatusForm::SetMax(float max) {
  Form().SetMax(max);
  ServeWhileShown();
}

float StatusForm::Value() { return Form().value(); }

void StatusForm::SetValue(float value) {
  Form().SetValue(value);
  ServeWhileShown();
}

void StatusForm::ServeWhileShown() {
  if (window() != nullptr && form_->isVisible()) ServeWindowSystem();
}

void StatusForm::Show() {
  StatusWidget& form = Form();
  form.show();
  form.activateWindow();
  WaitUntilExposed(form);
}

void StatusForm::Refresh() {
  Form().repaint();
  ServeWhileShown();
}

void StatusForm::Hide() {
  // Input that came while the command ran, and that Qt has not yet seen,
  // is thrown away now, before the command gives the main window back.
  if (window() != nullptr && form_->isVisible()) ServeWindowSystemNow();
  Form().hide();
}

}  // namespace nimbrel
