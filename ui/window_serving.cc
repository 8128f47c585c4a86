// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_serving.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>

namespace nimbrel {

namespace {

// How often, at most, a running command lets the window system through:
// often enough that a window uncovered by another is repainted at once to
// the eye and the window manager's pings are answered, seldom enough to
// cost the command nothing that can be measured.
constexpr int kServeIntervalMs = 40;

// While it exists, every event by which a user acts (keys, the pointer,
// touch, a close box) is thrown away, whichever window it is for: a command
// runs, and what the user does meanwhile must neither act now nor be kept
// to act once the command ends.
class InputDropped : public QObject {
 public:
  InputDropped() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDropped() override {
    QCoreApplication::instance()->removeEventFilter(this);
  }
  InputDropped(const InputDropped&) = delete;
  InputDropped& operator=(const InputDropped&) = delete;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::NonClientAreaMouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      case QEvent::Close:
        // The window manager's close box; the program's own closing is
        // not spontaneous.
        return event->spontaneous();
      default:
        return false;
    }
  }
};

QElapsedTimer& LastServed() {
  static QElapsedTimer last;
  return last;
}

}  // namespace

void ServeWindowSystemNow() {
  if (QCoreApplication::instance() == nullptr) return;
  {
    InputDropped dropped;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  LastServed().start();
}

void ServeWindowSystem() {
  const QElapsedTimer& last = LastServed();
  if (last.isValid() && last.elapsed() < kServeIntervalMs) return;
  ServeWindowSystemNow();
}

}  // namespace nimbrel
