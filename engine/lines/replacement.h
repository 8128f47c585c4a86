// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/system/file_handle.h"
#include "engine/system/file_identity.h"

namespace nimbrel {

// What a file looked like when it was first read: the same device and inode
// at the same name, the same size, modification and change times
// (nanoseconds) mean nobody has changed it since. The change time catches a
// rewrite that puts the old modification time back. On Windows the device
// is the volume's serial number and the inode the file's id (its two
// halves folded into one where a file system gives 128 bits).
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp Of(const struct stat& info);
  static FileStamp Of(const FileIdentity& identity);
  bool operator==(const FileStamp& other) const;
  // The stamp of no file (the default): required unchanged, the name must
  // still be free at the commit.
  bool absent() const { return device == 0 && inode == 0; }
};

// Nimbrel's own writers of one file take turns: each in-place commit (add,
// the in-place sort, Save Options, the rotation state) holds an advisory
// lock (flock) on the target from its reading to its commit. Other programs
// take no such lock; against them the unchanged checks hold.
//
// A WriterLock takes that lock on the file `path` names now (a link is
// followed by the kernel), for a command that reads the file before it
// opens its Replacement: the replacement of the same file then works under
// this lock instead of taking its own. A missing file is not locked (its
// replacement creates it only if no other writer did so first). The wait
// for another holder is bounded; past the bound FileError is thrown.
//
// Against other programs it also holds a read lease on the file where the
// system grants one (a local file of this user's): the kernel grants it
// only while no other process has the file open for writing, and any
// later open for writing or truncation waits for this process, which the
// replacement's commit sees and answers with WriterWaitingError before it
// changes anything. A writer that holds the file open already is waited
// for, within a bound (SetOpenWriterWait), and then refused with FileError.
// Where no lease is granted (NFS, FUSE, another user's file) only the
// unchanged checks hold.
class WriterLock {
 public:
  explicit WriterLock(const std::string& path);
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  bool held() const { return file_.is_open(); }
  bool leased() const { return leased_; }

 private:
  FileHandle file_;
  bool leased_ = false;
};

// Waits, within a bound, for an exclusive flock on `fd`; throws FileError
// naming `path` when another holder keeps it longer.
void WaitForLock(int fd, const std::string& path);

// A new file that takes the place of `path` only once it is complete.
//
// The target is resolved once, when the replacement is opened, by the
// kernel (so its rules on links in shared sticky folders hold): a link that
// stands at `path` then is followed to the file it names, that file's folder
// is held open, and every later step (making the temporary, checking,
// renaming, syncing) works relative to that folder and never follows a link
// planted afterwards. The bytes go to a temporary file in the same folder.
// Commit makes it the target; until then the target is untouched, and a
// replacement that is destroyed or discarded instead removes its temporary,
// so a refused or failed command leaves an existing target exactly as it
// was and creates none that did not exist. A name is removed or renamed
// away only while it is seen to hold the temporary itself (its device and
// inode), so another program's file that took the name is never lost.
//
// The existing target is locked (see WriterLock) for the replacement's
// lifetime. A target that did not exist is created only if the name is
// still free at the commit; otherwise the commit throws FileChangedError.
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
// What a replacement does with a symbolic link that stands at its path.
enum class LinkAtPath {
  kFollow,   // replaces the file the link names (a user's tagline file)
  kReplace,  // replaces the link itself, as anything else that is not a
             // regular file (a state file, which nothing is written through)
};

class Replacement {
 public:
  explicit Replacement(const std::string& path,
                       LinkAtPath link = LinkAtPath::kFollow);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // The temporary file, open for writing.
  int fd() const { return temp_file_.get(); }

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
  void Resolve();
  void OpenFolder(int at, const std::string& folder);
  void OpenTarget();
  void LockTarget();
  void CreateTemporary();
  bool KeepIdentity();
  void CheckUnchanged(const struct stat* target_now);
  void CheckNoWriterWaits();
  bool HoldsTemporary(const char* name) const;
  void Rename();
  void CreateNew();
  bool ExchangeWithTarget();
  void WriteIntoTarget();
  int CopyIntoTarget(off_t from, off_t to, struct stat& expected);
  off_t FirstDifference(off_t from, off_t to) const;
  void UndoExtension(off_t start, off_t from);
  void OpenForWriting(const struct stat& checked);
  [[noreturn]] void FailKeeping(int number, const std::string& why);
  void SyncFolder();
  [[noreturn]] void Fail(int errnum);

