// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace nimbrel {

namespace {

constexpr char kRole[] = "nimbrel_accessible_role";
constexpr char kDecorative[] = "nimbrel_decorative";
constexpr char kDialog[] = "dialog";
constexpr char kContainer[] = "container";

// A container whose children, as read, leave out its decorations.
class ContainerAccessible : public QAccessibleWidget {
 public:
  explicit ContainerAccessible(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Client) {}

  int childCount() const override { return int(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = Children();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return int(Children().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> Children() const {
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child != nullptr && !child->isWindow() &&
          !child->property(kDecorative).toBool()) {
        shown.append(child);
      }
    }
    return shown;
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  const QString role = widget->property(kRole).toString();
  if (role == QLatin1String(kDialog) && widget->isWindow()) {
    return new QAccessibleWidget(widget, QAccessible::Dialog);
  }
  if (role == QLatin1String(kContainer)) return new ContainerAccessible(widget);
  return nullptr;
}

void InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace

void ReadAsDialog(QWidget& window) {
  InstallFactory();
  window.setProperty(kRole, QLatin1String(kDialog));
  // Qt may have made the window's interface already, as the widget was
  // made or its flags set (Qt 6.8 does): made before the role, it would
  // stay a plain client. It is made again, by the factory.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&window);
  if (made != nullptr && made->role() != QAccessible::Dialog) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

void MarkDecorative(QWidget& widget) { widget.setProperty(kDecorative, true); }

void HidesDecorations(QWidget& container) {
  InstallFactory();
  container.setProperty(kRole, QLatin1String(kContainer));
}

}  // namespace nimbrel
