// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clipboard_keeper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace nimbrel {

namespace {

// How long wl-copy may take to read the text and go to the background.
constexpr int kWlCopyMs = 5000;

// Feeds the text through standard input and takes wl-copy's exit as its answer: the foreground
// process ends with code 0 once a background copy serves the text. Blocks the caller, for up to
// kWlCopyMs at the start and again at the finish; false on a timeout, crash or other exit code.
bool RunWlCopy(const QString& program, const QStringList& arguments,
               const QByteArray& text) {
  QProcess copy;
  copy.start(program, arguments);
  if (!copy.waitForStarted(kWlCopyMs)) return false;
  copy.write(text);
  // wl-copy reads to the end of its input, so without this it would never finish and the wait
  // below would time out.
  copy.closeWriteChannel();
  return copy.waitForFinished(kWlCopyMs) &&
         copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
}

}  // namespace

ClipboardKeeper::ClipboardKeeper(QObject* parent) : QObject(parent) {
  connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
          &ClipboardKeeper::CheckOwnership);
}

bool ClipboardKeeper::HandToWlCopy(const QString& text) {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    return false;
  }
  const QString program = QStandardPaths::findExecutable("wl-copy");
  if (program.isEmpty()) return false;
  const QByteArray bytes = text.toUtf8();
  if (!RunWlCopy(program, {"--"}, bytes)) return false;
  // The primary selection is a convenience; the clipboard is what counts.
  RunWlCopy(program, {"--primary", "--"}, bytes);
  return true;
}

void ClipboardKeeper::Keep(const QString& text) {
  if (HandToWlCopy(text)) {
    // Queued, so that Released comes only after Keep has returned to its caller.
    QTimer::singleShot(0, this, &ClipboardKeeper::Released);
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Set before setText, whose change signal may run CheckOwnership at once; that ignores changes
  // while the flag is false.
  keeping_ = true;
  clipboard->setText(text, QClipboard::Clipboard);
  if (clipboard->supportsSelection()) {
    clipboard->setText(text, QClipboard::Selection);
  }
  // A clipboard manager may have taken it over already.
  QTimer::singleShot(0, this, &ClipboardKeeper::CheckOwnership);
}

void ClipboardKeeper::CheckOwnership() {
  if (!keeping_) return;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->ownsClipboard()) return;
  if (clipboard->supportsSelection() && clipboard->ownsSelection()) return;
  // Cleared before the signal, so later clipboard changes don't announce the release again.
  keeping_ = false;
  emit Released();
}

}  // namespace nimbrel
