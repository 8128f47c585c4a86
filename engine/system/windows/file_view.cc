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
#include <cstdlib>
#include <utility>

namespace nimbrel {

std::size_t FileView::PageSize() {
  static const std::size_t page = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return page;
}

// The C run-time's aligned blocks, which its own free() cannot free.
void* FileView::AllocateAligned(std::size_t alignment, std::size_t size) {
  return ::_aligned_malloc(size, alignment);
}

void FileView::FreeAligned(void* memory) noexcept { ::_aligned_free(memory); }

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
