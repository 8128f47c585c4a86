// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/parallel_find.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/commands/find_command.h"
#include "engine/text/search_plan.h"

namespace nimbrel {

namespace {

// What one file's search has found and not yet handed over. Until `done`
// is set its search owns the slot (what it puts meanwhile goes through the
// lock); once it is set, the writer does.
struct FileResult {
  std::vector<std::string> chunks;    // lines, each ended by a lone LF
  std::size_t pending = 0;            // bytes in chunks
  LineEnd line_end = kSystemLineEnd;  // the file's, before its first chunk
  std::exception_ptr error;
  std::atomic<bool> done{false};
};

// The files' results, handed from the searching threads to the writer in
// order. A file's search hands its last chunk over with `done`, without a
// lock; the writer sees it there, or spins a little for it, and sleeps
// only when the search takes longer, to be woken by that file's search
// alone. A search that finds more than a chunk waits while its file has
// kPendingBytes waiting, and wakes the writer only when it waits for that
// file.
class Handover {
 public:
  explicit Handover(std::size_t files) : results_(files) {}

  // A search's chunk of found lines, and the file's line end so far; false
  // when everything stops.
  bool Put(std::size_t file, std::string chunk, LineEnd line_end) {
    std::unique_lock lock(mutex_);
    FileResult& result = results_[file];
    result.line_end = line_end;
    while (!stopped_ && result.pending >= kPendingBytes) {
      ++waiting_for_room_;
      room_.wait(lock);
      --waiting_for_room_;
    }
    if (stopped_) return false;
    result.pending += chunk.size();
    result.chunks.push_back(std::move(chunk));
    if (writer_waits_for_.load() == file) writer_.notify_one();
    return true;
  }

  // The file's search is over: its last chunk (maybe empty), its line
  // end, and what it threw, if anything.
  void Finish(std::size_t file, std::string last, std::exception_ptr error,
              LineEnd line_end) {
    FileResult& result = results_[file];
    {
      // Put may have left chunks that the writer takes under the lock.
      std::lock_guard lock(mutex_);
      if (!last.empty()) result.chunks.push_back(std::move(last));
      result.line_end = line_end;
      result.error = std::move(error);
    }
    // Sequentially consistent with the writer's writer_waits_for_ and its
    // look at done: either it sees done, or this sees that it waits.
    result.done.store(true);
    if (writer_waits_for_.load() == file) {
      std::lock_guard lock(mutex_);
      writer_.notify_one();
    }
  }

  // Waits for the file's next chunks, and gives its line end so far; false
  // once it is done and all of them have been taken (`*error` then holds
  // what its search threw, if anything).
  bool Take(std::size_t file, std::vector<std::string>& chunks,
            LineEnd* line_end, std::exception_ptr* error) {
    FileResult& result = results_[file];
    // A small file's search is over in microseconds: waiting that long
    // costs less than sleeping and being woken.
    for (int spin = 0; spin < kSpins && !result.done.load(); ++spin) {
      Pause();
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!result.chunks.empty()) break;
      writer_waits_for_.store(file);
      if (result.done.load()) break;
      writer_.wait(lock);
    }
    writer_waits_for_.store(kNoFile);
    *line_end = result.line_end;
    if (result.chunks.empty()) {
      *error = result.error;
      return false;
    }
    chunks.swap(result.chunks);
    result.pending = 0;
    if (waiting_for_room_ > 0) room_.notify_all();
    return true;
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_.store(true);
    room_.notify_all();
  }

  bool stopped() const { return stopped_.load(); }

 private:
  static constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);
  static constexpr int kSpins = 2000;

  static void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
  }

  std::mutex mutex_;
  std::condition_variable writer_;  // the writer, for its file
  std::condition_variable room_;    // searches, for room in their files
  std::vector<FileResult> results_;
  std::atomic<std::size_t> writer_waits_for_{kNoFile};
  int waiting_for_room_ = 0;
  std::atomic<bool> stopped_{false};
};

// A search thread's plan: made from the first file it reads, and made
// again for each file longer than its first read block, where sampling
// costs little beside the search (small files, thousands of them, would
// otherwise spend more on planning than on searching). The plan never
// changes what is found.
class ThreadPlan {
 public:
  explicit ThreadPlan(std::string_view text) : text_(text) {}

