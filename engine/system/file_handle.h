// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

namespace nimbrel {

// The one owner of a file the system opened for this process (a file, a
// folder, a pipe's end, a FIFO): closed when its owner goes, whatever way
// the scope is left. It moves, and is never copied.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Reset(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Gives the file up without closing it: the caller owns it now.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the file held, if any, and holds `fd` instead. The close's own
  // error goes unreported and errno is left as it was.
  void Reset(int fd = -1);
  // Closes the file held now: 0, or the error the system reported. An
  // interrupted close has closed the file all the same, so it is no error.
  int Close();

  // A second descriptor of the open file `fd`, not passed on to a program
  // started (errno when not open).
  static FileHandle Duplicate(int fd);

 private:
  int fd_ = -1;
};

}  // namespace nimbrel
