// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/lines/line_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/lines/file_error.h"
#include "engine/lines/replacement.h"
#include "engine/system/file_handle.h"
#include "engine/system/file_identity.h"
#include "engine/system/file_io.h"
#include "engine/system/file_kind.h"
#include "engine/system/file_open.h"
#include "engine/system/file_view.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

namespace {

constexpr std::size_t kReadBlock = 1 << 18;
// A line that outgrows a buffer of this size is read into storage of its
// own, made to its measure (see HoldLongLine).
constexpr std::size_t kLongLine = 4 * kReadBlock;
constexpr std::size_t kPage = 4096;
// Half a megabyte: with a view of an input mapped beside it, a find that
// writes most of its lines stays within 8 MiB.
constexpr std::size_t kWriteBlock = 1 << 19;
// A large regular file is read through views of it, a window at a time,
// in place of read(): its bytes are searched where the page cache holds
// them instead of being copied out first. Window k holds step k of the
// file, the size of a large page, so that the system can map it a large
// page at once, and a margin on either side: the margin before holds the
// unread bytes the window before left, the margin after those the next
// window will. So little more than a large page is mapped at a time.
constexpr std::size_t kViewStep = 2 << 20;
constexpr std::size_t kViewMargin = 64 << 10;
// A smaller file is read: mapping and unmapping would cost more than the
// copy.
constexpr std::int64_t kViewAtLeast = 1 << 20;

// The read buffer of the last input closed on this thread, kept for the
// next one opened: a search of many files one after the other reuses its
// pages instead of mapping and faulting in new ones for every file.
class SpareBuffer {
 public:
#ifdef _WIN32
  // Not on Windows: mingw destroys a thread's objects after it has given
  // their storage back (its emulated thread-local storage), so the
  // destructor would free what it reads from freed memory.
  static constexpr bool kKept = false;
#else
  static constexpr bool kKept = true;
#endif
  ~SpareBuffer() { FileView::FreeAligned(buffer_); }
  // A buffer of at least `capacity` bytes, or null.
  char* Take(std::size_t capacity, std::size_t* got) {
    if (buffer_ == nullptr || capacity_ < capacity) return nullptr;
    *got = capacity_;
    return std::exchange(buffer_, nullptr);
  }
  // Keeps a buffer of a block's size; false (the caller frees it) for any
  // other, or when one is kept already.
  bool Keep(char* buffer, std::size_t capacity) {
    if (!kKept || buffer_ != nullptr || capacity > 2 * kReadBlock) {
      return false;
    }
    buffer_ = buffer;
    capacity_ = capacity;
    return true;
  }

 private:
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
};

SpareBuffer& Spare() {
  if constexpr (!SpareBuffer::kKept) {
    static SpareBuffer none;  // never holds a buffer, so threads share it
    return none;
  }
  thread_local SpareBuffer spare;
  return spare;
}

[[noreturn]] void Fail(int number, const std::string& path, PhraseId reason) {
  throw FileError(number, path, PhraseText(reason));
}

// Opens `path` read-only without blocking on a FIFO or a device, and makes
// sure it is a regular file; `size`, when given, receives its size then.
FileHandle OpenRegularForReading(const std::string& path,
                                 std::int64_t* size = nullptr) {
  if (path.empty()) ThrowFileError(ENOENT, path);
  FileHandle file = OpenPath(path, OpenFor::kReadingWithoutWaiting);
  if (!file.is_open()) ThrowFileError(errno, path);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) ThrowFileError(errno, path);
  if (!S_ISREG(info.st_mode)) {
    Fail(kPathFileAccess, path,
         S_ISDIR(info.st_mode) ? PhraseId::kIsAFolder : PhraseId::kNotRegular);
  }
  // O_NONBLOCK stays: it changes nothing for a regular file (open(2)),
  // and two calls fewer count over ten thousand files.
  if (size != nullptr) *size = static_cast<std::int64_t>(info.st_size);
  return file;
}

}  // namespace

// One open file: an input read in large blocks, an output written through a
// large buffer, or a probe that only holds the descriptor.
class FileTable::Slot {
 public:
  enum class Kind { kInput, kOutput, kProbe };

