// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/messages/message_table.h"

namespace nimbrel {

// Error numbers of the file services. The user sees them with the OS's own
// reason when no command has a message of its own for the failure.
enum FileErrorNumber : int {
  kOutOfMemory = 7,
  kBadFileName = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIo = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};

// A failed file service: the error number, the path it was working on and
// the operating system's reason in words.
class FileError : public std::runtime_error {
 public:
  FileError(int number, std::string path, std::string reason);

  int number() const { return number_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  int number_;
  std::string path_;
  std::string reason_;
};

// Raised when a file changed while a command worked on it: SortFile's
// second reading finds more taglines than its first, or a file sorted in
// place is no longer the file that was read when its replacement is due.
// Nothing has been written and the file is as the other program left it;
// mnuSort_Click reports it as a warning.
class FileChangedError : public std::runtime_error {
 public:
  explicit FileChangedError(std::string path)
      : std::runtime_error("file changed while it was being read"),
        path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Raised at the commit when another program opened the file for writing
// (or truncated it) after it was read: that program waits until this one
// lets go of the file, so nothing has changed yet, and a command that reads
// the file again once it has written takes its change in (add, the
// in-place sort).
class WriterWaitingError : public FileChangedError {
 public:
  using FileChangedError::FileChangedError;
};

// The error number for an errno value met while working on `path`.
// ENOENT gives 53 when the file's folder exists and 76 when it does not.
int ErrorNumberForErrno(int errnum, const std::string& path);

// Throws the FileError for `errnum` on `path`, with strerror's reason.
[[noreturn]] void ThrowFileError(int errnum, const std::string& path);

// Running out of memory (a line too long to hold) while working on `path`:
// error 7, as the file services number it.
FileError OutOfMemoryError(const std::string& path);

// The message for an error no command catches: the file, the reason and
// the number.
Notice FileErrorNotice(const FileError& error);

}  // namespace nimbrel
