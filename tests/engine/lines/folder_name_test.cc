// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/lines/folder_name.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

TEST(SplitFolderName, CutsAtTheLastSlash) {
  struct Case {
    std::string path, folder, name;
  };
  // The slash at the cut is dropped, except in "/tags.txt", where it is the whole folder. Without
  // a slash the folder is ".", and a slash at the end leaves the name empty, as "a/" shows.
  const std::vector<Case> cases = {
      {"tags.txt", ".", "tags.txt"},
      {"/tags.txt", "/", "tags.txt"},
      {"a/b/tags.txt", "a/b", "tags.txt"},
      {"/a/tags", "/a", "tags"},
      {"a/", "a", ""},
      {"", ".", ""},
  };
  for (const Case& c : cases) {
    const FolderAndName split = SplitFolderName(c.path);
    EXPECT_EQ(split.folder, c.folder) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
  }
}

}  // namespace
}  // namespace nimbrel