  // `file` is the slot's own; a replacement's slot gets none and writes
  // to the replacement's temporary.
  Slot(Kind kind, FileHandle file, std::string path)
      : kind_(kind), file_(std::move(file)), path_(std::move(path)) {}
  ~Slot() {
    Abandon();
    if (kind_ == Kind::kInput && buffer_ != nullptr &&
        Spare().Keep(buffer_.get(), viewing_ ? buffer_capacity_ : capacity_)) {
      buffer_.release();
    }
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  void SetBetweenBlocks(const std::function<void()>* between_blocks) {
    between_blocks_ = between_blocks;
  }

  void StartInput() {
    std::size_t capacity = 0;
    if (char* spare = Spare().Take(kReadBlock, &capacity)) {
      buffer_.reset(spare);
      base_ = spare;
      capacity_ = capacity;
      return;
    }
    Resize(kReadBlock);
  }

  void StartOutput() { Resize(kWriteBlock); }

  // Lets the input be read through views when it is a large regular file
  // (see ViewNext); not for a stream, whose place others share. A file of
  // `size` bytes when opened that is too small is not looked at again.
  void AllowViews(std::int64_t size) { may_view_ = size >= kViewAtLeast; }

  // Makes this output a replacement: the bytes go to its temporary, which
  // Close makes the target.
  void StartReplacement(std::unique_ptr<Replacement> replacement) {
    StartOutput();
    replacement_ = std::move(replacement);
  }

  std::string_view ReadLine() {
    const std::string_view line = NextLine();
    CheckView();
    return line;
  }

  std::string_view NextLine() {
    if (AtEnd()) Fail(kInputPastEnd, path_, PhraseId::kInputPastEnd);
    std::size_t scan = 0;  // from begin_: the bytes before hold no line end
    for (;;) {
      const std::string_view unread = Unread();
      const std::size_t at = NextLineEnd(unread, scan);
      // A CR as the last byte read may be the first half of CR LF: its line
      // is whole only once the next byte, or the end, has been read.
      const bool whole =
          at < unread.size() && LineEndDecided(unread, at, !eof_);
      if (whole) {
        NoteLineEnd(unread, at);
        begin_ += AfterLineEnd(unread, at);
        return unread.substr(0, at);
      }
      if (eof_) {
        begin_ = end_;
        return unread;
      }
      scan = at;
      Refill();
    }
  }

  LineBlock ReadBlock() {
    const LineBlock block = WholeLines();
    begin_ += block.bytes.size();
    return block;
  }

  // The line as a string: the held long line is handed over as it stands
  // and the table reads on in a buffer of its own; any other is copied.
  std::string TakeLine(std::string_view line) {
    if (!Takeable(line)) return std::string(line);
    std::string taken = std::move(held_);
    // What was read after the line moves on into a new buffer; base_ still
    // points into the taken storage until then. Without memory for it the
    // line stays where it was.
    const std::size_t unread = end_ - begin_;
    const std::size_t start = (unread + kPage - 1) / kPage * kPage - unread;
    try {
      Resize(start + unread + kReadBlock, start);
    } catch (const std::bad_alloc&) {
      held_ = std::move(taken);
      throw;
    }
    taken.resize(line.size());
    return taken;
  }

  // Frees a long `line` kept from before, which a line read next replaces.
  static void ReleaseLong(std::string& line) {
    if (line.capacity() > kReadBlock) std::string().swap(line);
  }

  // `into` = `line`, taken when it can be.
  void KeepLine(std::string& into, std::string_view line) {
    if (Takeable(line)) {
      into = TakeLine(line);
    } else {
      into.assign(line);
    }
  }

  // `into` = the last line of a run just read past.
  void KeepLast(std::string& into, const LineBlock& block) {
    KeepLine(into, block.one_long_line ? block.line() : LastLine(block.bytes));
  }

  bool AtEnd() {
    CheckView();
    if (begin_ < end_) return false;
    if (eof_) return true;
    Refill();
    return begin_ == end_;
  }

  // Reads the rest of the file and counts its lines by their terminators,
  // a block at a time, without handing out each line. `last` gets the last
  // line counted; it is left alone when there is none.
  std::int64_t CountLines(std::string& last, LineIndex* index) {
    if (index != nullptr) {
      index->marks.clear();
      index->identity = Identity();
      if (Offset() != 0) index = nullptr;  // not read from the start
    }
    std::int64_t count = 0;
    while (!AtEnd()) {
      // A line is coming to take the last one's place: a long one is let
      // go first, so that two are never held at once.
      ReleaseLong(last);
      const LineBlock block = WholeLines();
      if (index != nullptr) index->marks.push_back({Offset(), count});
      count += LinesIn(block.bytes);
      begin_ += block.bytes.size();
      KeepLast(last, block);
    }
    // A file that changed while it was counted has no index.
    if (index != nullptr && Identity() != index->identity) index->marks.clear();
    CheckView();
    return count;
  }

  // Reads up to `count` lines, as ReadLine would, and returns how many there
  // were; `last` gets the last of them (unchanged when none). Blocks that
  // end before the last line wanted are passed over whole, their lines
  // counted, never copied.
  std::int64_t SkipLines(std::int64_t count, std::string& last,
                         const LineIndex* index) {
    std::int64_t read = index != nullptr ? JumpTowards(count, *index) : 0;
    while (read < count && !AtEnd()) {
      ReleaseLong(last);
      const LineBlock block = WholeLines();
      const std::int64_t held = LinesIn(block.bytes);
      if (read + held < count) {
        read += held;
        begin_ += block.bytes.size();
        KeepLast(last, block);
        continue;
      }
      for (; read + 1 < count; ++read) NextLine();
      KeepLine(last, NextLine());
      ++read;
    }
    CheckView();
    return read;
  }

  // The file as the system knows it: volume, id, size, and the times of
  // the last change of its bytes and of its inode, in nanoseconds.
  std::array<std::int64_t, 6> Identity() {
    const FileIdentity info = IdentityNow();
    return {static_cast<std::int64_t>(info.volume),
            static_cast<std::int64_t>(info.id_low),
            info.size,
            info.modified_ns,
            info.changed_ns,
            static_cast<std::int64_t>(info.id_high)};
  }

  FileIdentity IdentityNow() {
    FileIdentity info;
    if (!IdentityOf(fd(), &info)) ThrowFileError(errno, path_);
    return info;
  }

  // Before anything is read, and when the file is still as `index` found
  // it: moves to the run of lines that holds line `count` and returns the
  // number of lines before it; otherwise returns 0 and reads nothing.
  std::int64_t JumpTowards(std::int64_t count, const LineIndex& index) {
    if (index.marks.empty() || Offset() != 0 || end_ != 0 ||
        Identity() != index.identity) {
      return 0;
    }
    // The last run that begins before line `count`.
    auto mark = std::partition_point(
        index.marks.begin(), index.marks.end(),
        [&](const LineIndex::Mark& m) { return m.lines_before < count; });
    if (mark == index.marks.begin()) return 0;
    --mark;
    if (mark->offset == 0) return 0;
    if (::lseek(fd(), static_cast<off_t>(mark->offset), SEEK_SET) < 0) {
      ThrowFileError(errno, path_);
    }
    read_total_ = mark->offset;
    return mark->lines_before;
  }

  std::int64_t Size() { return static_cast<std::int64_t>(Stat().st_size); }

  struct stat Stat() {
    struct stat info;
    if (::fstat(fd(), &info) != 0) ThrowFileError(errno, path_);
    return info;
  }

  void Write(std::string_view text) { Append(text); }
  void WriteLine(std::string_view text) {
    Append(text);
    Append(LineEndText(output_end_));
  }

  LineEnd InputLineEnd() const { return first_end_; }
  void SetLineEnd(LineEnd end) { output_end_ = end; }

  // Flushes and closes; a replacement becomes its target.
  void Close() {
    if (kind_ == Kind::kOutput) Flush();
    if (kind_ == Kind::kInput) CheckView();
    if (replacement_) {
      std::unique_ptr<Replacement> replacement = std::move(replacement_);
      replacement->Commit();
      return;
    }
    if (const int error = file_.Close()) ThrowFileError(error, path_);
  }

  // Closes without reporting anything; a replacement is thrown away.
  void Abandon() noexcept {
    replacement_.reset();
    file_.Reset();
  }

 private:
  // Moves the unread bytes to the front and reads the next block. The
  // buffer holds the unread bytes (at most about one line) and one block
  // read after them, never more: a long line doubles the buffer's room,
  // but the room beyond a block is never read into, so its pages are never
  // touched. A line longer still is held in storage of its own
  // (HoldLongLine). Once the long line is read the buffer shrinks back.
  // The unread bytes end where a page begins, so that the kernel copies
  // into whole pages (a read to an address within a page is slower).
  void Refill() {
    if (may_view_ && ViewNext()) {
      BetweenBlocks();
      return;
    }
    const std::size_t unread = end_ - begin_;
    const std::size_t start = (unread + kPage - 1) / kPage * kPage - unread;
    const std::size_t wanted = start + unread + kReadBlock;
    if (Holding() && begin_ == 0) {
      // The held line is still being read.
      if (end_ == capacity_) GrowHeld();
    } else if (capacity_ < wanted) {
      if (wanted <= kLongLine) {
        Resize(std::max(wanted, capacity_ * 2), start);
      } else {
        HoldLongLine();
      }
    } else if (Holding() ||
               (capacity_ > 2 * wanted && capacity_ > 2 * kReadBlock)) {
      Resize(wanted, start);
    } else if (begin_ != start) {
      std::memmove(base_ + start, base_ + begin_, unread);
      begin_ = start;
      end_ = start + unread;
    }
    // A read that ends where the first block of the buffer ends copies at
    // about twice the speed of one that runs on past it.
    const std::size_t asked = end_ < kReadBlock
                                  ? kReadBlock - end_
                                  : std::min(capacity_ - end_, kReadBlock);
    const ssize_t got = ReadSome(fd(), base_ + end_, asked);
    if (got < 0) ThrowFileError(errno, path_);
    if (got == 0) eof_ = true;
    short_read_ = static_cast<std::size_t>(got) < asked;
    end_ += static_cast<std::size_t>(got);
    read_total_ += got;
    BetweenBlocks();
  }

  bool Holding() const { return !held_.empty() && base_ == held_.data(); }

  // Moves the view on to the unread bytes and the window of the file after
  // them (mapped from the step where they begin, so nothing is copied):
  // true when it did; false when the reading goes on by read() from the
  // first unread byte, as it does past the size the file had when its
  // first view was made, for a long line, and where the system maps
  // nothing.
  bool ViewNext() {
    if (!viewing_ && !StartViewing()) return false;
    CheckView();
    if (base_ == view_.data() && end_ < capacity_) {
      // The view holds more: handed on a read block at a time, as read()
      // would give them.
      Advance(std::min(capacity_ - end_, kReadBlock));
      return true;
    }
    const std::size_t unread = end_ - begin_;
    if (read_total_ >= view_end_) {
      may_view_ = false;
      StopViewing();
      return false;
    }
    if (unread > kViewMargin) {  // a long line: read, then viewed again
      StopViewing();
      return false;
    }
    const std::int64_t from = Offset();
    const auto step = static_cast<std::int64_t>(kViewStep);
    const auto margin = static_cast<std::int64_t>(kViewMargin);
    const std::int64_t k = (from + margin) / step;
    const std::int64_t start = std::max<std::int64_t>(0, k * step - margin);
    const auto size = static_cast<std::size_t>(
        std::min((k + 1) * step + margin, view_end_) - start);
    FileView next;
    if (!next.Map(fd(), start, size)) {
      may_view_ = false;
      StopViewing();
      return false;
    }
    view_ = std::move(next);
    base_ = const_cast<char*>(view_.data());
    capacity_ = size;
    begin_ = static_cast<std::size_t>(from - start);
    end_ = begin_ + unread;
    Advance(std::min(capacity_ - end_, kReadBlock));
    return true;
  }

  // `more` bytes of the view after those handed on so far are handed on.
  void Advance(std::size_t more) {
    end_ += more;
    read_total_ += static_cast<std::int64_t>(more);
    // At the end of the view's last window the next refill reads on, to
    // find the end.
    short_read_ = read_total_ >= view_end_;
  }

  // Begins reading through views: only a regular file of some size, from
  // where its reading stands, with no more read ahead than a window's
  // margin holds; again after a long line, up to where the first view
  // began to end.
  bool StartViewing() {
    if (end_ - begin_ > kViewMargin || Holding() || replacement_) return false;
    if (view_end_ == 0) {
      struct stat info;
      if (::fstat(fd(), &info) != 0 || !S_ISREG(info.st_mode) ||
          info.st_size - read_total_ < kViewAtLeast) {
        may_view_ = false;
        return false;
      }
      view_end_ = info.st_size;
    }
    buffer_capacity_ = capacity_;
    viewing_ = true;
    return true;
  }

  // Goes on by read() from the first unread byte: the unread bytes move
  // into the buffer, and the file's place to where the view ended.
  void StopViewing() {
    if (!viewing_) return;
    CheckView();
    viewing_ = false;
    const std::size_t unread = end_ - begin_;
    const std::size_t start = (unread + kPage - 1) / kPage * kPage - unread;
    const std::size_t wanted = start + unread + kReadBlock;
    if (buffer_ != nullptr && buffer_capacity_ >= wanted) {
      std::memcpy(buffer_.get() + start, base_ + begin_, unread);
      base_ = buffer_.get();
      capacity_ = buffer_capacity_;
      begin_ = start;
      end_ = start + unread;
    } else {
      Resize(wanted, start);
    }
    view_.Unmap();
    if (::lseek(fd(), static_cast<off_t>(read_total_), SEEK_SET) < 0) {
      ThrowFileError(errno, path_);
    }
  }

  // A file that shrank under its view gave zeros for the bytes it lost:
  // what was read from it is not the file's, and the reading fails.
  void CheckView() const {
    if (viewing_ && view_.Shrank()) throw FileChangedError(path_);
  }

  // True when `line` is the long line held, read past: TakeLine may hand
  // it over.
  bool Takeable(std::string_view line) const {
    return Holding() && line.data() == base_ && line.size() > kReadBlock &&
           begin_ >= line.size();
  }

  // Moves the unread bytes, the start of a line longer than any buffer,
  // into storage of their own: a string that grows a block at a time as
  // the line is read, which a reader that keeps the line can then take as
  // it stands (TakeLine). Of a regular file the rest of the line is
  // measured first, by reading ahead without keeping what is read (the
  // second reading comes from the page cache), and that room is reserved
  // at once: the storage then neither doubles nor is copied as it fills,
  // so the line is held once. Of a pipe, it doubles.
  void HoldLongLine() {
    const std::size_t unread = end_ - begin_;
    std::string held;
    held.reserve(unread + Ahead(unread) + kReadBlock);
    held.append(base_ + begin_, unread);
    held.resize(unread + kReadBlock);
    held_ = std::move(held);
    buffer_.reset();
    base_ = held_.data();
    capacity_ = held_.size();
    begin_ = 0;
    end_ = unread;
  }

  // A block more room for the held line: within the room reserved, unless
  // the line has outgrown it (another program writing to it meanwhile).
  void GrowHeld() {
    held_.resize(end_ + kReadBlock);
    base_ = held_.data();
    capacity_ = held_.size();
  }

  // The room to reserve for the rest of a long line, of which `unread`
  // bytes are read: the bytes up to and with its line end in a regular
  // file, as it stands now; as much again in what cannot be read ahead.
  std::size_t Ahead(std::size_t unread) {
    struct stat info;
    std::int64_t ahead = 0;
    const off_t at = ::lseek(fd(), 0, SEEK_CUR);
    if (at < 0 || ::fstat(fd(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !MeasureLine(at, info.st_size, &ahead)) {
      return unread;
    }
    return static_cast<std::size_t>(ahead);
  }

  // How many bytes from `at` on, to the file's `size` then, run up to and
  // with the next CR or LF; false when they cannot be read ahead. The file
  // may change meanwhile: the measure is only the room to reserve, which a
  // line may outgrow.
  bool MeasureLine(off_t at, off_t size, std::int64_t* ahead) {
    std::unique_ptr<char[]> block(new char[kReadBlock]);
    off_t place = at;
    while (place < size) {
      const auto asked = static_cast<std::size_t>(
          std::min<off_t>(size - place, static_cast<off_t>(kReadBlock)));
      const ssize_t got = ReadSomeAt(fd(), block.get(), asked, place);
      if (got < 0) return false;
      if (got == 0) break;
      const std::string_view bytes(block.get(), static_cast<std::size_t>(got));
      const std::size_t end = NextLineEnd(bytes, 0);
      BetweenBlocks();
      if (end < bytes.size()) {
        *ahead = place - at + static_cast<std::int64_t>(end) + 1;
        return true;
      }
      place += got;
    }
    *ahead = place - at;
    return true;
  }

  std::string_view Unread() const {
    return std::string_view(base_ + begin_, end_ - begin_);
  }

  // Keeps the kind of the file's first line end, which its outputs take.
  void NoteLineEnd(std::string_view bytes, std::size_t at) {
    if (first_end_known_) return;
    first_end_ = OutputLineEnd(bytes, at);
    first_end_known_ = true;
  }

  // A buffer of `capacity` bytes or a little more that begins where a page
  // begins, with the unread bytes moved to `start`.
  void Resize(std::size_t capacity, std::size_t start = 0) {
    capacity = (capacity + kPage - 1) / kPage * kPage;
    void* resized = FileView::AllocateAligned(kPage, capacity);
    if (resized == nullptr) throw std::bad_alloc();
    const std::size_t unread = end_ - begin_;
    if (unread > 0) {
      std::memcpy(static_cast<char*>(resized) + start, base_ + begin_, unread);
    }
    buffer_.reset(static_cast<char*>(resized));
    base_ = buffer_.get();
    held_ = std::string();
    capacity_ = capacity;
    begin_ = start;
    end_ = start + unread;
  }

  // Where the first unread byte stands in the file.
  std::int64_t Offset() const {
    return read_total_ - static_cast<std::int64_t>(end_ - begin_);
  }

  // The unread whole lines (see FileTable::ReadBlock), reading more bytes
  // until at least one line is whole; not consumed.
  LineBlock WholeLines() {
    if (AtEnd()) Fail(kInputPastEnd, path_, PhraseId::kInputPastEnd);
    // A short read has most likely reached the end: one more read finds
    // out, so the last lines come in this block and not in one of their own.
    if (short_read_ && !eof_) Refill();
    // The bytes before `scanned` (from begin_) are known to hold no line
    // end, so a long line is searched once, not once for every read.
    std::size_t scanned = 0;
    for (;;) {
      const std::string_view unread = Unread();
      const std::size_t cut =
          eof_ ? unread.size()
               : WholeLinesEnd(unread.substr(scanned), true) + scanned;
      if (cut > scanned || (eof_ && cut > 0)) {
        LineBlock block{unread.substr(0, cut)};
        const std::string_view lines = block.bytes;
        // A held long line comes in a block of its own, which the reader
        // may take whole.
        if (Holding() && begin_ == 0) {
          const std::size_t first = NextLineEnd(lines, scanned);
          if (first > kReadBlock) {
            block = {lines.substr(0, AfterLineEnd(lines, first)), true};
          }
        }
        if (!first_end_known_) {
          const std::size_t at = NextLineEnd(lines, scanned);
          if (at < lines.size()) NoteLineEnd(lines, at);
        }
        return block;
      }
      // Nothing whole yet; only a CR at the very end may still end a line.
      scanned = unread.size() - UndecidedTail(unread);
      Refill();
    }
  }

  void Append(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > capacity_ - end_) {
      Flush();
      if (text.size() >= capacity_) {
        WriteThrough(text.data(), text.size());
        return;
      }
    }
    std::memcpy(base_ + end_, text.data(), text.size());
    end_ += text.size();
  }

  void Flush() {
    WriteThrough(base_, end_);
    end_ = 0;
  }

  void WriteThrough(const char* data, std::size_t size) {
    [[maybe_unused]] const std::int64_t start = written_;
    const bool written =
        WriteAll(fd(), std::string_view(data, size), [this](std::size_t put) {
          written_ += static_cast<std::int64_t>(put);
          BetweenBlocks();
        });
    if (!written) ThrowFileError(errno, path_);
#if defined(__linux__)
    // A replacement is synced before it takes its target's place: the disk
    // starts on what is written now, while the rest is being made, so the
    // sync at the end waits for little more than the last of it. (Only a
    // start: the sync reports any failure.)
    if (replacement_ && written_ > start) {
      ::sync_file_range(fd(), start, written_ - start, SYNC_FILE_RANGE_WRITE);
    }
#endif
  }

  void BetweenBlocks() const {
    if (between_blocks_ != nullptr && *between_blocks_) (*between_blocks_)();
  }

  // The descriptor read or written: the slot's own, or the temporary of
  // its replacement.
  int fd() const { return replacement_ ? replacement_->fd() : file_.get(); }

  Kind kind_;
  FileHandle file_;
  std::string path_;
  const std::function<void()>* between_blocks_ = nullptr;  // the table's
  struct Free {
    void operator()(char* p) const { FileView::FreeAligned(p); }
  };
  std::unique_ptr<char, Free> buffer_;
  // A long line's storage, in place of buffer_ (see HoldLongLine).
  std::string held_;
  char* base_ = nullptr;  // the bytes: buffer_'s or held_'s
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // input: first unread byte
  std::size_t end_ = 0;    // input: end of the bytes read; output: fill
  bool eof_ = false;
  bool short_read_ = false;  // the last read gave less than it asked for
  // Reading through views (ViewNext): base_ is then view_'s, and buffer_
  // waits with its capacity for the reading by read() after them.
  FileView view_;
  bool may_view_ = false;
  bool viewing_ = false;
  std::int64_t view_end_ = 0;  // the file's size when its first view was made
  std::size_t buffer_capacity_ = 0;
  std::int64_t read_total_ = 0;  // input: where the next read starts
  LineEnd first_end_ = kSystemLineEnd;
  bool first_end_known_ = false;
  LineEnd output_end_ = LineEnd::kCrLf;  // output: what ends each line
  std::unique_ptr<Replacement> replacement_;
  std::int64_t written_ = 0;  // output: the bytes written so far
};

FileTable::FileTable() = default;
FileTable::~FileTable() { AbandonAll(); }

void FileTable::CheckNumber(int n) const {
  if (n < 1 || n > kFileCount) {
    Fail(kBadFileName, "", PhraseId::kBadFileNumber);
  }
}

FileTable::Slot& FileTable::Get(int n) {
  CheckNumber(n);
  if (!slots_[n - 1]) Fail(kBadFileName, "", PhraseId::kFileNumberNotOpen);
  slots_[n - 1]->SetBetweenBlocks(&between_blocks_);
  return *slots_[n - 1];
}

void FileTable::SetBetweenBlocks(std::function<void()> between_blocks) {
  between_blocks_ = std::move(between_blocks);
}

namespace {

void CheckFree(const std::unique_ptr<FileTable::Slot>& slot,
               const std::string& path) {
  if (slot) Fail(kFileAlreadyOpen, path, PhraseId::kFileAlreadyOpen);
}

}  // namespace

void FileTable::BindStream(const std::string& name, int fd) {
  streams_.emplace_back(name, fd);
}

bool FileTable::OpenBound(const std::string& path, int n, bool input) {
  for (const auto& [name, fd] : streams_) {
    if (name != path) continue;
    FileHandle copy = FileHandle::Duplicate(fd);
    if (!copy.is_open()) ThrowFileError(errno, path);
    auto slot =
        std::make_unique<Slot>(input ? Slot::Kind::kInput : Slot::Kind::kOutput,
                               std::move(copy), path);
    if (input) {
      slot->StartInput();
    } else {
      slot->StartOutput();
    }
    slots_[n - 1] = std::move(slot);
    return true;
  }
  return false;
}

void FileTable::OpenInput(const std::string& path, int n) {
  CheckNumber(n);
  CheckFree(slots_[n - 1], path);
  if (OpenBound(path, n, true)) return;
  std::int64_t size = 0;
  auto slot = std::make_unique<Slot>(Slot::Kind::kInput,
                                     OpenRegularForReading(path, &size), path);
  slot->StartInput();
  slot->AllowViews(size);
  slots_[n - 1] = std::move(slot);
}

void FileTable::OpenOutput(const std::string& path, int n) {
  CheckNumber(n);
  CheckFree(slots_[n - 1], path);
  if (OpenBound(path, n, false)) return;
  if (path.empty()) ThrowFileError(ENOENT, path);
  FileHandle file = OpenPath(path, OpenFor::kWritingEmptied);
  if (!file.is_open()) ThrowFileError(errno, path);
  const int fd = file.get();
  auto slot =
      std::make_unique<Slot>(Slot::Kind::kOutput, std::move(file), path);
  struct stat info;
  if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    Fail(kPathFileAccess, path, PhraseId::kNotRegular);
  }
  slot->StartOutput();
  slots_[n - 1] = std::move(slot);
}

void FileTable::OpenReplacement(const std::string& path, int n,
                                const FileStamp* unchanged) {
  CheckNumber(n);
  CheckFree(slots_[n - 1], path);
  if (OpenBound(path, n, false)) return;
  auto replacement = std::make_unique<Replacement>(path);
  if (unchanged != nullptr) replacement->RequireUnchanged(*unchanged);
  auto slot = std::make_unique<Slot>(Slot::Kind::kOutput, FileHandle(), path);
  slot->StartReplacement(std::move(replacement));
  slots_[n - 1] = std::move(slot);
}

void FileTable::OpenProbe(const std::string& path, int n) {
  CheckNumber(n);
  CheckFree(slots_[n - 1], path);
  slots_[n - 1] = std::make_unique<Slot>(Slot::Kind::kProbe,
                                         OpenRegularForReading(path), path);
}

std::string_view FileTable::ReadLine(int n) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kInput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForReading);
  }
  return slot.ReadLine();
}

