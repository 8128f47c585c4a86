// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

// One entry of a folder, as the selection lists need it.
struct FolderEntry {
  std::string name;        // bytes as the file system holds them
  bool is_folder = false;  // a folder, or a link to one
  bool is_file = false;    // a regular file, or a link to one
};

// Reads a folder for the folder and file lists. Tests put in a reader that
// fails the way a missing disk does.
class FolderReader {
 public:
  virtual ~FolderReader() = default;
  // Every entry of `folder` except "." and ".."; throws FileError when the
  // folder cannot be read.
  virtual std::vector<FolderEntry> Read(const std::string& folder) = 0;
};

// Reads folders from the file system.
class SystemFolderReader : public FolderReader {
 public:
  std::vector<FolderEntry> Read(const std::string& folder) override;
};

// True for names the lists leave out: hidden (dot) files and folders.
bool IsHiddenName(const std::string& name);

}  // namespace nimbrel
