// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// A read-only view of part of an open file, mapped into memory, that is
// safe against the file's shrinking: a page with no bytes of the file
// behind it any more reads as zeros instead of raising SIGBUS, and the view
// remembers that it did (Shrank), so that its reader can refuse what it
// read. A view is guarded on the thread that mapped it, which alone reads
// it.

namespace nimbrel {

struct GuardedView;  // a view as the SIGBUS handler knows it

class FileView {
 public:
  FileView() = default;
  ~FileView() { Unmap(); }
  FileView(FileView&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        guarded_(std::exchange(other.guarded_, nullptr)) {}
  FileView& operator=(FileView&& other) noexcept {
    if (this != &other) {
      Unmap();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      guarded_ = std::exchange(other.guarded_, nullptr);
    }
    return *this;
  }
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Maps `size` bytes (more than 0) of `fd` from `offset`, a multiple of
  // PageSize(), in place of what was mapped before: true, or false with
  // errno set (nothing mapped then). The view's address stands to a large
  // page (2 MiB) as `offset` does, so that what of the file's cache the
  // system holds in large pages it can map a large page at a time.
  bool Map(int fd, std::int64_t offset, std::size_t size);
  void Unmap() noexcept;

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // True once a page of the view was read after the file had shrunk below
  // it (its bytes then read as zeros).
  bool Shrank() const;

  static std::size_t PageSize();

  // Memory for reading into that begins at a multiple of `alignment` (a
  // power of two; `size` a multiple of it), or null; freed by
  // FreeAligned alone.
  static void* AllocateAligned(std::size_t alignment, std::size_t size);
  static void FreeAligned(void* memory) noexcept;

 private:
  bool Guard();
  void Unguard() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  GuardedView* guarded_ = nullptr;  // in its thread's list of guarded views
};

}  // namespace nimbrel
