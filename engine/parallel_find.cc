// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/parallel_find.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/find_command.h"
#include "engine/search_plan.h"

namespace nimbrel {

namespace {

// What one file's search has found and not yet handed over.
struct FileResult {
  std::deque<std::string> chunks;
  std::size_t pending = 0;  // bytes in chunks
  bool done = false;
  std::exception_ptr error;
};

// The files' results, handed from the searching threads to the writer in
// order: a search waits while its file has kPendingBytes waiting, the
// writer while its file has nothing and is not done.
class Handover {
 public:
  explicit Handover(std::size_t files) : results_(files) {}

  // A search's chunk of found lines; false when everything stops.
  bool Put(std::size_t file, std::string chunk) {
    std::unique_lock lock(mutex_);
    FileResult& result = results_[file];
    changed_.wait(lock,
                  [&] { return stopped_ || result.pending < kPendingBytes; });
    if (stopped_) return false;
    result.pending += chunk.size();
    result.chunks.push_back(std::move(chunk));
    changed_.notify_all();
    return true;
  }

  void Finish(std::size_t file, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    results_[file].done = true;
    results_[file].error = error;
    changed_.notify_all();
  }

  // Waits for the file's next chunks; false once it is done and all of
  // them have been taken.
  bool Take(std::size_t file, std::deque<std::string>& chunks) {
    std::unique_lock lock(mutex_);
    FileResult& result = results_[file];
    changed_.wait(lock, [&] { return !result.chunks.empty() || result.done; });
    if (result.chunks.empty()) return false;
    chunks.swap(result.chunks);
    result.pending = 0;
    changed_.notify_all();
    return true;
  }

  std::exception_ptr Error(std::size_t file) {
    std::lock_guard lock(mutex_);
    return results_[file].error;
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FileResult> results_;
  bool stopped_ = false;
};

// One file's lines that hold the text, with its line end, handed over in
// chunks of about a read block. Throws what reading the file throws.
void SearchFile(const std::string& path, std::string_view text,
                std::size_t file, Handover& handover) {
  FileTable files;
  files.OpenInput(path, 1);
  std::string chunk;
  TextFinder finder;
  bool planned = false;
  while (!files.AtEnd(1)) {
    const LineBlock block = files.ReadBlock(1);
    if (!planned) {
      finder = TextFinder(text, ByteFrequencies::Of(block.bytes.substr(
                                    0, ByteFrequencies::kSample)));
      planned = true;
    }
    const std::string_view end = LineEndText(files.InputLineEnd(1));
    ForEachMatchingLine(block.bytes, finder, [&](std::string_view line) {
      chunk.append(line);
      chunk.append(end);
    });
    if (chunk.size() >= kPendingBytes / 4) {
      if (!handover.Put(file, std::move(chunk))) return;
      chunk.clear();
    }
  }
  if (!chunk.empty()) handover.Put(file, std::move(chunk));
  files.CloseAll();
}

// The searching threads: each takes the next file not yet taken. Stopped
// and joined when it goes out of scope, whatever ends the writing.
class Searches {
 public:
  Searches(std::string_view text, const std::vector<std::string>& paths,
           unsigned threads, Handover& handover)
      : handover_(handover) {
    try {
      for (unsigned t = 0; t < threads; ++t) {
        threads_.emplace_back([this, text, &paths] { Run(text, paths); });
      }
    } catch (...) {  // no more threads: those started end first
      StopAll();
      throw;
    }
  }
  ~Searches() { StopAll(); }
  Searches(const Searches&) = delete;
  Searches& operator=(const Searches&) = delete;

 private:
  void StopAll() {
    handover_.Stop();
    for (std::thread& thread : threads_) thread.join();
  }

  void Run(std::string_view text, const std::vector<std::string>& paths) {
    for (;;) {
      const std::size_t file = next_.fetch_add(1);
      if (file >= paths.size() || handover_.stopped()) return;
      std::exception_ptr error;
      try {
        SearchFile(paths[file], text, file, handover_);
      } catch (...) {
        error = std::current_exception();
      }
      handover_.Finish(file, error);
    }
  }

  Handover& handover_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
};

}  // namespace

// More threads than this gain little on a machine whose other cores are
// busy, and each holds a read buffer.
constexpr unsigned kMostThreads = 8;

unsigned FindThreads(std::size_t files) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::min<std::size_t>(files, std::min(cores, kMostThreads)));
}

void FindInFilesAtOnce(FileTable& files, const std::string& output,
                       std::string_view text,
                       const std::vector<std::string>& paths, unsigned threads,
                       const FindFailed& failed) {
  files.CloseAll();
  files.OpenReplacement(output, 2);
  Handover handover(paths.size());
  Searches searches(text, paths, std::max(1u, threads), handover);
  std::deque<std::string> chunks;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    while (handover.Take(file, chunks)) {
      for (const std::string& chunk : chunks) files.WriteText(2, chunk);
      chunks.clear();
    }
    if (std::exception_ptr error = handover.Error(file)) {
      if (!failed(file, error)) return;
      if (!files.IsOpen(2)) files.OpenReplacement(output, 2);
    }
  }
  files.CloseAll();
}

}  // namespace nimbrel
