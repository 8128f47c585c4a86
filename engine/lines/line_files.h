// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lines/replacement.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

// A run of whole lines as they stand in the file, line ends included.
struct LineBlock {
  std::string_view bytes;
  // The run is one long line (and its line end), held in storage of its
  // own that FileTable::TakeLine can hand over instead of copying.
  bool one_long_line = false;

  // The line of a one_long_line run, its line end left out (found without
  // looking through the line, as LastLine would).
  std::string_view line() const {
    return bytes.substr(0, bytes.size() - FinalLineEnd(bytes));
  }
};

// Where the lines of a file stood when CountLines counted them: the byte
// offset of each run of lines it read and the number of lines before it,
// and the file as it was then (device, inode, size, change times), so that
// a second reading can tell whether it may go straight to a line.
struct LineIndex {
  struct Mark {
    std::int64_t offset;
    std::int64_t lines_before;
  };
  std::vector<Mark> marks;
  std::array<std::int64_t, 6> identity{};
};

// The numbered file table: file 1 is the file being read, file 2 the file
// being written. Every service throws FileError on failure.
//
// Lines follow the rule of engine/text/line_ends.h (CR LF, a lone CR and a lone
// LF each end a line), decided as the bytes are read. Bytes are kept exactly
// as they are. An output ends its lines with CR LF unless told otherwise
// (SetLineEnd): the commands give it their input's line end.
//
// Destroying the table, or AbandonAll(), closes everything without throwing
// and throws away replacements that were not closed normally, so an error
// can never leave a file open or a half-written file in place of a good one.
class FileTable {
 public:
  static constexpr int kFileCount = 2;

  FileTable();
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Opens an existing regular file for reading lines (53 when missing).
  void OpenInput(const std::string& path, int n);
  // Creates the file, or empties an existing one at once, for writing.
  void OpenOutput(const std::string& path, int n);
  // Opens a new file that replaces `path` when closed normally (see
  // Replacement): the lines go to a temporary file beside the target, which
  // CloseFile/CloseAll make the target. Until then `path` is untouched;
  // AbandonAll or the destructor remove the temporary. With `unchanged`,
  // the close throws FileChangedError instead when the target is no longer
  // the file that stamp describes.
  void OpenReplacement(const std::string& path, int n,
                       const FileStamp* unchanged = nullptr);
  // Opens an existing file for binary reading, creating nothing: only tests
  // that the name can be opened. A folder fails (75).
  void OpenProbe(const std::string& path, int n);

  // The next line without its terminator. The view stays valid until the
  // next call on file n.
  std::string_view ReadLine(int n);
  // True once every byte of file n is read.
  bool AtEnd(int n);
  // Reads file n to its end and returns how many lines were left in it,
  // counted by the rules above as ReadLine would return them, but block by
  // block. `last` receives the last of them; it is unchanged when none was
  // left. A long line is taken into `last`, not copied (TakeLine), and one
  // `last` held before is let go before the next is read, so the memory
  // stays about one line.
  // With `index`, also notes where its runs of lines begin (reading file n
  // from its start).
  std::int64_t CountLines(int n, std::string& last, LineIndex* index = nullptr);
  // Reads up to `count` lines of file n, as that many ReadLine calls would
  // (stopping early at the end of the file), and returns how many it read;
  // `last` receives the last of them and is unchanged when none was read.
  // Lines before the last are passed over without being copied.
  // With the `index` CountLines made of the same file, just opened again
  // and unchanged since, the reading starts at the run of lines that holds
  // line `count`; a file that has changed is read from its start.
  std::int64_t SkipLines(int n, std::int64_t count, std::string& last,
                         const LineIndex* index = nullptr);
  // Reads the next run of whole lines of file n: every line that ends
  // within the bytes read so far, with its terminator, or at the end of the
  // file the rest (whose last line may have none). A block never ends
  // between the CR and the LF of a CR LF. Reading goes on after it, by
  // ReadLine or ReadBlock; the view stays valid until the next call on
  // file n. Reading past the end fails as ReadLine does.
  LineBlock ReadBlock(int n);
  // `line`, the line of a one_long_line block or a line ReadLine just gave,
  // as a string, for a reader that keeps it: a long line is handed over as
  // it stands, not copied, and file n reads on in storage of its own; any
  // other line is copied. Views file n gave before are not valid after.
  std::string TakeLine(int n, std::string_view line);
  // Size of file n in bytes.
  std::int64_t FileSize(int n);
  // What file n is now: its device, inode, size and modification time.
  FileStamp Stamp(int n);

  // The line end outputs of input n take: LF when the first line end read
  // so far is a lone LF, otherwise (also before any) CR LF.
  LineEnd InputLineEnd(int n);
  // The line end WriteLine writes after each line of output n (CR LF until
  // set).
  void SetLineEnd(int n, LineEnd end);

  // Called after every block read from or written to any file of the
  // table: a window front end keeps its windows painted there while a
  // command works on large files. Nothing is called until set.
  void SetBetweenBlocks(std::function<void()> between_blocks);

  void WriteLine(int n, std::string_view text);  // text, then its line end
  void WriteText(int n, std::string_view text);  // text alone

  void CloseFile(int n);
  void CloseAll();
  // Closes every file, reporting nothing; replacements are discarded.
  void AbandonAll() noexcept;

  bool IsOpen(int n) const;
  int OpenCount() const;

  // Makes `name` stand for an open descriptor, for nimbrel-cli's standard
  // input and output: OpenInput of exactly `name` then reads `fd` from
  // where it stands, as a stream, and OpenOutput or OpenReplacement of it
  // write straight to `fd`, with no file made or replaced. Each open works
  // on a duplicate of `fd`; the table never closes `fd` itself.
  void BindStream(const std::string& name, int fd);

  class Slot;  // one open file; defined in line_files.cc

 private:
  Slot& Get(int n);
  void CheckNumber(int n) const;
  // Opens file n on the descriptor bound to `path`, if any; false when
  // `path` names no stream.
  bool OpenBound(const std::string& path, int n, bool input);

  std::unique_ptr<Slot> slots_[kFileCount];
  std::vector<std::pair<std::string, int>> streams_;
  std::function<void()> between_blocks_;
};

// True when `path` names an existing regular file (a dot-file too: it is
// hidden from listings only).
// The name nimbrel-cli and its file table give standard input.
inline constexpr std::string_view kStandardInput = "-";

bool FileExists(const std::string& path);
// Why the commands found no input file at `file` (a path as the user gave
// it): empty when it is simply missing, so the command's own text stands,
// else what is there instead ("Is a directory", a FIFO, a device) or why it
// cannot be looked at.
std::string NotAFileReason(const std::string& file);
// Deletes that one file.
void DeleteFile(const std::string& path);
// True when both paths name the same existing file (device and inode), also
// when they are spelt differently or one is a link to the other.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace nimbrel
