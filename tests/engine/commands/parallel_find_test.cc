// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/parallel_find.h"

#include <filesystem>
#include <iterator>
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

// Many files of every size the handover treats apart (none found, a few
// lines, a chunk's worth, more than waits for its turn) among files that
// fail (missing, a folder), in an order of their own, over one thread,
// a few and more than the files: the output is one search after the
// other's, byte for byte, and each failure is reported at its turn.
TEST(FindAtOnceMany, FileOrderKeptWhateverTheSizesAndFailures) {
  TempDir dir;
  enum Kind { kEmpty, kNone, kFew, kChunk, kOverPending, kMissing, kFolder };
  const Kind table[] = {kFew,  kNone,   kMissing,     kFew,    kChunk,
                        kFew,  kFolder, kOverPending, kEmpty,  kFew,
                        kNone, kFew,    kChunk,       kMissing};
  std::vector<std::string> paths;
  std::vector<std::string> readable;  // the contents of those that are
  std::vector<std::size_t> failing;
  for (std::size_t k = 0; k < 120; ++k) {
    Kind kind = table[(k * 5) % std::size(table)];
    // Two files that wait for their turn are enough.
    if (kind == kOverPending && k > 60 && k < 110) kind = kChunk;
    const std::string name = "f" + std::to_string(k) + ".txt";
    std::string bytes;
    auto fill = [&](std::size_t size) {
      while (bytes.size() < size) {
        bytes += "tagline " + std::to_string(k) + " " +
                 std::to_string(bytes.size()) + std::string(300, '.') +
                 (k % 2 ? "\n" : "\r\n");
        bytes += "other\r\n";
      }
    };
    switch (kind) {
      case kEmpty:
        break;
      case kNone:
        bytes = "nothing here\r\nnor here\r\n";
        break;
      case kFew:
        bytes = "a tagline " + std::to_string(k) + "\nnone\nTAGLINE\n";
        break;
      case kChunk:
        fill(kPendingBytes / 4 + 100);
        break;
      case kOverPending:
        fill(2 * kPendingBytes + 100);
        break;
      case kMissing:
        paths.push_back(dir.File(name));
        failing.push_back(paths.size() - 1);
        continue;
      case kFolder:
        paths.push_back(dir.File(name));
        std::filesystem::create_directory(paths.back());
        failing.push_back(paths.size() - 1);
        continue;
    }
    paths.push_back(dir.Write(name, bytes));
    readable.push_back(bytes);
  }
  const std::string want = OneAfterTheOther(readable, "tagline");
  for (unsigned threads : {1u, 3u, 16u, 400u}) {
    FileTable files;
    std::vector<std::size_t> reported;
    const std::string out = dir.File("out" + std::to_string(threads));
    FindInFilesAtOnce(files, out, "tagline", paths, threads,
                      [&](std::size_t file, std::exception_ptr) {
                        reported.push_back(file);
                        return true;
                      });
    EXPECT_EQ(reported, failing) << threads << " threads";
    EXPECT_TRUE(ReadBytes(out) == want) << threads << " threads";
  }
}

}  // namespace
}  // namespace nimbrel
