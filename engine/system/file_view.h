// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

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
  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&& other) noexcept;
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

 private:
  bool Guard();
  void Unguard() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  GuardedView* guarded_ = nullptr;  // in its thread's list of guarded views
};

}  // namespace nimbrel
