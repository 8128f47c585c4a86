// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

namespace nimbrel {

// One drive of the drive list: a mounted volume and the folder last shown
// on it, as a drive's current folder.
struct DriveEntry {
  std::string root;    // where the volume is mounted
  QString label;       // what the list shows
  std::string folder;  // the drive's current folder
};

// The mounted volumes that hold files a user works with: the root first,
// then the others by path; kernel and other pseudo file systems left out.
// Each starts with its root as its current folder.
std::vector<DriveEntry> MountedVolumes();
// The same, except that the drive holding `working_dir` starts with that
// folder as its current folder.
std::vector<DriveEntry> MountedDrives(const std::string& working_dir);

// The drive list. Choosing a different drive emits DriveChosen; code that
// selects a drive with NoteFolder emits nothing.
class DriveListBox : public QComboBox {
  Q_OBJECT

 public:
  DriveListBox(std::vector<DriveEntry> drives, QWidget* parent);
  ~DriveListBox() override;

  // The chosen drive's designation (its mount point) and current folder.
  std::string Drive() const;
  std::string CurrentFolder() const;
  // Remembers `folder` as the current folder of the drive that holds it and
  // shows that drive.
  void NoteFolder(const std::string& folder);
  // Where the list looks for volumes mounted since, each time it opens; the
  // drives it already lists stay with their folders.
  void SetVolumeSource(std::function<std::vector<DriveEntry>()> volumes) {
    volumes_ = std::move(volumes);
  }
  void showPopup() override;
  // The chosen drive's entry as the closed list shows it: cut with "…"
  // where it is wider than the list.
  QString ShownText() const;
  // Watches the mount table at `path` (/proc/self/mountinfo, which
  // signals a change as an exceptional condition to poll) and reads the
  // volumes anew on every change.
  void WatchMountTable(const char* path);
  // Reads the volumes anew: those mounted since are added, those no longer
  // mounted dropped, except the drive shown, which stays until the user
  // moves to another.
  void MountsChanged();

 signals:
  void DriveChosen();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int DriveOf(const std::string& folder) const;
  void AddNewVolumes();
  void DropUnmounted();

  std::vector<DriveEntry> drives_;
  int shown_ = -1;
  std::function<std::vector<DriveEntry>()> volumes_;
  // Roots of drives no longer mounted, kept while shown.
  std::vector<std::string> unmounted_;
  int mount_table_ = -1;
};

}  // namespace nimbrel
