// SPDX-License-Identifier: GPL-3.0-or-later
// What a file stamp is on every system; its making from a stat is the
// POSIX replacement's.
#include "engine/lines/replacement.h"

namespace nimbrel {

namespace {

// As a stat gives it: whole seconds rounded down, so a time before 1970
// has nanoseconds from 0 up as well.
timespec FromNanoseconds(std::int64_t nanoseconds) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  std::int64_t seconds = nanoseconds / kSecond;
  std::int64_t rest = nanoseconds % kSecond;
  if (rest < 0) {
    rest += kSecond;
    --seconds;
  }
  timespec time{};
  time.tv_sec = static_cast<time_t>(seconds);
  time.tv_nsec = static_cast<long>(rest);
  return time;
}

}  // namespace

FileStamp FileStamp::Of(const FileIdentity& identity) {
  FileStamp stamp;
  stamp.device = identity.volume;
  // NTFS's ids fit the low half; ReFS's take both.
  stamp.inode = identity.id_low ^ (identity.id_high * 0x9e3779b97f4a7c15ULL);
  stamp.size = identity.size;
  stamp.modified = FromNanoseconds(identity.modified_ns);
  stamp.changed = FromNanoseconds(identity.changed_ns);
  return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec &&
         changed.tv_nsec == other.changed.tv_nsec;
}

}  // namespace nimbrel
