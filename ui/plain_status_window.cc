/*
 * Shows progress in a small window that is built on demand: the setters, Show, Refresh and Hide
 * each call Create first, so they work in any order, and Draw turns the stored value and maximum
 * into a bar position.
 */
#include "ui/plain_status_window.h"

#include <QVBoxLayout>

namespace nimbrel {

namespace {
constexpr int kBarSteps = 10000;  // the bar's own integer resolution
}

PlainStatusWindow::PlainStatusWindow() = default;
PlainStatusWindow::~PlainStatusWindow() = default;

void PlainStatusWindow::Create() {
  if (window_ != nullptr) return;
  window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::Tool);
  window_->setFixedSize(321, 73);
  auto layout = std::make_unique<QVBoxLayout>();
  message_ = new QLabel(window_.get());
  bar_ = new QProgressBar(window_.get());
  bar_->setRange(0, kBarSteps);
  layout->addWidget(message_);
  layout->addWidget(bar_);
  // The window takes ownership of the layout, so the unique_ptr has to let go of it.
  window_->setLayout(layout.release());
  window_->move(199, 277);
  Draw();
}

void PlainStatusWindow::Draw() {
  if (bar_ == nullptr) return;
  // A value of 25 with a maximum of 100 gives step 2500. A maximum of zero or less gives 0 instead
  // of a division by zero.
  bar_->setValue(max_ > 0 ? static_cast<int>(value_ / max_ * kBarSteps) : 0);
  bar_->repaint();
}

void PlainStatusWindow::SetCaption(const std::string& caption) {
  Create();
  window_->setWindowTitle(QString::fromStdString(caption));
}

void PlainStatusWindow::SetMessage(const std::string& message) {
  Create();
  message_->setText(QString::fromStdString(message));
}

void PlainStatusWindow::SetMax(float max) {
  Create();
  max_ = max;
  Draw();
}

void PlainStatusWindow::SetValue(float value) {
  Create();
  value_ = value;
  Draw();
}

void PlainStatusWindow::Show() {
  Create();
  window_->show();
}

void PlainStatusWindow::Refresh() {
  Create();
  window_->repaint();
}

void PlainStatusWindow::Hide() {
  Create();
  window_->hide();
}

}  // namespace nimbrel
