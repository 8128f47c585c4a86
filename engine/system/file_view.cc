// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_view.h"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace nimbrel {

namespace {}  // namespace

struct GuardedView {
  char* begin;
  char* end;
  volatile sig_atomic_t shrank;
  GuardedView* next;
};

namespace {

// The system's large page, in which it may map what its cache holds.
constexpr std::uintptr_t kLargePage = 2 << 20;

// The views mapped on this thread (only it reads them, and a SIGBUS is
// delivered to the thread that touched the page). Initial-exec, so that
// the handler finds it without the dynamic loader's help.
__attribute__((tls_model(
    "initial-exec"))) thread_local GuardedView* guarded_views = nullptr;

struct sigaction previous_handler;

void Chain(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = previous_handler;
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  } else {
    // The fault is not ours: it happens again, and ends the process as it
    // would have without this handler.
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
  }
}

// A page of a guarded view lost its bytes: zeros are mapped in its place
// and to the view's end, the view marked, and the read done again.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  char* at = static_cast<char*>(info->si_addr);
  for (GuardedView* view = guarded_views; view != nullptr; view = view->next) {
    if (at < view->begin || at >= view->end) continue;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    char* from = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) &
                                         ~(page - 1));
    void* zeros =
        ::mmap(from, static_cast<std::size_t>(view->end - from), PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    view->shrank = 1;
    errno = saved;
    if (zeros != MAP_FAILED) return;
    break;
  }
  errno = saved;
  Chain(signal, info, context);
}

void InstallHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_handler);
  });
}

}  // namespace

std::size_t FileView::PageSize() {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

void* FileView::AllocateAligned(std::size_t alignment, std::size_t size) {
  return std::aligned_alloc(alignment, size);
}

void FileView::FreeAligned(void* memory) noexcept { std::free(memory); }

bool FileView::Map(int fd, std::int64_t offset, std::size_t size) {
  Unmap();
  InstallHandler();
  // Room for the view at an address that stands to a large page as its
  // offset stands in the file: the rest of the room is given back.
  const std::size_t room = size + kLargePage;
  void* reserved = ::mmap(nullptr, room, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
  const auto first = reinterpret_cast<std::uintptr_t>(reserved);
  const auto last = first + room;
  std::uintptr_t at = first - first % kLargePage +
                      static_cast<std::uintptr_t>(offset) % kLargePage;
  if (at < first) at += kLargePage;
  void* mapped =
      ::mmap(reinterpret_cast<void*>(at), size, PROT_READ,
             MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(offset));
  if (mapped == MAP_FAILED) {
    const int saved = errno;
    ::munmap(reserved, room);
    errno = saved;
    return false;
  }
  const std::uintptr_t end =
      at + (size + PageSize() - 1) / PageSize() * PageSize();
  if (at > first) ::munmap(reserved, at - first);
  if (end < last) ::munmap(reinterpret_cast<void*>(end), last - end);
  data_ = static_cast<char*>(mapped);
  size_ = size;
  if (Guard()) return true;
  Unmap();
  errno = ENOMEM;
  return false;
}

void FileView::Unmap() noexcept {
  if (data_ == nullptr) return;
  Unguard();
  const int saved = errno;
  ::munmap(data_, size_);
  errno = saved;
  data_ = nullptr;
  size_ = 0;
}

bool FileView::Shrank() const {
  return guarded_ != nullptr && guarded_->shrank != 0;
}

bool FileView::Guard() {
  guarded_ =
      new (std::nothrow) GuardedView{data_, data_ + size_, 0, guarded_views};
  if (guarded_ == nullptr) return false;
  // Whole before the list holds it, for a handler running in between.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guarded_views = guarded_;
  return true;
}

void FileView::Unguard() noexcept {
  if (guarded_ == nullptr) return;
  for (GuardedView** place = &guarded_views; *place != nullptr;
       place = &(*place)->next) {
    if (*place == guarded_) {
      *place = guarded_->next;
      break;
    }
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  delete guarded_;
  guarded_ = nullptr;
}

}  // namespace nimbrel
