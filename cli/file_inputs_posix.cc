// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input's spool on Linux: an anonymous file in memory, opened
// again through its descriptor's name in /proc.
#include <sys/mman.h>

#include <string>

#include "cli/file_inputs.h"

namespace nimbrel::cli {

FileHandle SpooledInput::OpenSpool(std::string* path) {
  FileHandle file(::memfd_create("nimbrel-standard-input", MFD_CLOEXEC));
  if (file.is_open()) *path = "/proc/self/fd/" + std::to_string(file.get());
  return file;
}

void SpooledInput::ForgetSpool(const std::string&) {}

}  // namespace nimbrel::cli