  std::string path_;         // as the user gave it
  std::string folder_path_;  // the resolved target's folder
  std::string name_;         // the resolved target's name in that folder
  std::string temp_name_;
  // Declared in the order they close in last (the members go in reverse).
  FileHandle folder_file_;
  FileHandle target_file_;  // the existing target, open for reading
  FileHandle write_file_;   // the same, open for writing, while copied into
  FileHandle temp_file_;
  LinkAtPath link_ = LinkAtPath::kFollow;
  bool replace_name_ = false;  // what stands at the name is not a file
  bool folder_syncable_ = true;
  bool locked_ = false;    // target_file_ holds the writers' lock
  struct stat target_ {};  // the existing target when opened
  dev_t temp_device_ = 0;  // the temporary's identity
  ino_t temp_inode_ = 0;
  bool has_stamp_ = false;
  FileStamp stamp_;
  int active_slot_ = -1;  // in the table of temporaries interrupts remove
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporaries of every open
// replacement before the program ends as the signal would end it. Signals
// the program ignores stay ignored. The signals are blocked in the calling
// thread, and so in every thread started after it, and taken by one thread
// of their own, which waits for any exchange of names, check and swap back
// or copy into a file under way to finish first. For main(), once, before
// any other thread starts (before a QApplication is made).
void RemoveTemporariesOnInterrupt();

// What that thread does last, after the temporaries are gone and before the
// program ends (nimbrel-cli wipes its progress bar there). Called from that
// thread, not from a signal handler; null for nothing.
void SetLastWordsOnSignal(void (*last_words)());

// How the thread that takes the signals tells, before the program ends,
// that a replacement kept its new content beside the file (the copy into a
// file stopped by another program's change): with the file the user named
// and the reason, which names the kept copy. It is told for every such
// copy of the program's life, whether or not its message was shown before.
// By default "program: file: reason" on standard error.
using KeptCopyReport = void (*)(const std::string& path,
                                const std::string& reason);
void SetKeptCopyReport(KeptCopyReport report);

// For the window, which has no standard error to speak on: the thread that
// takes the signals writes each kept copy's file and reason to `notes`
// (a file of the user's own, appended to, never through a link), and the
// window's next start takes them (TakeKeptCopyNotes) and reports them. For
// main(), before any replacement is made.
void KeepKeptCopyNotesIn(const std::string& notes);

struct KeptCopyNote {
  std::string path;
  std::string reason;
};
// The notes left in `notes`, which is removed; none when it is missing or
// is not a regular file.
std::vector<KeptCopyNote> TakeKeptCopyNotes(const std::string& notes);

// For tests: the moments at which another program's change, or a signal,
// can be forced into a commit.
enum class ReplacementStep {
  kChecked,    // the target was found unchanged; the commit follows
  kExchanged,  // the names were exchanged; the check of the old file follows
  kCopying,    // the first block was copied into the target
};
using ReplacementHook =
    std::function<void(ReplacementStep step, const std::string& temporary)>;
void SetReplacementHook(ReplacementHook hook);

// For tests: how long a WriterLock waits for another program that holds
// the file open for writing (normally ten seconds).
void SetOpenWriterWait(std::chrono::milliseconds wait);

// For tests whose other program writes from a seam on the command's own
// thread: a lease of this process would keep that write waiting on the
// very thread that holds it, until the kernel takes the lease back
// (lease-break-time, 45 s by default). With leases off the commands keep
// only the unchanged checks, as where no lease is granted (NFS, FUSE).
void SetLeasesTaken(bool taken);

}  // namespace nimbrel
