// SPDX-License-Identifier: GPL-3.0-or-later
// What the replacement does alike on every system: the wait for another
// writer's lock, the test hook at its steps, and a failure's discard.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "engine/lines/file_error.h"
#include "engine/lines/replacement.h"
#include "engine/lines/replacement_steps.h"
#include "engine/system/file_io.h"

namespace nimbrel {

namespace {

// How long a writer waits for another Nimbrel's lock on the same file; a
// commit takes milliseconds, so this is a writer that is stuck.
constexpr auto kLockWait = std::chrono::seconds(30);

ReplacementHook& Hook() {
  static ReplacementHook hook;
  return hook;
}

}  // namespace

void Reach(ReplacementStep step, const std::string& temporary) {
  if (Hook()) Hook()(step, temporary);
}

void WaitForLock(int fd, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    if (TryLockExclusive(fd) == 0) return;
    // A file system without locks: the unchanged checks still hold.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return;
    if (errno != EWOULDBLOCK) ThrowFileError(errno, path);
    if (std::chrono::steady_clock::now() >= deadline) {
      throw FileError(kPathFileAccess, path,
                      PhraseText(PhraseId::kLockedFor,
                                 {std::to_string(kLockWait.count())}));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

void Replacement::RequireUnchanged(const FileStamp& stamp) {
  stamp_ = stamp;
  has_stamp_ = true;
}

void Replacement::Fail(int errnum) {
  Discard();
  ThrowFileError(errnum, path_);
}

void SetReplacementHook(ReplacementHook hook) { Hook() = std::move(hook); }

}  // namespace nimbrel
