// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <string>

namespace nimbrel {

// What a file looked like when it was first read: the same device and inode
// at the same name, the same size and modification time (nanoseconds) mean
// nobody has changed it since.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileStamp Of(const struct stat& info);
  bool operator==(const FileStamp& other) const;
};

// A new file that takes the place of `path` only once it is complete.
//
// The target is resolved once, when the replacement is opened: a link that
// stands at `path` then is followed to the file it names, that file's folder
// is held open, and every later step (making the temporary, checking,
// renaming, syncing) works relative to that folder and never follows a link
// planted afterwards. The bytes go to a temporary file in the same folder.
// Commit makes it the target; until then the target is untouched, and a
// replacement that is destroyed or discarded instead removes its temporary,
// so a refused or failed command leaves an existing target exactly as it
// was and creates none that did not exist.
//
// The replacement keeps what a user sees as the file: its owner and group,
// then its mode bits (after the owner, so set-id bits never come with bytes
// of another owner), its extended attributes (ACLs among them) and its hard
// links. When a rename cannot keep them (the owner cannot be given away, the
// file has several names, an attribute cannot be copied), Commit writes the
// finished content into the target itself instead: after reserving the
// space, and keeping the temporary until the target holds all of it.
//
// Every error names `path`, the name the user gave.
class Replacement {
 public:
  explicit Replacement(const std::string& path);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // The temporary file, open for writing.
  int fd() const { return temp_fd_; }

  // Commit renames nothing unless the target is still the file `stamp`
  // describes; otherwise it throws FileChangedError (the target stays as it
  // is, the temporary is removed).
  void RequireUnchanged(const FileStamp& stamp);

  // Makes the written bytes the target's content: keeps the target's
  // identity, syncs the temporary, checks the target unchanged, renames the
  // temporary over it (or writes into it, see above) and syncs the folder.
  // Throws FileError or FileChangedError; the temporary is gone afterwards
  // unless the message says where the new content is kept.
  void Commit();

  // Removes the temporary; the target stays as it is. Never throws.
  void Discard() noexcept;

 private:
  void OpenFolder();
  void OpenTarget();
  void CreateTemporary();
  bool KeepIdentity();
  void CheckUnchanged(const struct stat* target_now);
  void Rename();
  bool ExchangeWithTarget();
  void WriteIntoTarget();
  void SyncFolder();
  [[noreturn]] void Fail(int errnum);

  std::string path_;         // as the user gave it
  std::string folder_path_;  // the resolved target's folder
  std::string name_;         // the resolved target's name in that folder
  std::string temp_name_;
  int folder_fd_ = -1;
  int target_fd_ = -1;  // the existing target, open for writing
  int temp_fd_ = -1;
  bool folder_syncable_ = true;
  struct stat target_ {};  // the existing target when opened
  bool has_stamp_ = false;
  FileStamp stamp_;
  int active_slot_ = -1;  // in the table of temporaries interrupts remove
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporaries of every open
// replacement before the program ends as the signal would end it. Signals
// the program ignores stay ignored. For main(), once.
void RemoveTemporariesOnInterrupt();

}  // namespace nimbrel
