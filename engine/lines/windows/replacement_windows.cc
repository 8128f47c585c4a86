// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the replacement through the system room's ReplaceWithTemporary
// (ReplaceFileW, which keeps the file's ACL, attributes and streams), the
// unchanged checks by the file's id, size and times, and the writers' lock
// by LockFileEx. Windows has no leases, no signal ends a program between
// two steps (Ctrl+C comes on a thread of its own, and the steps hold it
// off) and a replacement is never written into its target, so no copy is
// ever kept beside a file and the kept-copy notes stay empty.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/lines/file_error.h"
#include "engine/lines/replacement.h"
#include "engine/lines/replacement_steps.h"
#include "engine/system/entropy.h"
#include "engine/system/file_identity.h"
#include "engine/system/file_io.h"
#include "engine/system/file_open.h"
#include "engine/system/interrupt.h"
#include "engine/system/replace_file.h"

namespace nimbrel {

namespace {

constexpr std::string_view kTemporaryPrefix = ".nimbrel-";

std::recursive_mutex& HeldSteps() {
  static std::recursive_mutex steps;
  return steps;
}
using StepsHeld = std::lock_guard<std::recursive_mutex>;

// The temporaries an interrupt removes, by a number of their own; changed
// and read only while HeldSteps is held.
std::map<int, std::string>& Active() {
  static std::map<int, std::string> active;
  return active;
}

int ClaimSlot(const std::string& temporary) {
  StepsHeld held(HeldSteps());
  static int next = 0;
  Active().emplace(next, temporary);
  return next++;
}

void ReleaseSlot(int& slot) {
  StepsHeld held(HeldSteps());
  Active().erase(std::exchange(slot, -1));
}

void (*g_last_words)() = nullptr;

void RemoveTemporariesAtTheEnd() {
  HeldSteps().lock();  // never released: the program ends here
  for (const auto& [slot, temporary] : Active()) RemoveFile(temporary);
  if (g_last_words != nullptr) g_last_words();
}

// The files this process holds the writers' lock on, by their identity.
std::mutex g_locks_mutex;
std::vector<FileIdentity> g_locks;

bool LockedHere(const FileIdentity& file) {
  std::lock_guard<std::mutex> guard(g_locks_mutex);
  return std::any_of(
      g_locks.begin(), g_locks.end(),
      [&](const FileIdentity& held) { return held.SameFile(file); });
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    // "C:name" stands in the drive's current folder.
    return path.size() > 1 && path[1] == ':' ? path.substr(0, 2) : ".";
  }
  return path.substr(0, slash + 1);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (!FillFromEntropy(bytes, sizeof bytes)) {
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
      bytes[i] = static_cast<unsigned char>(now >> (8 * i));
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kLetters[byte % 62];
  return suffix;
}

}  // namespace

FileStamp FileStamp::Of(const struct stat& info) {
  // A stat on Windows has no file id: the stamp names the file by size
  // and times alone. The commands stamp by FileTable::Stamp, which reads
  // the identity.
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(info.st_dev) + 1;
  stamp.size = info.st_size;
  stamp.modified.tv_sec = info.st_mtime;
  stamp.changed.tv_sec = info.st_ctime;
  return stamp;
}

WriterLock::WriterLock(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    FileHandle file = OpenPath(path, OpenFor::kReadingWithoutWaiting);
    FileIdentity opened;
    if (!file.is_open()) return;  // missing or unreadable: the commit decides
    if (!IdentityOf(file.get(), &opened)) return;
    WaitForLock(file.get(), path);
    // The writer this one waited for may have put a new file at the name.
    FileIdentity now;
    if (IdentityAt(path, &now) && now.SameFile(opened)) {
      std::lock_guard<std::mutex> guard(g_locks_mutex);
      g_locks.push_back(opened);
      file_ = std::move(file);
      return;
    }
  }
}

WriterLock::~WriterLock() {
  FileIdentity held;
  if (file_.is_open() && IdentityOf(file_.get(), &held)) {
    std::lock_guard<std::mutex> guard(g_locks_mutex);
    std::erase_if(
        g_locks, [&](const FileIdentity& lock) { return lock.SameFile(held); });
  }
  file_.Reset();  // which lets a waiting writer on
}

