// SPDX-License-Identifier: GPL-3.0-or-later
// Views of a file that another program shrinks while they are read.
#include "engine/system/file_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "engine/system/file_handle.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using testing::TempDir;

// The pages the file no longer has read as zeros, those it still has as
// they are, and the view tells; a view of a file that keeps its size
// tells nothing.
TEST(FileView, PagesAShrinkingFileLostReadAsZerosAndAreTold) {
  TempDir dir;
  const std::size_t page = FileView::PageSize();
  const std::string bytes(8 * page, 'x');
  const std::string path = dir.Write("in.txt", bytes);
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file.is_open());

  FileView kept;
  ASSERT_TRUE(kept.Map(file.get(), 0, bytes.size()));
  EXPECT_EQ(std::string(kept.data(), kept.size()), bytes);
  EXPECT_FALSE(kept.Shrank());

  FileView view;
  ASSERT_TRUE(
      view.Map(file.get(), static_cast<std::int64_t>(2 * page), 6 * page));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(3 * page + 10)), 0);
  const std::string seen(view.data(), view.size());
  EXPECT_TRUE(view.Shrank());
  EXPECT_EQ(seen.substr(0, page + 10), bytes.substr(0, page + 10));
  EXPECT_EQ(seen.find_first_not_of('\0', page + 10), std::string::npos);
  EXPECT_FALSE(kept.Shrank());  // not read since
}

// A SIGBUS that no view caused ends the process as it would have.
TEST(FileViewDeathTest, OtherBusErrorsStillEndTheProcess) {
  TempDir dir;
  const std::string path = dir.Write("in.txt", std::string(8192, 'x'));
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  FileView view;
  ASSERT_TRUE(view.Map(file.get(), 0, 4096));  // the handler is in place
  EXPECT_DEATH(
      {
        void* plain =
            ::mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (::truncate(path.c_str(), 0) != 0) ::_exit(0);
        const char byte = static_cast<const volatile char*>(plain)[4096];
        ::_exit(byte == 'x' ? 0 : 0);
      },
      "");
}

}  // namespace
}  // namespace nimbrel
