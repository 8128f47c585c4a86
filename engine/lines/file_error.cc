// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/lines/file_error.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <utility>

#include "engine/lines/folder_name.h"

namespace nimbrel {

FileError::FileError(int number, std::string path, std::string reason)
    : std::runtime_error(reason + " (error " + std::to_string(number) + ")"),
      number_(number),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

namespace {

// True when the folder part of `path` names an existing folder.
bool FolderExists(const std::string& path) {
  const std::string folder = SplitFolderName(path).folder;
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int ErrorNumberForErrno(int errnum, const std::string& path) {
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
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDeviceUnavailable;
    case EIO:
    case ESTALE:
    case ENOTCONN:
    case ETIMEDOUT:
      return kDiskNotReady;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    default:
      return kDeviceIo;
  }
}

void ThrowFileError(int errnum, const std::string& path) {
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
