// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/parallel_find.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/commands/find_command.h"
#include "engine/text/search_plan.h"

namespace nimbrel {

namespace {

// What one file's search has found and not yet handed over.
struct FileResult {
  std::deque<std::string> chunks;     // lines, each ended by a lone LF
  std::size_t pending = 0;            // bytes in chunks
  LineEnd line_end = kSystemLineEnd;  // the file's, before its first chunk
  bool done = false;
  std::exception_ptr error;
};

// The files' results, handed from the searching threads to the writer in
// order: a search waits while its file has kPendingBytes waiting, the
// writer while its file has nothing and is not done.
class Handover {
 public:
  explicit Handover(std::size_t files) : results_(files) {}

  // A search's chunk of found lines, and the file's line end so far; false
  // when everything stops.
  bool Put(std::size_t file, std::string chunk, LineEnd line_end) {
    std::unique_lock lock(mutex_);
    FileResult& result = results_[file];
    result.line_end = line_end;
    changed_.wait(lock,
                  [&] { return stopped_ || result.pending < kPendingBytes; });
    if (stopped_) return false;
    result.pending += chunk.size();
    result.chunks.push_back(std::move(chunk));
    changed_.notify_all();
    return true;
  }

  void Finish(std::size_t file, std::exception_ptr error, LineEnd line_end) {
    std::lock_guard lock(mutex_);
    results_[file].line_end = line_end;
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

  LineEnd LineEndOf(std::size_t file) {
    std::lock_guard lock(mutex_);
    return results_[file].line_end;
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

// One file's lines that hold the text, handed over in chunks of about a
// read block; returns the file's line end. Throws what reading the file
// throws.
LineEnd SearchFile(const std::string& path, std::string_view text,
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
    // The writer gives the lines their line end.
    ForEachMatchingLine(block.bytes, finder, [&](std::string_view line) {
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
  if (!chunk.empty()) handover.Put(file, std::move(chunk), line_end);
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
    for (;;) {
      const std::size_t file = next_.fetch_add(1);
      if (file >= paths.size() || handover_.stopped()) return;
      std::exception_ptr error;
      LineEnd line_end = kSystemLineEnd;
      try {
        line_end = SearchFile(paths[file], text, file, handover_);
      } catch (...) {
        error = std::current_exception();
      }
      handover_.Finish(file, error, line_end);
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
  std::deque<std::string> chunks;
  std::int64_t written = 0;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    while (handover.Take(file, chunks)) {
      const LineEnd own = handover.LineEndOf(file);
      if (line_end != nullptr && !line_end->has_value()) *line_end = own;
      const LineEnd end = line_end != nullptr ? **line_end : own;
      for (const std::string& chunk : chunks) {
        written += WriteChunk(files, chunk, end);
      }
      chunks.clear();
    }
    std::exception_ptr error = handover.Error(file);
    // The first file read decides the line end, lines found or not.
    if (!error && line_end != nullptr && !line_end->has_value()) {
      *line_end = handover.LineEndOf(file);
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
