// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/parts_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/text/line_ends.h"

namespace nimbrel {

namespace {

// How long a helper waits awake for the next round: a few reads of a
// block from the page cache.
constexpr std::chrono::microseconds kAwake{200};

// A wait this long for a helper's part means the system is not running
// the helpers (other work holds the cores); after a few such waits the
// parts are all worked on by the calling thread.
constexpr std::chrono::microseconds kStalled{500};
constexpr int kStallsTolerated = 3;

void Relax() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

}  // namespace

void PartsPool::AwaitRound(std::uint32_t seen) {
  const auto until = std::chrono::steady_clock::now() + kAwake;
  for (int spins = 0; round_.load(std::memory_order_acquire) == seen;) {
    if (++spins % 256 != 0) {
      Relax();
      continue;
    }
    if (std::chrono::steady_clock::now() < until) continue;
    // The count first, the round after: Run either sees the sleeper or
    // has moved the round on before the round is looked at here.
    std::unique_lock<std::mutex> lock(sleep_);
    sleeping_.fetch_add(1);
    woken_.wait(lock, [&] { return round_.load() != seen; });
    sleeping_.fetch_sub(1);
  }
}

void PartsPool::Wake() {
  const std::lock_guard<std::mutex> lock(sleep_);
  woken_.notify_all();
}

PartsPool::PartsPool(std::size_t threads) {
  for (std::size_t k = 1; k < threads; ++k) {
    helpers_.emplace_back([this] { Serve(); });
  }
}

PartsPool::~PartsPool() {
  ending_.store(true);
  round_.fetch_add(1);
  Wake();
  for (std::thread& helper : helpers_) helper.join();
}

std::size_t PartsPool::ThreadsWorthwhile() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

void PartsPool::Serve() {
  std::uint32_t seen = 0;
  for (;;) {
    AwaitRound(seen);
    if (ending_.load()) return;
    seen = round_.load(std::memory_order_acquire);
    TakeParts(seen);
  }
}

void PartsPool::TakeParts(std::uint32_t round) {
  for (;;) {
    std::uint64_t next = next_.load(std::memory_order_acquire);
    if (next >> 32 != round) return;
    // Read before the part is taken: once it is, the round cannot end, so
    // they are still this round's.
    const std::size_t parts = parts_.load(std::memory_order_relaxed);
    const auto* work = work_.load(std::memory_order_relaxed);
    const auto part = static_cast<std::size_t>(next & 0xFFFFFFFFu);
    if (part >= parts) return;
    if (!next_.compare_exchange_weak(next, next + 1,
                                     std::memory_order_acq_rel)) {
      continue;
    }
    try {
      (*work)(part);
    } catch (...) {
      failures_[part] = std::current_exception();
    }
    done_.fetch_add(1, std::memory_order_release);
  }
}

void PartsPool::Run(std::size_t parts,
                    const std::function<void(std::size_t)>& work) {
  parts = std::min(parts, kMostParts);
  if (helpers_.empty() || parts <= 1 || stalls_ >= kStallsTolerated) {
    for (std::size_t k = 0; k < parts; ++k) work(k);
    return;
  }
  const std::uint32_t round = round_.load(std::memory_order_relaxed) + 1;
  // The last round is closed first: a helper that still looks at it could
  // otherwise take a part of it by the parts of this one.
  next_.exchange((std::uint64_t{round} << 32) | 0xFFFFFFFFu,
                 std::memory_order_acq_rel);
  work_.store(&work, std::memory_order_relaxed);
  parts_.store(parts, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  next_.store(std::uint64_t{round} << 32, std::memory_order_release);
  round_.store(round);
  if (sleeping_.load() > 0) Wake();
  TakeParts(round);
  // Only parts a helper has taken are waited for.
  std::chrono::steady_clock::time_point since;
  bool stalled = false;
  for (int spins = 0; done_.load(std::memory_order_acquire) < parts;) {
    if (++spins % 1024 != 0) {
      Relax();
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (spins == 1024) since = now;
    stalled = stalled || now - since > kStalled;
    std::this_thread::yield();
  }
  stalls_ += stalled;
  for (std::size_t k = 0; k < parts; ++k) {
    if (failures_[k]) std::rethrow_exception(std::exchange(failures_[k], {}));
  }
}

std::vector<std::size_t> CutAtLines(std::string_view lines, std::size_t parts) {
  std::vector<std::size_t> cuts = {0};
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t cut = LineBoundaryNear(lines, k * lines.size() / parts);
    cuts.push_back(std::max(cut, cuts.back()));
  }
  cuts.push_back(lines.size());
  return cuts;
}

}  // namespace nimbrel
