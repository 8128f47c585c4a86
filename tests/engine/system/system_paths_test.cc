// SPDX-License-Identifier: GPL-3.0-or-later
// Opening by path, replacing by a temporary, the identity of an open file,
// the drives and starting a program, on either system's side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/system/drives.h"
#include "engine/system/file_identity.h"
#include "engine/system/file_io.h"
#include "engine/system/file_kind.h"
#include "engine/system/process.h"
#include "engine/system/replace_file.h"
#include "tests/engine/system/system_files.h"

namespace nimbrel {
namespace {

using testing::ReadAll;
using testing::ReplacementFiles;
using testing::TempDir;
using testing::Utf8Path;
using testing::WriteNew;

// These tests build UTF-8 paths inside a temporary folder with Path, make files with WriteNew, and
// check the effect of each call by reading the file back or comparing identities. IdentityOpened
// supplies those identities from a fresh open, so a comparison reflects what the path names at
// that moment. Failures are reported in two ways: some calls return the error number itself,
// others return false, -1 or a closed handle and leave the reason in errno.
std::string Path(const TempDir& dir, const char* name) {
  return Utf8Path(dir.path() / name);
}

// The && keeps IdentityOf from being called on a handle that did not open. A failure is recorded
// without stopping the test, and the caller then gets the identity as it was default-constructed.
FileIdentity IdentityOpened(const std::string& path) {
  FileIdentity identity;
  FileHandle file = OpenPath(path, OpenFor::kReading);
  EXPECT_TRUE(file.is_open() && IdentityOf(file.get(), &identity)) << path;
  return identity;
}

TEST(OpenPath, CreatesOnlyNewNamesAndReportsWhatIsMissing) {
  TempDir dir;
  const std::string path = Path(dir, "taglines.txt");
  WriteNew(path, "one\n");
  // The name is taken, so creation has to fail and leave the content alone; the read at the end of
  // the test confirms "one\n" is still there.
  EXPECT_FALSE(OpenPath(path, OpenFor::kCreatingNew).is_open());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(OpenPath(Path(dir, "missing"), OpenFor::kReading).is_open());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadAll(path), "one\n");
}

TEST(ReplaceWithTemporary, PutsTheTemporaryInTheTargetsPlace) {
  const ReplacementFiles files;
  // Taken before the replacement, because the temporary's name is gone afterwards. The target must
  // then carry this identity, which shows that the file itself was moved into place and its bytes
  // were not copied into the old target.
  const FileIdentity made = IdentityOpened(files.temporary);
  ASSERT_EQ(ReplaceWithTemporary(files.temporary, files.target), 0);
  EXPECT_EQ(ReadAll(files.target), "new\r\n");
  EXPECT_TRUE(IdentityOpened(files.target).SameFile(made));
  EXPECT_FALSE(std::filesystem::exists(files.dir.path() / ".taglines.txt.new"));

  // A name that is free is taken; the temporary of a missing folder is
  // an error that changes nothing.
  const std::string fresh = Path(files.dir, "fresh.txt");
  // WriteNew creates only new names, so this works because the first replacement left the
  // temporary's name free.
  WriteNew(files.temporary, "fresh\n");
  ASSERT_EQ(ReplaceWithTemporary(files.temporary, fresh), 0);
  EXPECT_EQ(ReadAll(fresh), "fresh\n");
  EXPECT_EQ(ReplaceWithTemporary(Path(files.dir, "gone"), files.target),
            ENOENT);
  EXPECT_EQ(ReadAll(files.target), "new\r\n");
}

TEST(IdentityOf, TellsFilesApartAndSeesAWrite) {
  TempDir dir;
  const std::string first = Path(dir, "first");
  const std::string second = Path(dir, "second");
  WriteNew(first, "a\n");
  WriteNew(second, "a\n");
  const FileIdentity before = IdentityOpened(first);
  // Two opens with no write between them must give equal identities, or an unchanged file would
  // look changed.
  EXPECT_TRUE(IdentityOpened(first) == before);
  // Both files hold the same two bytes, so content and size cannot be what tells them apart.
  EXPECT_FALSE(IdentityOpened(second).SameFile(before));
  EXPECT_EQ(before.size, 2);
  {
    // Writing three bytes at offset 2 appends to "a\n" and makes the size 2 + 3 = 5. The file
    // stays the same one by SameFile, while == must notice the change; the new size ensures a
    // difference even where timestamps are coarse.
    FileHandle file = OpenPath(first, OpenFor::kWriting);
    ASSERT_TRUE(WriteAllAt(file.get(), "bc\n", 3, 2));
  }
  const FileIdentity after = IdentityOpened(first);
  EXPECT_TRUE(after.SameFile(before));
  EXPECT_EQ(after.size, 5);
  EXPECT_FALSE(after == before);
}

TEST(KindAt, TellsFilesFoldersAndMissingNamesApart) {
  TempDir dir;
  const std::string file = Path(dir, "taglines.txt");
  WriteNew(file, "a\n");
  EXPECT_EQ(KindAt(file), FileKind::kRegular);
  EXPECT_EQ(KindAt(Utf8Path(dir.path())), FileKind::kFolder);
  EXPECT_EQ(KindAt(Path(dir, "missing")), FileKind::kMissing);

  // The same file by a roundabout name, without opening it.
  const std::string roundabout =
      Utf8Path(dir.path() / "." / "sub" / ".." / "taglines.txt");
  // The folder has to exist before the lookups below: POSIX resolves "sub/.." step by step and
  // would report a missing name without it.
  std::filesystem::create_directory(dir.path() / "sub");
  FileIdentity at;
  ASSERT_TRUE(IdentityAt(roundabout, &at));
  EXPECT_TRUE(at == IdentityOpened(file));
  EXPECT_FALSE(IdentityAt(Path(dir, "missing"), &at));
  EXPECT_EQ(RealPathOr(roundabout), RealPathOr(file));
  EXPECT_EQ(KindAt(RealPathOr(roundabout)), FileKind::kRegular);
  // With nothing to resolve, the path comes back as it was given.
  EXPECT_EQ(RealPathOr(Path(dir, "missing")), Path(dir, "missing"));
}

TEST(ListFolder, ListsEveryNameButTheFolderAndItsParent) {
  TempDir dir;
  // Covers a name outside ASCII, given as UTF-8 bytes, and one with a leading dot, which must be
  // listed like the others.
  const std::vector<std::string> made = {"a", "b.dat", "\xc3\xa9t\xc3\xa9",
                                         ".hidden"};
  for (const std::string& name : made) {
    WriteNew(Utf8Path(dir.path()) + "/" + name, "");
  }
  std::filesystem::create_directory(dir.path() / "sub");
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder(Utf8Path(dir.path()), &names));
  // A folder is listed in no particular order, so both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = made;
  expected.push_back("sub");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  FileHandle file = OpenPath(Path(dir, "a"), OpenFor::kReadingWithoutWaiting);
  EXPECT_EQ(KindOf(file.get()), FileKind::kRegular);
  names.clear();
  EXPECT_FALSE(ListFolder(Path(dir, "missing"), &names));
  EXPECT_EQ(errno, ENOENT);
}

