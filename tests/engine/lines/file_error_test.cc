// SPDX-License-Identifier: GPL-3.0-or-later
// The error numbers of the file services, and how RunGuarded reports
// whatever escapes a handler's work.
#include "engine/lines/file_error.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/commands/command_env.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using testing::Message;
using testing::TempDir;

TEST(FileError, NumberForEveryErrno) {
  TempDir dir;
  // The file need not exist, but its folder does: that is why ENOENT gives 53 here and not 76.
  const std::string file = dir.File("tags.txt");
  struct Case {
    int errnum;
    int number;
  };
  // Many errnos share one number, so each is listed by itself; a failure prints the errno's name.
  const Case cases[] = {
      {ENOENT, 53},    {ENOTDIR, 76}, {ENAMETOOLONG, 52}, {EINVAL, 52},
      {EILSEQ, 52},    {EACCES, 70},  {EPERM, 70},        {EISDIR, 75},
      {EROFS, 75},     {EBUSY, 75},   {ETXTBSY, 75},      {ENOSPC, 61},
      {EDQUOT, 61},    {EFBIG, 61},   {ENXIO, 68},        {ENODEV, 68},
      {ENOMEDIUM, 68}, {EIO, 71},     {ESTALE, 71},       {ENOTCONN, 71},
      {ETIMEDOUT, 71}, {EMFILE, 67},  {ENFILE, 67},       {EAGAIN, 57},
      {EXDEV, 57},     {ELOOP, 57},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberForErrno(c.errnum, file), c.number)
        << ::strerrorname_np(c.errnum);
  }
}

TEST(FileError, FileNotFoundOrPathNotFoundByTheFolder) {
  TempDir dir;
  // An existing plain file, so that a path below it has a parent that is there but is no folder.
  dir.Write("plain.txt", "");
  struct Case {
    std::string path;
    int errnum;
    int number;
  };
  // With ENOENT the number depends on the parent: 53 if it is a folder, 76 if it is missing or a
  // plain file. An empty path gives 52 whatever the errno, even EACCES, which gives 70 for a named
  // file.
  const Case cases[] = {
      {dir.File("gone.txt"), ENOENT, 53},
      {"gone-here.txt", ENOENT, 53},  // the working directory
      {"/gone-at-the-root", ENOENT, 53},
      {dir.File("missing/gone.txt"), ENOENT, 76},
      {dir.File("plain.txt/gone.txt"), ENOENT, 76},  // a file, no folder
      {"", ENOENT, 52},                              // no name at all
      {"", EACCES, 52},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberForErrno(c.errnum, c.path), c.number) << c.path;
  }
}

TEST(FileError, ThrownWithTheSystemsReason) {
  struct Case {
    int errnum;
    std::string path;
    int number;
    std::string reason;
  };
  // The reason is the system's own text for the errno, except for an empty path, which has a fixed
  // text in place of the one for ENOENT.
  const Case cases[] = {
      {EACCES, "/tags/a.txt", 70, ::strerror(EACCES)},
      {ENOENT, "", 52, "No file name given"},
  };
  for (const Case& c : cases) {
    try {
      ThrowFileError(c.errnum, c.path);
      // Reached only if the call returns; the failure is recorded and the remaining cases still
      // run.
      ADD_FAILURE() << "nothing thrown";
    } catch (const FileError& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.path(), c.path);
      EXPECT_EQ(error.reason(), c.reason);
    }
  }
}

// What a handler's work may let escape, and the one warning box each
// becomes; every file is closed, and the handler is told to stop.
TEST(RunGuarded, ReportsWhatEscapesWithItsErrorNumber) {
  TempDir dir;
  const std::string in = dir.Write("in.txt", "a\r\n");
  struct Case {
    const char* name;
    std::function<void()> work;
    std::vector<Message> boxes;
  };
  // A box starts with the quoted path when the error carries one; with an empty path that line is
  // dropped. std::bad_alloc carries no path, so its box names the file given to RunGuarded. Other
  // exceptions show their what() text, with neither path nor number.
  const std::vector<Case> cases = {
      {"done", [] {}, {}},
      {"file error",
       [] { throw FileError(70, "/tags/a.txt", "Permission denied"); },
       {{"\"/tags/a.txt\"\nPermission denied.  (Error 70)", 48, "File Error"}}},
      {"file error without a path",
       [] { ThrowFileError(ENOENT, ""); },
       {{"No file name given.  (Error 52)", 48, "File Error"}}},
      {"out of memory",
       [] { throw std::bad_alloc(); },
       {{"\"" + in + "\"\nOut of memory.  (Error 7)", 48, "File Error"}}},
      {"changed meanwhile",
       [] { throw FileChangedError("/tags/b.txt"); },
       {{"\"/tags/b.txt\"\nThe file changed while it was being read.  "
         "Nothing was written; please try again.",
         48, "Oh, No!"}}},
      {"anything else",
       [] { throw std::length_error("vector too long"); },
       {{"Something went wrong:\nvector too long", 48, "Error!"}}},
  };
  for (const Case& c : cases) {
    // A new environment for each case, so that the messages and open files of one case cannot
    // count in the next.
    testing::FakeEnv fx;
    const bool went_on = RunGuarded(fx.dialogs, fx.files, in, [&] {
      // Opened before the work runs: when the work throws, the CloseAll below is skipped and the
      // file is still open, so an open count of zero afterwards shows that RunGuarded closed it.
      fx.files.OpenInput(in, 1);
      c.work();
      fx.files.CloseAll();
    });
    // True is expected only from the case without a box; every reported error must return false.
    EXPECT_EQ(went_on, c.boxes.empty()) << c.name;
    EXPECT_EQ(fx.dialogs.messages, c.boxes) << c.name;
    EXPECT_EQ(fx.files.OpenCount(), 0) << c.name;
  }
}

TEST(FileError, OutOfMemoryIsErrorSeven) {
  const FileError error = OutOfMemoryError("/tags/a.txt");
  EXPECT_EQ(error.number(), 7);
  // Checked beside the literal 7, this ties the named constant to the number shown to the user.
  EXPECT_EQ(error.number(), kOutOfMemory);
  EXPECT_EQ(error.path(), "/tags/a.txt");
  // The reason has no full stop: the box text adds it, as in "Out of memory.  (Error 7)" above.
  EXPECT_EQ(error.reason(), "Out of memory");
}

}  // namespace
}  // namespace nimbrel
