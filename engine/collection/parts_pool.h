// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace nimbrel {

// A few threads kept for one pass over a large input, each of whose blocks
// is worked on in parts at once. Run sets the parts out and works on them
// itself too; each part is taken by whichever thread comes first, so a
// helper the system has not run yet delays nothing. Between two blocks
// (one read apart) the helpers stay awake a little while, then sleep: a
// block is mostly handed over without a system call. Where the system
// keeps the helpers waiting (its cores busy with other work), the parts go
// back to the calling thread alone.
class PartsPool {
 public:
  // The most parts a round may have.
  static constexpr std::size_t kMostParts = 64;

  // `threads` in all, the calling one among them; 1 keeps no helper.
  explicit PartsPool(std::size_t threads);
  ~PartsPool();
  PartsPool(const PartsPool&) = delete;
  PartsPool& operator=(const PartsPool&) = delete;

  std::size_t threads() const { return helpers_.size() + 1; }

  // Calls work(k) once for each k below `parts` (at most kMostParts), on
  // any of the threads, and returns when every call has; what one of them
  // threw is thrown here.
  void Run(std::size_t parts, const std::function<void(std::size_t)>& work);

  // The threads a pass over large runs of lines takes: a few, as the
  // system has cores.
  static std::size_t ThreadsWorthwhile();

 private:
  void Serve();
  // Waits, awake for a while, then asleep, until round_ is not `seen`.
  void AwaitRound(std::uint32_t seen);
  void Wake();
  // Takes and works on parts of the round `round` until none is left;
  // false when the round was over before.
  void TakeParts(std::uint32_t round);

  std::vector<std::thread> helpers_;
  // The round's number (high half) and its next part not taken (low).
  std::atomic<std::uint64_t> next_{0};
  // The round's work, set before next_ names the round.
  std::atomic<const std::function<void(std::size_t)>*> work_{nullptr};
  std::atomic<std::size_t> parts_{0};
  std::atomic<std::size_t> done_{0};  // parts worked on
  std::exception_ptr failures_[kMostParts];
  // The round's number alone, which the helpers wait on.
  std::atomic<std::uint32_t> round_{0};
  std::atomic<std::size_t> sleeping_{0};
  std::mutex sleep_;
  std::condition_variable woken_;
  std::atomic<bool> ending_{false};
  int stalls_ = 0;  // rounds that waited long for a helper
};

// The places `lines` (a run of whole lines) is cut into `parts` parts of
// about one size at line boundaries: parts + 1 ascending offsets, the
// first 0 and the last lines.size(). A part may be empty.
std::vector<std::size_t> CutAtLines(std::string_view lines, std::size_t parts);

}  // namespace nimbrel
