// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

// Which file an open file is and what it looked like: its volume and its
// number there (device and inode; on Windows the volume's serial number and
// the file id), its size, and its modification and change times in
// nanoseconds. The same identity later means nobody has changed the file.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t id_high = 0;
  std::uint64_t id_low = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  bool SameFile(const FileIdentity& other) const {
    return volume == other.volume && id_high == other.id_high &&
           id_low == other.id_low;
  }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the open file `fd`; false, with errno set, when the
// system cannot say.
bool IdentityOf(int fd, FileIdentity* identity);

// The identity of the file `path` names, a link followed, without opening
// it for reading (so a FIFO is not waited on); false, with errno set, when
// there is none.
bool IdentityAt(const std::string& path, FileIdentity* identity);

}  // namespace nimbrel
