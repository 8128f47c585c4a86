// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/drive_list_box.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QStringList>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <filesystem>

#include "engine/system/drives.h"
#include "ui/native_path.h"

namespace nimbrel {

namespace {

// What a screen reader is told of the drive list. Qt's own drop-down on
// Linux gives its current entry as its name too, so the list would be
// read as "/"; this gives its accessible name as the name and the entry
// as the value.
class DriveListAccessible : public QAccessibleWidget {
 public:
  explicit DriveListAccessible(DriveListBox* list)
      : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    const auto* list = static_cast<const DriveListBox*>(widget());
    if (t == QAccessible::Value) return list->currentText();
    if (t == QAccessible::Name && !list->accessibleName().isEmpty()) {
      return list->accessibleName();
    }
    return QAccessibleWidget::text(t);
  }

  // The entries, as the drop-down's list, which a screen reader reads for
  // the entry chosen.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    if (index != 0) return nullptr;
    const auto* list = static_cast<const DriveListBox*>(widget());
    return QAccessible::queryAccessibleInterface(list->view());
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr &&
                   child->object() ==
                       static_cast<const DriveListBox*>(widget())->view()
               ? 0
               : -1;
  }
};

QAccessibleInterface* DriveListAccessibleFactory(const QString&,
                                                 QObject* object) {
  auto* list = qobject_cast<DriveListBox*>(object);
  return list == nullptr ? nullptr : new DriveListAccessible(list);
}

// True when `folder` is `root` or lies below it, compared by whole names.
bool IsUnder(const std::string& folder, const std::string& root) {
  if (folder.compare(0, root.size(), root) != 0) return false;
  if (folder.size() == root.size()) return true;
  return root.back() == '/' || root.back() == '\\' ||
         folder[root.size()] == '/' || folder[root.size()] == '\\';
}

#if !defined(_WIN32)
bool IsPseudoVolume(const QStorageInfo& volume) {
  static const QStringList kPseudoTypes = {"proc",        "sysfs",
                                           "devtmpfs",    "devpts",
                                           "tmpfs",       "ramfs",
                                           "cgroup",      "cgroup2",
                                           "securityfs",  "pstore",
                                           "debugfs",     "tracefs",
                                           "configfs",    "fusectl",
                                           "mqueue",      "hugetlbfs",
                                           "bpf",         "autofs",
                                           "binfmt_misc", "efivarfs",
                                           "rpc_pipefs",  "nsfs",
                                           "squashfs",    "selinuxfs",
                                           "nfsd",        "fuse.gvfsd-fuse",
                                           "fuse.portal", "overlay"};
  const QString root = volume.rootPath();
  if (root == "/") return false;
  for (const char* prefix :
       {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"}) {
    const QString p = QString::fromLatin1(prefix);
    if (root == p || root.startsWith(p + "/")) {
      // Removable media are mounted under /run/media on some systems.
      if (p == "/run" && root.startsWith("/run/media/")) break;
      return true;
    }
  }
  const QString type = QString::fromLatin1(volume.fileSystemType());
  return kPseudoTypes.contains(type);
}
#endif

}  // namespace

// Root first, then by path.
bool DriveOrder(const DriveEntry& a, const DriveEntry& b) {
  bool a_root = a.root == "/", b_root = b.root == "/";
  if (a_root != b_root) return a_root;
  return a.root < b.root;
}

std::vector<DriveEntry> MountedVolumes() {
  std::vector<DriveEntry> drives;
#if defined(_WIN32)
  // Every drive letter in use, ready or not (a card reader without its
  // card, a network drive offline), in the system's order. A removable
  // drive is not asked for its name: that would wait for its medium.
  for (const Drive& drive : ListDrives()) {
    QString label = QString::fromStdString(drive.root);
    if (drive.kind != DriveKind::kRemovable) {
      const QStorageInfo volume(label);
      const QString name = volume.isReady() ? volume.name() : QString();
      if (!name.isEmpty()) label += "  [" + name + "]";
    }
    drives.push_back({drive.root, label, drive.root});
  }
  return drives;
#else
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || IsPseudoVolume(volume)) continue;
    std::string root =
        QDir::toNativeSeparators(volume.rootPath()).toStdString();
    std::error_code error;
    if (!std::filesystem::is_directory(NativePath(root), error)) {
      continue;  // file binds
    }
    if (std::any_of(drives.begin(), drives.end(),
                    [&](const DriveEntry& d) { return d.root == root; })) {
      continue;
    }
    QString label = QString::fromStdString(root);
    const QString name = volume.name();
    if (!name.isEmpty() && name != label) label += "  [" + name + "]";
    drives.push_back({root, label, root});
  }
  std::sort(drives.begin(), drives.end(), DriveOrder);
  return drives;
#endif
}

