// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: no views; the file table reads by read() instead. A file
// mapped on Windows cannot be cut short or have its end set by anyone
// while the view stands (ERROR_USER_MAPPED_FILE), so a mail client that
// rewrites the tagline file during a long Find would fail; and what the
// page cache gives a view there is no cheaper than a read's copy is worth
// that risk.
#include "engine/system/file_view.h"

#include <windows.h>

#include <cerrno>
#include <utility>

namespace nimbrel {

FileView::FileView(FileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      guarded_(std::exchange(other.guarded_, nullptr)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    guarded_ = std::exchange(other.guarded_, nullptr);
  }
  return *this;
}

std::size_t FileView::PageSize() {
  static const std::size_t page = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return page;
}

bool FileView::Map(int, std::int64_t, std::size_t) {
  Unmap();
  errno = ENOSYS;
  return false;
}

void FileView::Unmap() noexcept {
  data_ = nullptr;
  size_ = 0;
}

bool FileView::Shrank() const { return false; }

bool FileView::Guard() { return false; }

void FileView::Unguard() noexcept {}

}  // namespace nimbrel