bool FileTable::AtEnd(int n) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kInput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForReading);
  }
  return slot.AtEnd();
}

std::int64_t FileTable::CountLines(int n, std::string& last, LineIndex* index) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kInput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForReading);
  }
  return slot.CountLines(last, index);
}

LineBlock FileTable::ReadBlock(int n) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kInput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForReading);
  }
  return slot.ReadBlock();
}

std::string FileTable::TakeLine(int n, std::string_view line) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kInput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForReading);
  }
  return slot.TakeLine(line);
}

std::int64_t FileTable::SkipLines(int n, std::int64_t count, std::string& last,
                                  const LineIndex* index) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kInput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForReading);
  }
  return slot.SkipLines(count, last, index);
}

std::int64_t FileTable::FileSize(int n) { return Get(n).Size(); }

FileStamp FileTable::Stamp(int n) {
  return FileStamp::Of(Get(n).IdentityNow());
}

void FileTable::WriteLine(int n, std::string_view text) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kOutput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForWriting);
  }
  slot.WriteLine(text);
}

LineEnd FileTable::InputLineEnd(int n) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kInput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForReading);
  }
  return slot.InputLineEnd();
}

void FileTable::SetLineEnd(int n, LineEnd end) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kOutput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForWriting);
  }
  slot.SetLineEnd(end);
}

