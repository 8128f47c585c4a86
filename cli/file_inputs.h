// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "engine/lines/file_error.h"
#include "engine/system/file_handle.h"
#include "engine/system/file_io.h"
#include "engine/system/file_open.h"

namespace nimbrel::cli {

// The name the file table gives standard output.
constexpr std::string_view kStandardOutput = "(standard output)";

// Standard input read whole into an anonymous file in memory, for Sort,
// which reads its input twice: the commands open it by name, each time
// from its start.
class SpooledInput {
 public:
  // Reads `from` to its end; errors name `name`.
  SpooledInput(int from, std::string name)
      : name_(std::move(name)), file_(OpenSpool(&path_)) {
    if (!file_.is_open()) ThrowFileError(errno, name_);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t got = ReadSome(from, buffer.data(), buffer.size());
      if (got < 0) Fail(errno);
      if (got == 0) break;
      if (!WriteAll(
              file_.get(),
              std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
        Fail(errno);
      }
    }
  }

  ~SpooledInput() {
    file_.Reset();
    ForgetSpool(path_);
  }
  SpooledInput(const SpooledInput&) = delete;
  SpooledInput& operator=(const SpooledInput&) = delete;

  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void Fail(int errnum) {
    file_.Reset();
    ThrowFileError(errnum, name_);
  }

  // A file in memory, or the system's temporary folder, that `path` opens
  // again from its start; not open, with errno set, when none can be made.
  static FileHandle OpenSpool(std::string* path);
  // Removes what of the spool outlives its closing.
  static void ForgetSpool(const std::string& path);

  std::string name_;
  std::string path_;
  FileHandle file_;
};

// What a FILE operand names, as stat finds it.
enum class FileKind : unsigned char { kMissing, kRegular, kFifo, kOther };

FileKind KindOf(const std::string& file);

// The kinds of all the FILEs. Each stat is a walk of its path in the
// kernel, some microseconds: thousands of FILEs are looked up by several
// threads at once, as their searches will be.
std::vector<FileKind> KindsOf(const std::vector<std::string>& files);

// The FILE operands that are pipes rather than files: "-", standard input,
// and a FIFO named by its path (/dev/stdin on a pipe, a shell's <(...)),
// opened here as cat opens one. They are read as they come.
class Pipes {
 public:
  // The descriptor to read `file` from, given its kind (KindsOf); -1 when
  // it is no pipe.
  int Open(const std::string& file, FileKind kind) {
    if (file == kStandardInput) return STDIN_FILENO;
    if (kind != FileKind::kFifo) return -1;
    FileHandle fifo = OpenPath(file, OpenFor::kReading);
    if (!fifo.is_open()) ThrowFileError(errno, file);
    opened_.push_back(std::move(fifo));
    return opened_.back().get();
  }

 private:
  std::vector<FileHandle> opened_;  // closed when the run ends
};

// The files of one sort or find: the FILE operands as the commands name
// them (full paths) and as the user spelt them.
struct Inputs {
  std::vector<std::string> paths;
  std::vector<std::string> shown;
  std::vector<bool> pipes;  // read as they come, bound in the file table
  std::vector<bool> seen;   // found regular files as they were opened
};

// True when the input is there to be read (standard input always is);
// otherwise names it as the commands do.
bool InputThere(const Inputs& inputs, std::size_t i, ConsoleDialogs& dialogs);

// Checks that every FILE is there, naming each that is not; false when one
// is missing.
bool CheckInputs(const Inputs& inputs, ConsoleDialogs& dialogs);

}  // namespace nimbrel::cli
