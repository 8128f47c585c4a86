// SPDX-License-Identifier: GPL-3.0-or-later
// The reads and writes made of several of the system's, the same on every
// system.
#include "engine/system/file_io.h"

namespace nimbrel {

// Builds whole transfers from single calls that may move fewer bytes than asked: each loop goes on
// from the count moved so far and stops at the first failure.
ssize_t ReadFullAt(int fd, void* data, std::size_t size, off_t offset) {
  char* bytes = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t part = ReadSomeAt(fd, bytes + got, size - got,
                                    offset + static_cast<off_t>(got));
    if (part < 0) return -1;
    // The file ended, so a count below `size` means end of file and is no error.
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return static_cast<ssize_t>(got);
}

bool WriteAll(int fd, std::string_view bytes) {
  // The third argument picks the template in file_io.h, so this does not call itself.
  return WriteAll(fd, bytes, [](std::size_t) {});
}

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = WriteSomeAt(fd, bytes, size, offset);
    if (put < 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

}  // namespace nimbrel