void FileTable::WriteText(int n, std::string_view text) {
  Slot& slot = Get(n);
  if (slot.kind() != Slot::Kind::kOutput) {
    Fail(kBadFileName, slot.path(), PhraseId::kNotOpenForWriting);
  }
  slot.Write(text);
}

void FileTable::CloseFile(int n) {
  CheckNumber(n);
  std::unique_ptr<Slot> slot = std::move(slots_[n - 1]);
  if (slot) slot->Close();
}

void FileTable::CloseAll() {
  // Close every file even when one fails, then report the first failure.
  std::exception_ptr first;
  for (int n = 1; n <= kFileCount; ++n) {
    try {
      CloseFile(n);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void FileTable::AbandonAll() noexcept {
  for (auto& slot : slots_) slot.reset();
}

bool FileTable::IsOpen(int n) const {
  return n >= 1 && n <= kFileCount && slots_[n - 1] != nullptr;
}

int FileTable::OpenCount() const {
  return static_cast<int>(
      std::count_if(std::begin(slots_), std::end(slots_),
                    [](const auto& slot) { return slot != nullptr; }));
}

bool FileExists(const std::string& path) {
  return KindAt(path) == FileKind::kRegular;
}

std::string NotAFileReason(const std::string& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) {
    return errno == ENOENT ? std::string() : std::string(::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return ::strerror(EISDIR);
  if (S_ISFIFO(info.st_mode)) return PhraseText(PhraseId::kIsAFifo);
#ifdef S_ISSOCK  // Windows names no sockets in folders
  if (S_ISSOCK(info.st_mode)) return PhraseText(PhraseId::kIsASocket);
#endif
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    return PhraseText(PhraseId::kIsADevice);
  }
  return {};
}

void DeleteFile(const std::string& path) {
  if (path.empty()) ThrowFileError(ENOENT, path);
  if (const int failed = RemoveFile(path); failed != 0) {
    ThrowFileError(failed, path);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity first;
  FileIdentity second;
  return IdentityAt(a, &first) && IdentityAt(b, &second) &&
         first.SameFile(second);
}

}  // namespace nimbrel
