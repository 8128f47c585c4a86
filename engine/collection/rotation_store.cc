// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/rotation_store.h"

#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/collection/tagline_hash.h"
#include "engine/lines/file_error.h"
#include "engine/lines/folder_name.h"
#include "engine/lines/replacement.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_handle.h"
#include "engine/system/file_identity.h"
#include "engine/system/file_io.h"
#include "engine/system/file_kind.h"
#include "engine/system/file_open.h"
#include "engine/system/user_folders.h"

namespace nimbrel {

namespace {

// The file: magic, version, key check, count, the hashes ascending, and a
// checksum of everything before it; every number 8 bytes, little-endian.
constexpr std::string_view kMagic = "NIMBRELR";
constexpr std::uint64_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 32;
// A state larger than this is damaged: a cycle of four million taglines.
constexpr std::uint64_t kMostHashes = std::uint64_t{1} << 22;
constexpr std::uint64_t kMostBytes = kHeaderBytes + 8 * (kMostHashes + 1);

void Put(std::string& out, std::uint64_t value) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>(value >> (8 * k));
}

std::uint64_t Get(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int k = 7; k >= 0; --k) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  }
  return value;
}

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int k = 15; k >= 0; --k, value >>= 4) hex[k] = kDigits[value & 0xF];
  return hex;
}

// Makes `path` and the folders above it, as mkdir -p; the last one (and
// any it creates) private to the user.
void MakeFolders(const std::string& path) {
  const int made = MakeFolder(path);
  if (made == 0 || made == EEXIST) return;
  if (made != ENOENT) ThrowFileError(made, path);
  const FolderAndName split = SplitFolderName(path);
  // A name alone, or one in the root: there is no folder above to make.
  if (split.name.size() + 1 >= path.size()) ThrowFileError(ENOENT, path);
  MakeFolders(split.folder);
  const int again = MakeFolder(path);
  if (again != 0 && again != EEXIST) ThrowFileError(again, path);
}

// Reads the whole file into `bytes`; false with errno set on failure. Only
// a regular file is read (a FIFO or a device at the name would wait or
// never end), and none larger than a state can be.
bool ReadWhole(const std::string& path, std::string& bytes) {
  FileHandle file = OpenPath(path, OpenFor::kReadingNoLink);
  if (!file.is_open()) return false;
  const FileKind kind = KindOf(file.get());
  FileIdentity info;
  int error = 0;
  if (kind == FileKind::kMissing || !IdentityOf(file.get(), &info)) {
    error = errno;
  } else if (kind != FileKind::kRegular) {
    // ENODATA stands for "not a regular file" (see Load).
    error = kind == FileKind::kFolder ? EISDIR : ENODATA;
  } else if (static_cast<std::uint64_t>(info.size) > kMostBytes) {
    error = EFBIG;
  }
  char block[65536];
  while (error == 0) {
    const ssize_t got = ReadSome(file.get(), block, sizeof block);
    if (got < 0) error = errno;
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
    if (bytes.size() > kMostBytes) error = EFBIG;  // grew meanwhile
  }
  file.Reset();
  errno = error;
  return error == 0;
}

// The hashes of a well-formed state for `key`; false when it is not one.
bool Parse(std::string_view bytes, const RotationKey& key,
           std::vector<std::uint64_t>& drawn) {
  if (bytes.size() < kHeaderBytes + 8 || !bytes.starts_with(kMagic)) {
    return false;
  }
  const std::uint64_t count = Get(bytes, 24);
  if (Get(bytes, 8) != kVersion || Get(bytes, 16) != key.check ||
      count > kMostHashes || bytes.size() != kHeaderBytes + 8 * count + 8) {
    return false;
  }
  const std::size_t sum_at = bytes.size() - 8;
  if (HashBytes(bytes.substr(0, sum_at)) != Get(bytes, sum_at)) return false;
  drawn.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    drawn[k] = Get(bytes, kHeaderBytes + 8 * k);
    if (k > 0 && drawn[k] <= drawn[k - 1]) return false;
  }
  return true;
}

}  // namespace

std::string RotationFolder() {
  const std::string state = UserStateFolder();
  return state.empty() ? state : state + "/nimbrel";
}

RotationKey MakeRotationKey(std::vector<std::string> paths,
                            std::string_view choice) {
  // A set: the order the files are named in makes no difference.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::string described(choice);
  for (const std::string& path : paths) {
    described += '\0';
    described += path;
  }
  return {"rotation-" + Hex(HashBytes(described)), HashBytes(described, 1)};
}

RotationStore::RotationStore(std::string folder) : folder_(std::move(folder)) {
  MakeFolders(folder_);
  // Held, and so locked, for as long as the store lives.
  folder_file_ = OpenPath(folder_, OpenFor::kFolder);
  if (!folder_file_.is_open()) ThrowFileError(errno, folder_);
  WaitForLock(folder_file_.get(), folder_);
}

std::string RotationStore::PathOf(const RotationKey& key) const {
  return folder_ + "/" + key.name;
}

std::vector<std::uint64_t> RotationStore::Load(const RotationKey& key,
                                               std::string* problem) const {
  problem->clear();
  const std::string path = PathOf(key);
  std::string bytes;
  std::vector<std::uint64_t> drawn;
  if (!ReadWhole(path, bytes)) {
    if (errno == ENODATA) {
      *problem = PhraseText(PhraseId::kNotARegularFile);
    } else if (errno != ENOENT) {
      *problem = std::strerror(errno);
    }
    return drawn;
  }
  if (!Parse(bytes, key, drawn)) {
    *problem = PhraseText(PhraseId::kDamagedRotationState);
    drawn.clear();
  }
  return drawn;
}

void RotationStore::Save(const RotationKey& key,
                         std::vector<std::uint64_t> drawn) const {
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  std::string bytes(kMagic);
  Put(bytes, kVersion);
  Put(bytes, key.check);
  Put(bytes, drawn.size());
  for (std::uint64_t hash : drawn) Put(bytes, hash);
  Put(bytes, HashBytes(bytes));

  // Replaced as every file Nimbrel writes is: whole, synced, never
  // another program's file at the name lost. A link (or anything else but
  // a file) at the name, which Load refuses to read, is replaced too, never
  // written through.
  Replacement replacement(PathOf(key), LinkAtPath::kReplace);
  if (!WriteAll(replacement.fd(), bytes)) ThrowFileError(errno, PathOf(key));
  replacement.Commit();
}

}  // namespace nimbrel
