// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/parallel_find.h"

#include <string>
#include <vector>

#include "engine/lines/file_error.h"
#include "engine/text/line_ends.h"
#include "engine/text/text_finder.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// What one search after the other writes: each file's lines that hold the
// text, line by line, with the file's own line end (LF when its first
// line end is a lone LF).
std::string OneAfterTheOther(const std::vector<std::string>& contents,
                             const std::string& text) {
  std::string out;
  for (const std::string& bytes : contents) {
    const std::size_t first = bytes.find_first_of("\r\n");
    const bool lf = first != std::string::npos && bytes[first] == '\n';
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t end = NextLineEnd(bytes, at);
      const std::string line = bytes.substr(at, end - at);
      if (FindText(line, text) != 0) out += line + (lf ? "\n" : "\r\n");
      at = AfterLineEnd(bytes, end);
    }
  }
  return out;
}

class FindAtOnce : public ::testing::Test {
 protected:
  // Files of both line ends, an empty one, one without a last line end,
  // and one whose found lines are many times what waits for its turn.
  FindAtOnce() {
    std::string many;
    while (many.size() < 3 * kPendingBytes) many += "tagline, many\r\nnot\r\n";
    contents_ = {"a tagline\r\nnone\r\nTAGLINE two\r\n",
                 "none\nTagLine in LF\n\nlast tagline", "", many,
                 "\xd0\xa9tagline\xd1\x83\r\nn\r"};
    for (std::size_t k = 0; k < contents_.size(); ++k) {
      paths_.push_back(
          dir_.Write("f" + std::to_string(k) + ".txt", contents_[k]));
    }
  }

  TempDir dir_;
  std::vector<std::string> contents_;
  std::vector<std::string> paths_;
  FileTable files_;
};

TEST_F(FindAtOnce, WritesWhatOneSearchAfterTheOtherWrites) {
  const std::string want = OneAfterTheOther(contents_, "tagline");
  for (unsigned threads : {1u, 2u, 5u, 8u}) {
    const std::string out = dir_.File("out.txt");
    FindInFilesAtOnce(files_, out, "tagline", paths_, threads,
                      [](std::size_t, std::exception_ptr) { return false; });
    EXPECT_EQ(ReadBytes(out), want) << threads << " threads";
  }
}

// A file that cannot be read is reported when its turn comes, after the
// lines of the files before it; the files after it are still searched
// when the report says so, and not written when it says stop.
TEST_F(FindAtOnce, FailuresReportedInTheFilesOrder) {
  std::vector<std::string> paths = paths_;
  paths.insert(paths.begin() + 1, dir_.File("missing.txt"));
  paths.push_back(dir_.File("missing too.txt"));
  for (bool go_on : {true, false}) {
    std::vector<std::size_t> failed;
    const std::string out = dir_.File(go_on ? "all.txt" : "first.txt");
    FindInFilesAtOnce(files_, out, "tagline", paths, 3,
                      [&](std::size_t file, std::exception_ptr error) {
                        failed.push_back(file);
                        try {
                          std::rethrow_exception(error);
                        } catch (const FileError& e) {
                          EXPECT_EQ(e.path(), paths[file]);
                        }
                        if (go_on) return true;
                        files_.CloseAll();  // what was found up to here
                        return false;
                      });
    if (go_on) {
      EXPECT_EQ(failed, (std::vector<std::size_t>{1, paths.size() - 1}));
      EXPECT_EQ(ReadBytes(out), OneAfterTheOther(contents_, "tagline"));
    } else {
      EXPECT_EQ(failed, std::vector<std::size_t>{1});
      EXPECT_EQ(ReadBytes(out), OneAfterTheOther({contents_[0]}, "tagline"));
    }
  }
}

}  // namespace
}  // namespace nimbrel