  // `whole`: the block is all of its file.
  const TextFinder& For(const LineBlock& first_block, bool whole) {
    if (!planned_ || !whole) {
      finder_ = TextFinder(text_, ByteFrequencies::Of(first_block.bytes.substr(
                                      0, ByteFrequencies::kSample)));
      planned_ = true;
    }
    return finder_;
  }

 private:
  std::string_view text_;
  TextFinder finder_;
  bool planned_ = false;
};

// One file's lines that hold the text, handed over in chunks of about a
// read block but the last, which is left in `chunk`; returns the file's
// line end. Throws what reading the file throws.
LineEnd SearchFile(const std::string& path, ThreadPlan& plan, std::size_t file,
                   Handover& handover, std::string& chunk) {
  FileTable files;
  files.OpenInput(path, 1);
  const TextFinder* finder = nullptr;
  while (!files.AtEnd(1)) {
    const LineBlock block = files.ReadBlock(1);
    if (finder == nullptr) finder = &plan.For(block, files.AtEnd(1));
    // The writer gives the lines their line end.
    ForEachMatchingLine(block.bytes, *finder, [&](std::string_view line) {
      chunk.append(line);
      chunk += '\n';
    });
    if (chunk.size() >= kPendingBytes / 4) {
      if (!handover.Put(file, std::move(chunk), files.InputLineEnd(1))) {
        return files.InputLineEnd(1);
      }
      chunk.clear();
    }
  }
  const LineEnd line_end = files.InputLineEnd(1);
  files.CloseAll();
  return line_end;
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
    ThreadPlan plan(text);
    for (;;) {
      const std::size_t file = next_.fetch_add(1);
      if (file >= paths.size() || handover_.stopped()) return;
      std::exception_ptr error;
      LineEnd line_end = kSystemLineEnd;
      std::string last;
      try {
        line_end = SearchFile(paths[file], plan, file, handover_, last);
      } catch (...) {
        // What it found before it failed is written as far as it was
        // handed over, as one search after the other would.
        error = std::current_exception();
        last.clear();
      }
      handover_.Finish(file, std::move(last), error, line_end);
    }
  }

  Handover& handover_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
};

}  // namespace

// One thread for each core, up to one for each file: each holds a read
// block and what its file has found, so memory grows with the cores, not
// with the files.
unsigned FindThreads(std::size_t files) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>(files, cores));
}

namespace {

// Writes a chunk of LF-ended lines in `line_end`; returns its lines.
std::int64_t WriteChunk(FileTable& files, const std::string& chunk,
                        LineEnd line_end) {
  const auto lines = std::count(chunk.begin(), chunk.end(), '\n');
  if (line_end == LineEnd::kLf) {
    files.WriteText(2, chunk);
    return lines;
  }
  const std::string_view end = LineEndText(line_end);
  std::size_t from = 0;
  while (from < chunk.size()) {
    const std::size_t stop = chunk.find('\n', from);
    files.WriteText(2, std::string_view(chunk).substr(from, stop - from));
    files.WriteText(2, end);
    from = stop + 1;
  }
  return lines;
}

}  // namespace

std::int64_t FindInFilesAtOnce(FileTable& files, const std::string& output,
                               std::string_view text,
                               const std::vector<std::string>& paths,
                               unsigned threads, const FindFailed& failed,
                               std::optional<LineEnd>* line_end) {
  files.CloseAll();
  files.OpenReplacement(output, 2);
  Handover handover(paths.size());
  Searches searches(text, paths, std::max(1u, threads), handover);
  std::vector<std::string> chunks;
  std::int64_t written = 0;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    LineEnd own = kSystemLineEnd;
    std::exception_ptr error;
    while (handover.Take(file, chunks, &own, &error)) {
      if (line_end != nullptr && !line_end->has_value()) *line_end = own;
      const LineEnd end = line_end != nullptr ? **line_end : own;
      for (const std::string& chunk : chunks) {
        written += WriteChunk(files, chunk, end);
      }
      chunks.clear();
    }
    // The first file read decides the line end, lines found or not.
    if (!error && line_end != nullptr && !line_end->has_value()) {
      *line_end = own;
    }
    if (error) {
      if (!failed(file, error)) return written;
      if (!files.IsOpen(2)) files.OpenReplacement(output, 2);
    }
  }
  files.CloseAll();
  return written;
}

}  // namespace nimbrel