std::vector<DriveEntry> MountedDrives(const std::string& working_dir) {
  std::vector<DriveEntry> drives = MountedVolumes();
  // The working directory's drive: the longest root above it. A folder no
  // listed volume holds gets its filesystem root as a drive of its own.
  std::size_t best = drives.size();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    if (IsUnder(working_dir, drives[i].root) &&
        (best == drives.size() ||
         drives[i].root.size() > drives[best].root.size())) {
      best = i;
    }
  }
  if (best == drives.size()) {
    std::string root = PathName(NativePath(working_dir).root_path());
    drives.insert(drives.begin(), {root, QString::fromStdString(root), root});
    best = 0;
  }
  drives[best].folder = working_dir;
  return drives;
}

DriveListBox::DriveListBox(std::vector<DriveEntry> drives, QWidget* parent)
    : QComboBox(parent), drives_(std::move(drives)) {
  static const bool factory_installed = [] {
    QAccessible::installFactory(&DriveListAccessibleFactory);
    return true;
  }();
  (void)factory_installed;
  for (const DriveEntry& drive : drives_) addItem(drive.label);
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (index == shown_) return;
    shown_ = index;
    emit DriveChosen();
    // The user has moved on from a drive since unmounted.
    DropUnmounted();
  });
}

DriveListBox::~DriveListBox() {
#if defined(__linux__)
  if (mount_table_ >= 0) ::close(mount_table_);
#endif
}

void DriveListBox::showPopup() {
  if (volumes_) AddNewVolumes();
  QComboBox::showPopup();
}

QString DriveListBox::ShownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect room = style()->subControlRect(
      QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  return fontMetrics().elidedText(currentText(), Qt::ElideRight, room.width());
}

void DriveListBox::paintEvent(QPaintEvent*) {
  // QComboBox clips a long entry at the arrow without a sign that it goes
  // on; the entry is cut with "…" instead.
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = ShownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DriveListBox::WatchMountTable(const char* path) {
#if !defined(__linux__)
  (void)path;  // drive letters come and go with the list's own reading
#else
  mount_table_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (mount_table_ < 0) return;  // the list is then read as it opens
  auto* notifier =
      new QSocketNotifier(mount_table_, QSocketNotifier::Exception, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    // The change stays signalled until the table is read again.
    char block[4096];
    ::lseek(mount_table_, 0, SEEK_SET);
    while (::read(mount_table_, block, sizeof block) > 0) {
    }
    MountsChanged();
  });
#endif
}

void DriveListBox::MountsChanged() {
  if (!volumes_) return;
  const std::vector<DriveEntry> volumes = volumes_();
  unmounted_.clear();
  for (const DriveEntry& drive : drives_) {
    if (std::none_of(volumes.begin(), volumes.end(), [&](const DriveEntry& v) {
          return v.root == drive.root;
        })) {
      unmounted_.push_back(drive.root);
    }
  }
  // The filesystem root stays, also where it is no volume of its own.
  std::erase(unmounted_, std::string("/"));
  DropUnmounted();
  AddNewVolumes();
}

void DriveListBox::DropUnmounted() {
  const std::string shown = Drive();
  for (int i = static_cast<int>(drives_.size()) - 1; i >= 0; --i) {
    const std::string& root = drives_[i].root;
    if (i == shown_ || std::find(unmounted_.begin(), unmounted_.end(), root) ==
                           unmounted_.end()) {
      continue;
    }
    drives_.erase(drives_.begin() + i);
    removeItem(i);
    if (i < shown_) --shown_;
  }
  std::erase_if(unmounted_,
                [&](const std::string& root) { return root != shown; });
  if (shown_ >= 0 && currentIndex() != shown_) setCurrentIndex(shown_);
}

void DriveListBox::AddNewVolumes() {
  for (DriveEntry& volume : volumes_()) {
    if (std::any_of(drives_.begin(), drives_.end(), [&](const DriveEntry& d) {
          return d.root == volume.root;
        })) {
      continue;
    }
    auto place = std::find_if(
        drives_.begin(), drives_.end(),
        [&](const DriveEntry& d) { return DriveOrder(volume, d); });
    const int index = static_cast<int>(place - drives_.begin());
    insertItem(index, volume.label);
    drives_.insert(place, std::move(volume));
    if (index <= shown_) ++shown_;
  }
}

std::string DriveListBox::Drive() const {
  return shown_ < 0 ? std::string() : drives_[shown_].root;
}

std::string DriveListBox::CurrentFolder() const {
  return shown_ < 0 ? std::string() : drives_[shown_].folder;
}

void DriveListBox::NoteFolder(const std::string& folder) {
  int index = DriveOf(folder);
  if (index < 0) return;
  drives_[index].folder = folder;
  shown_ = index;
  setCurrentIndex(index);
  DropUnmounted();
}

int DriveListBox::DriveOf(const std::string& folder) const {
  int best = -1;
  for (int i = 0; i < static_cast<int>(drives_.size()); ++i) {
    if (IsUnder(folder, drives_[i].root) &&
        (best < 0 || drives_[i].root.size() > drives_[best].root.size())) {
      best = i;
    }
  }
  return best;
}

}  // namespace nimbrel
