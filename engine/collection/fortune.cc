// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/fortune.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/system/file_handle.h"
#include "engine/system/file_identity.h"
#include "engine/system/file_io.h"
#include "engine/system/file_kind.h"
#include "engine/system/file_open.h"
#include "engine/text/line_ends.h"

namespace nimbrel {

bool IsEntrySeparator(std::string_view line) { return line == "%"; }

void Rot13(char* text, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    const char c = text[k];
    if (c >= 'a' && c <= 'z') {
      text[k] = static_cast<char>('a' + (c - 'a' + 13) % 26);
    } else if (c >= 'A' && c <= 'Z') {
      text[k] = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
  }
}

namespace {

bool IsRegularFile(const std::string& path) {
  return KindAt(path) == FileKind::kRegular;
}

}  // namespace

bool IsFolder(const std::string& path) {
  return KindAt(path) == FileKind::kFolder;
}

std::vector<std::string> FortuneFiles(const std::string& folder) {
  std::vector<std::string> all;
  if (!ListFolder(folder, &all)) ThrowFileError(errno, folder);
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  std::vector<std::string> names;
  for (std::string& name : all) {
    if (name.starts_with('.') || name.ends_with(".dat")) continue;
    const std::string path = prefix + name;
    if (IsRegularFile(path) && IsRegularFile(path + ".dat")) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

namespace {

// strfile's header: version, entries, longest, shortest, flags, then the
// delimiter and three bytes of padding.
constexpr std::size_t kHeaderBytes = 24;
constexpr std::uint32_t kRotated = 0x4;  // entries stored ROT13
constexpr std::uint32_t kOrdered = 0x2;  // places sorted, not in file order
constexpr std::uint32_t kRandom = 0x1;   // places shuffled

std::uint32_t BigEndian(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

struct Header {
  std::uint32_t version;
  std::uint32_t count;
  std::uint32_t flags;
  unsigned char delimiter;
};

bool ReadHeader(int fd, Header& header) {
  unsigned char bytes[kHeaderBytes];
  if (ReadSomeAt(fd, bytes, sizeof bytes, 0) !=
      static_cast<ssize_t>(sizeof bytes)) {
    return false;
  }
  header = {BigEndian(bytes), BigEndian(bytes + 4), BigEndian(bytes + 16),
            bytes[20]};
  return header.version >= 1 && header.version <= 2;
}

}  // namespace

bool HoldsIndexHeader(const std::string& path) {
  if (!IsRegularFile(path)) return false;
  const FileHandle file = OpenPath(path, OpenFor::kReading);
  Header header;
  return file.is_open() && ReadHeader(file.get(), header);
}

bool IsFortuneIndex(const std::string& path) {
  return path.ends_with(".dat") &&
         IsRegularFile(path.substr(0, path.size() - 4)) &&
         HoldsIndexHeader(path);
}

bool IsRotatedDatabase(const std::string& database) {
  const std::string index = database + ".dat";
  if (!IsRegularFile(index)) return false;
  const FileHandle file = OpenPath(index, OpenFor::kReadingWithoutWaiting);
  Header header;
  return file.is_open() && ReadHeader(file.get(), header) &&
         (header.flags & kRotated) != 0;
}

namespace {

// Opens `path` for reading without waiting, so a FIFO or a device put in
// a file's place cannot hold the draw; the callers then read only a
// regular file.
FileHandle OpenWithoutWaiting(const std::string& path) {
  return OpenPath(path, OpenFor::kReadingWithoutWaiting);
}

// Reads up to `size` bytes at `at` into `into`; how many there were.
std::size_t ReadInto(int fd, std::uint64_t at, void* into, std::size_t size,
                     const std::string& path) {
  const ssize_t got = ReadFullAt(fd, into, size, static_cast<off_t>(at));
  if (got < 0) ThrowFileError(errno, path);
  return static_cast<std::size_t>(got);
}

std::string ReadAt(int fd, std::uint64_t at, std::size_t size,
                   const std::string& path) {
  std::string bytes(size, '\0');
  bytes.resize(ReadInto(fd, at, bytes.data(), size, path));
  return bytes;
}

// Whether `places` (ascending) are where the entries of `database` begin,
// as strfile places them, and then its end: after every line holding only
// "%" (and at the start) an entry begins, and each that holds a byte has
// its place. Read by the line rule, so "%" CR LF and "%" CR end an entry
// as "%" LF does. `size` gets the database's size.
bool PlacesMatch(const std::string& database,
                 const std::vector<std::uint32_t>& places,
                 std::uint64_t& size) {
  FileTable files;
  files.OpenInput(database, 1);
  std::size_t next = 0;  // the place the next entry must have
  std::uint64_t at = 0;  // where the next line begins
  std::uint64_t entry = 0;
  auto entry_ends = [&](std::uint64_t end) {
    if (end == entry) return true;  // strfile leaves empty ones out
    return next < places.size() && places[next++] == entry;
  };
  while (!files.AtEnd(1)) {
    const LineBlock block = files.ReadBlock(1);
    if (block.one_long_line) {
      at += block.bytes.size();
      continue;
    }
    // A block is whole lines, and "%" is rare in text: only the places of
    // "%" are looked at, a line of it alone when line ends stand around.
    const std::string_view lines = block.bytes;
    for (std::size_t from = 0; from < lines.size();) {
      const void* found =
          std::memchr(lines.data() + from, '%', lines.size() - from);
      if (found == nullptr) break;
      const std::size_t mark = static_cast<std::size_t>(
          static_cast<const char*>(found) - lines.data());
      from = mark + 1;
      if ((mark > 0 && !IsLineEndByte(lines[mark - 1])) ||
          (mark + 1 < lines.size() && !IsLineEndByte(lines[mark + 1]))) {
        continue;
      }
      if (!entry_ends(at + mark)) return false;
      from = AfterLineEnd(lines, mark + 1);
      entry = at + from;
    }
    at += lines.size();
  }
  size = at;
  return entry_ends(at) && next + 1 == places.size() && places[next] == at;
}

}  // namespace

bool FortuneIndex::Open(const std::string& database) {
  database_ = database;
  places_.clear();
  rotated_ = false;
  const FileHandle index = OpenWithoutWaiting(database + ".dat");
  FileIdentity index_info;
  Header header;
  if (index.get() < 0 || KindOf(index.get()) != FileKind::kRegular ||
      !IdentityOf(index.get(), &index_info) ||
      !ReadHeader(index.get(), header) || header.delimiter != '%' ||
      (header.flags & (kRandom | kOrdered)) != 0 || header.count == 0 ||
      static_cast<std::uint64_t>(index_info.size) <
          kHeaderBytes + 4 * (std::uint64_t{header.count} + 1)) {
    return false;
  }
  std::vector<std::uint32_t> places;
  try {
    places.resize(std::size_t{header.count} + 1);
    const std::size_t bytes = 4 * places.size();
    if (ReadInto(index.get(), kHeaderBytes, places.data(), bytes,
                 database + ".dat") != bytes) {
      return false;
    }
    for (std::size_t k = 0; k < places.size(); ++k) {
      places[k] = BigEndian(reinterpret_cast<const unsigned char*>(&places[k]));
      if (k > 0 && places[k] <= places[k - 1]) return false;
    }
    if (!PlacesMatch(database, places, size_)) return false;
  } catch (const FileError&) {
    return false;  // read whole, that reading says why it cannot
  } catch (const std::bad_alloc&) {
    return false;
  }
  places_ = std::move(places);
  rotated_ = (header.flags & kRotated) != 0;
  return true;
}

std::string FortuneIndex::Entry(std::size_t k) const {
  const FileHandle database = OpenWithoutWaiting(database_);
  if (database.get() < 0) ThrowFileError(errno, database_);
  const FileKind kind = KindOf(database.get());
  if (kind == FileKind::kMissing) ThrowFileError(errno, database_);
  if (kind != FileKind::kRegular) return {};  // another file took the name
  const std::int64_t from = places_[k];
  const std::int64_t to = places_[k + 1];
  std::string bytes = ReadAt(database.get(), static_cast<std::uint64_t>(from),
                             static_cast<std::size_t>(to - from), database_);
  // The entry's lines up to the separator line that closes it, by the
  // line rule every reader follows; after it only separators (of entries
  // strfile left out as empty) or empty lines. The entry is made in place
  // of the bytes read, each line moved down over the line ends before it
  // (it never grows: one LF for each line end), so it is held once.
  std::size_t made = 0;
  bool closed = false;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = NextLineEnd(bytes, at);
    const std::string_view line = std::string_view(bytes).substr(at, end - at);
    at = AfterLineEnd(bytes, end);
    if (closed) {
      if (!line.empty() && !IsEntrySeparator(line)) return {};
    } else if (IsEntrySeparator(line)) {
      closed = true;
    } else {
      if (lines++ > 0) bytes[made++] = '\n';
      std::memmove(bytes.data() + made, line.data(), line.size());
      made += line.size();
    }
  }
  // The last entry of a database needs no separator after it.
  if (!closed && static_cast<std::uint64_t>(to) != size_) return {};
  bytes.resize(made);
  if (rotated_) Rot13(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace nimbrel
