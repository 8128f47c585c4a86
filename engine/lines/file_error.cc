// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/lines/file_error.h"

#include <errno.h>
#include <string.h>

#include <utility>

#include "engine/lines/folder_name.h"
#include "engine/system/file_kind.h"

namespace nimbrel {

// Turns an errno value and a path into a numbered error, and that error into the notice shown to
// the user. ThrowFileError takes the number from ErrorNumberForErrno and the words from strerror,
// and FileErrorNotice later copies both out with the path. The base class is initialized first, so
// what() is built from the reason before the reason is moved away.
FileError::FileError(int number, std::string path, std::string reason)
    : std::runtime_error(reason + " (error " + std::to_string(number) + ")"),
      number_(number),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

namespace {

// True when the folder part of `path` names an existing folder.
bool FolderExists(const std::string& path) {
  // Asks about "a" for "a/b.txt" and about "." for a bare "b.txt".
  return KindAt(SplitFolderName(path).folder) == FileKind::kFolder;
}

}  // namespace

int ErrorNumberForErrno(int errnum, const std::string& path) {
  // Comes before the switch, so ENOENT with an empty path gives 52, not 53 or 76.
  if (path.empty()) return kBadFileName;
  switch (errnum) {
    case ENOENT:
      return FolderExists(path) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return kBadFileName;
    case EACCES:
    case EPERM:
      return kPermissionDenied;
    case EISDIR:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return kPathFileAccess;
    case ENOSPC:
// Errors some systems' C libraries do not have (Windows').
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return kDiskFull;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return kDeviceUnavailable;
    case EIO:
#ifdef ESTALE
    case ESTALE:
#endif
    case ENOTCONN:
    case ETIMEDOUT:
      return kDiskNotReady;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    // EIO is listed above, so 57 is left for values no case names.
    default:
      return kDeviceIo;
  }
}

void ThrowFileError(int errnum, const std::string& path) {
  // strerror's text is copied at once, since a later call may overwrite its buffer.
  std::string reason = path.empty() ? PhraseText(PhraseId::kNoFileNameGiven)
                                    : std::string(::strerror(errnum));
  throw FileError(ErrorNumberForErrno(errnum, path), path, std::move(reason));
}

FileError OutOfMemoryError(const std::string& path) {
  return FileError(kOutOfMemory, path, PhraseText(PhraseId::kOutOfMemory));
}

Notice FileErrorNotice(const FileError& error) {
  return {.id = MessageId::kFileError,
          .file = error.path(),
          .reason = error.reason(),
          .number = error.number()};
}

}  // namespace nimbrel
