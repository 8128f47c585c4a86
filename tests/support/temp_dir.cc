// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace nimbrel::testing {

// Gives tests scratch folders, exact byte input and output, and a working directory that is put
// back. Both public constructors end in the one taking a parent, which creates the folder before
// path_ is used by File and Write. The destructors report no removal or restore error.
TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

#ifdef _WIN32
// Windows' C library has no mkdtemp: a fresh name is tried until one is
// free.
TempDir::TempDir(const std::filesystem::path& parent) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = parent / ("nimbrel-test-" + std::to_string(entropy()));
    // False means the name is already taken, so another number is tried; other errors throw.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("no free temporary folder name");
}
#else
TempDir::TempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "nimbrel-test-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the six X's in the buffer, so pattern holds the real
  // name only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore permissions a test may have taken away, so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied,
           ignored);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // is_directory follows links, so without the second test a link's target outside the folder
    // would have its mode changed. The mode is widened before ++it descends into the folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(),
                                   std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return path_.string() + "/" + std::string(name);
}

std::string TempDir::Write(std::string_view name,
                           std::string_view bytes) const {
  std::string full = File(name);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows here too, as writing to a failed stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ScopedWorkingDir::ScopedWorkingDir(const std::filesystem::path& dir)
    : old_(std::filesystem::current_path()) {
  // If this throws, the destructor does not run, and the directory has not changed.
  std::filesystem::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  std::error_code ignored;
  std::filesystem::current_path(old_, ignored);
}

}  // namespace nimbrel::testing