// The temporary stands in the folder of the name as given: ReplaceFileW
// follows no link to put it elsewhere.
Replacement::Replacement(const std::string& path, LinkAtPath link)
    : path_(path), folder_path_(FolderOf(path)), link_(link) {
  try {
    if (path.empty()) ThrowFileError(ENOENT, path);
    OpenTarget();
    LockTarget();
    CreateTemporary();
  } catch (...) {
    Discard();
    throw;
  }
}

Replacement::~Replacement() { Discard(); }

void Replacement::OpenTarget() {
  target_file_ = OpenPath(path_, OpenFor::kReadingWithoutWaiting);
  if (!target_file_.is_open() && errno != ENOENT) {
    ThrowFileError(errno, path_);
  }
}

void Replacement::LockTarget() {
  if (!target_file_.is_open()) return;
  FileIdentity target;
  if (!IdentityOf(target_file_.get(), &target)) ThrowFileError(errno, path_);
  if (LockedHere(target)) return;  // under this process's WriterLock
  WaitForLock(target_file_.get(), path_);
  locked_ = true;
}

void Replacement::CreateTemporary() {
  StepsHeld held(HeldSteps());
  const char* separator = folder_path_.back() == '/' ||
                                  folder_path_.back() == '\\' ||
                                  folder_path_.back() == ':'
                              ? ""
                              : "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder_path_ + separator +
                             std::string(kTemporaryPrefix) + RandomSuffix();
    temp_file_ = OpenPath(name, OpenFor::kCreatingNew);
    if (!temp_file_.is_open()) {
      if (errno != EEXIST) ThrowFileError(errno, path_);
      continue;
    }
    temp_name_ = name;
    active_slot_ = ClaimSlot(temp_name_);
    return;
  }
  ThrowFileError(EEXIST, path_);
}

// The name still holds what was read: the same file with the same stamp,
// or, for a file that did not exist, nothing at all (a file another writer
// put there meanwhile is never replaced).
void Replacement::CheckUnchanged(const struct stat*) {
  FileIdentity at_name;
  const bool named = IdentityAt(path_, &at_name);
  bool unchanged = !named;
  if (target_file_.is_open()) {
    unchanged = !has_stamp_ ||
                (!stamp_.absent() && named && FileStamp::Of(at_name) == stamp_);
  }
  if (!unchanged) {
    Discard();
    throw FileChangedError(path_);
  }
}

void Replacement::Commit() {
  if (SyncFile(temp_file_.get()) != 0) Fail(errno);
  StepsHeld held(HeldSteps());
  CheckUnchanged(nullptr);
  Reach(ReplacementStep::kChecked, temp_name_);
  // ReplaceFileW needs the temporary closed; the target stays open (and
  // locked) for reading, which its sharing allows.
  if (const int closed = temp_file_.Close(); closed != 0) Fail(closed);
  const int replaced = ReplaceWithTemporary(temp_name_, path_);
  if (replaced == EEXIST) {
    // A new file's name was taken meanwhile by another writer.
    Discard();
    throw FileChangedError(path_);
  }
  if (replaced != 0) Fail(replaced);
  temp_name_.clear();
  ReleaseSlot(active_slot_);
}

void Replacement::Discard() noexcept {
  StepsHeld held(HeldSteps());
  temp_file_.Reset();
  if (!temp_name_.empty()) {
    RemoveFile(temp_name_);
    temp_name_.clear();
  }
  ReleaseSlot(active_slot_);
}

void RemoveTemporariesOnInterrupt() {
  EndOnInterrupt(RemoveTemporariesAtTheEnd);
}

void SetLastWordsOnSignal(void (*last_words)()) { g_last_words = last_words; }

void SetKeptCopyReport(KeptCopyReport) {}

void KeepKeptCopyNotesIn(const std::string&) {}

std::vector<KeptCopyNote> TakeKeptCopyNotes(const std::string&) { return {}; }

void SetOpenWriterWait(std::chrono::milliseconds) {}

void SetLeasesTaken(bool) {}

}  // namespace nimbrel
