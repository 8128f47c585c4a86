// SPDX-License-Identifier: GPL-3.0-or-later
// The names the folder and file lists pass through std::filesystem on
// Windows: UTF-8 in the program, the very name on the disk, and back.
#include <windows.h>
// windows.h first: gtest's Windows parts need its types.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "ui/native_path.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

// German and Russian letters, and one beyond the Basic Multilingual Plane.
const std::string kName =
    "Spr\xC3\xBC"
    "che \xD0\xA6\xD0\xB8\xD1\x82\xD0\xB0\xD1\x82\xD1\x8B \xF0\x9F\x98\x80";
const std::wstring kWideName =
    L"Spr\u00FCche \u0426\u0438\u0442\u0430\u0442\u044B \U0001F600";

// The names in `folder` (UTF-8), read as the folder reader reads them.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(NativePath(folder))) {
    names.push_back(PathName(entry.path().filename()));
  }
  return names;
}

TEST(NativePathTest, NamesTheFolderOnTheDiskByItsLetters) {
  testing::TempDir dir;
  fs::create_directory(NativePath(PathName(dir.path()) + "\\" + kName));
  EXPECT_TRUE(fs::is_directory(dir.path() / kWideName))
      << "the folder on the disk is not named " << kName;
}

TEST(NativePathTest, ListedNamesAreUtf8) {
  testing::TempDir dir;
  ASSERT_TRUE(::CreateDirectoryW((dir.path() / kWideName).c_str(), nullptr));
  EXPECT_EQ(NamesIn(PathName(dir.path())), std::vector<std::string>{kName});
  EXPECT_TRUE(
      fs::is_directory(NativePath(PathName(dir.path()) + "\\" + kName)));
}

// Windows allows a name that is no UTF-16 (a lone surrogate): it is listed
// and found again rather than ending the listing with an exception.
TEST(NativePathTest, NameWithALoneSurrogateRoundTrips) {
  testing::TempDir dir;
  const fs::path odd = dir.path() / std::wstring(L"a\xD800z");
  if (!::CreateDirectoryW(odd.c_str(), nullptr)) {
    GTEST_SKIP() << "this file system takes no such name";
  }
  const std::vector<std::string> names = NamesIn(PathName(dir.path()));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "a\xED\xA0\x80z");  // WTF-8
  EXPECT_TRUE(
      fs::is_directory(NativePath(PathName(dir.path()) + "\\" + names[0])));
}

}  // namespace
}  // namespace nimbrel
