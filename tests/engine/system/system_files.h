// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files made and read through the system room alone, for its tests on
// either system.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/system/file_io.h"
#include "engine/system/file_open.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {

// `path` as the UTF-8 the room takes.
inline std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// Makes the file `path` holding `bytes`, synced.
inline void WriteNew(const std::string& path, std::string_view bytes) {
  FileHandle file = OpenPath(path, OpenFor::kCreatingNew);
  ASSERT_TRUE(file.is_open()) << path << ": " << errno;
  ASSERT_TRUE(WriteAll(file.get(), bytes));
  ASSERT_EQ(SyncFile(file.get()), 0);
}

// The first 4 KiB of the file `path`, or why it cannot be opened.
inline std::string ReadAll(const std::string& path) {
  FileHandle file = OpenPath(path, OpenFor::kReading);
  if (!file.is_open()) return "(cannot open: " + std::to_string(errno) + ")";
  std::string bytes(4096, '\0');
  const ssize_t got = ReadFullAt(file.get(), bytes.data(), bytes.size(), 0);
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

// A folder holding a target, "taglines.txt" ("old\r\n"), and its finished
// temporary beside it ("new\r\n").
struct ReplacementFiles {
  ReplacementFiles() {
    WriteNew(target, "old\r\n");
    WriteNew(temporary, "new\r\n");
  }

  TempDir dir;
  std::string target = Utf8Path(dir.path() / "taglines.txt");
  std::string temporary = Utf8Path(dir.path() / ".taglines.txt.new");
};

}  // namespace nimbrel::testing