TEST(MakeFolder, MakesOneFolderThatItsWritersLockInTurn) {
  TempDir dir;
  const std::string folder = Path(dir, "state");
  EXPECT_EQ(MakeFolder(folder), 0);
  // A folder that is already there is reported as EEXIST, so a caller can tell it from one it has
  // just made.
  EXPECT_EQ(MakeFolder(folder), EEXIST);
  // Parents are not created along the way: a missing one gives ENOENT.
  EXPECT_EQ(MakeFolder(Path(dir, "missing") + "/state"), ENOENT);
  EXPECT_EQ(KindAt(folder), FileKind::kFolder);

  // The rotation state's writers take turns by a lock on the folder.
  FileHandle first = OpenPath(folder, OpenFor::kFolder);
  FileHandle second = OpenPath(folder, OpenFor::kFolder);
  ASSERT_TRUE(first.is_open() && second.is_open()) << errno;
  ASSERT_EQ(TryLockExclusive(first.get()), 0) << errno;
  EXPECT_EQ(TryLockExclusive(second.get()), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  first.Reset();
  EXPECT_EQ(TryLockExclusive(second.get()), 0);

  WriteNew(Path(dir, "file"), "");
  // Opening for kFolder must refuse a regular file, so a lock meant for a folder cannot land on a
  // file by mistake.
  EXPECT_FALSE(OpenPath(Path(dir, "file"), OpenFor::kFolder).is_open());
  EXPECT_EQ(errno, ENOTDIR);
}

TEST(OpenAnonymousFile, GivesAFileOfItsOwnThatReadsBackWhatWasWritten) {
  // Passed to both calls and filled in by them: it starts empty and must name a folder afterwards.
  std::string folder;
  FileHandle first = OpenAnonymousFile(folder);
  FileHandle second = OpenAnonymousFile(folder);
  ASSERT_TRUE(first.is_open() && second.is_open()) << errno;
  EXPECT_FALSE(folder.empty());
  ASSERT_TRUE(WriteAll(first.get(), "put aside"));
  ASSERT_TRUE(WriteAll(second.get(), "other"));
  char back[9] = {};
  // Reads from offset 0 although the write left the file's position at 9. The second file was
  // written in between, so shared storage would show up in these bytes.
  EXPECT_EQ(ReadFullAt(first.get(), back, sizeof back, 0), 9);
  EXPECT_EQ(std::string(back, sizeof back), "put aside");
}

TEST(ListDrives, ListsTheRootsFilesStartAt) {
  const std::vector<Drive> drives = ListDrives();
  ASSERT_FALSE(drives.empty());
  for (const Drive& drive : drives) {
    EXPECT_TRUE(std::filesystem::is_directory(drive.root)) << drive.root;
  }
}

TEST(StartProgram, GivesTheExitCodeOnceAndRefusesAStranger) {
#ifdef _WIN32
  const pid_t child =
      StartProgram("cmd.exe", {"/c", "exit 3"}, ChildWait::kWaited);
#else
  // The program is given by bare name, and the list holds only its arguments, without the name
  // itself.
  const pid_t child = StartProgram("sh", {"-c", "exit 3"}, ChildWait::kWaited);
#endif
  ASSERT_GT(child, 0) << errno;
  int status = 0;
  ASSERT_EQ(WaitForChild(child, &status), child);
  // The status is not the exit code itself: on POSIX it is an encoded word, which ExitCodeOf has
  // to take apart.
  EXPECT_EQ(ExitCodeOf(status), 3);
  EXPECT_EQ(WaitForChild(child, &status), -1);
  EXPECT_EQ(errno, ECHILD);
  // A program that cannot be found must fail here, in the caller, and not appear as a child that
  // started and then exited.
  EXPECT_EQ(StartProgram("nimbrel-no-such-program", {}, ChildWait::kWaited),
            -1);
}

}  // namespace
}  // namespace nimbrel
