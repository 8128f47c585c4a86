// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/file_identity.h"

#include <sys/stat.h>

namespace nimbrel {

namespace {

// Turns what fstat or stat reports into one FileIdentity, so that an open file and a path can be
// compared field by field. Each time becomes a single count: 2 s and 5 ns give 2000000005.
std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The inode number fits in id_low, so id_high stays 0.
FileIdentity FromStat(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),
          0,
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size),
          Nanoseconds(info.st_mtim),
          Nanoseconds(info.st_ctim)};
}

}  // namespace

bool IdentityOf(int fd, FileIdentity* identity) {
  struct stat info {};
  // On failure `identity` keeps what it held.
  if (::fstat(fd, &info) != 0) return false;
  *identity = FromStat(info);
  return true;
}

bool IdentityAt(const std::string& path, FileIdentity* identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  *identity = FromStat(info);
  return true;
}

}  // namespace nimbrel
