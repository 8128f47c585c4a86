// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows decides for the system room: drive letters, a replacement
// that keeps the file's access control list, a file that another program
// holds open, long paths, names beyond ASCII and command lines.
#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <shellapi.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/system/drives.h"
#include "engine/system/file_identity.h"
#include "engine/system/file_io.h"
#include "engine/system/file_open.h"
#include "engine/system/process.h"
#include "engine/system/replace_file.h"
#include "engine/system/windows/command_line.h"
#include "engine/system/windows/wide_path.h"
#include "tests/engine/system/system_files.h"

namespace nimbrel {
namespace {

using testing::ReadAll;
using testing::Utf8Path;
using testing::WriteNew;

// The file's DACL in SDDL ("D:P(A;;FA;;;SY)..."), or "" when none is kept.
std::wstring DaclOf(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(WidePath(path)->c_str(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"";
  }
  wchar_t* text = nullptr;
  std::wstring dacl;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
          nullptr)) {
    dacl = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return dacl;
}

// By the file's security descriptor: Wine's SetNamedSecurityInfoW says it
// succeeded without applying it.
bool SetDacl(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  const bool set = ::SetFileSecurityW(WidePath(path)->c_str(),
                                      DACL_SECURITY_INFORMATION, descriptor);
  ::LocalFree(descriptor);
  return set;
}

// The user this process runs as, as an SID string.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return L"";
  alignas(TOKEN_USER) unsigned char room[256];
  DWORD size = 0;
  std::wstring sid;
  wchar_t* text = nullptr;
  if (::GetTokenInformation(token, TokenUser, room, sizeof room, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(room)->User.Sid,
                               &text)) {
    sid = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return sid;
}

// Removes the folder `wide` (a "\\?\" path) and all in it.
void RemoveTree(const std::wstring& wide) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((wide + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(wide + L"\\" + name);
      } else {
        ::DeleteFileW((wide + L"\\" + name).c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(wide.c_str());
}

TEST(WindowsDrives, AreTheDriveLettersWithTheSystemDriveFixed) {
  const std::vector<Drive> drives = ListDrives();
  bool system_drive = false;
  for (const Drive& drive : drives) {
    ASSERT_EQ(drive.root.size(), 3u) << drive.root;
    EXPECT_TRUE(drive.root[0] >= 'A' && drive.root[0] <= 'Z') << drive.root;
    EXPECT_EQ(drive.root.substr(1), ":\\");
    if (drive.root == "C:\\") system_drive = drive.kind == DriveKind::kFixed;
  }
  EXPECT_TRUE(system_drive);
}

TEST(WindowsReplacement, KeepsAnEntryOfTheTargetsAccessControlList) {
  const testing::ReplacementFiles files;
  const std::string& target = files.target;
  // The system and the user may do anything, everyone else nothing:
  // entries the folder does not give the temporary. (Wine keeps a DACL
  // only as far as the Unix mode bits say it, which these entries are.)
  const std::wstring dacl = L"D:P(A;;FA;;;SY)(A;;FA;;;" + UserSid() + L")";
  ASSERT_TRUE(SetDacl(target, dacl.c_str()));
  const std::wstring before = DaclOf(target);
  ASSERT_NE(DaclOf(files.temporary), before);

  ASSERT_EQ(ReplaceWithTemporary(files.temporary, target), 0);
  EXPECT_EQ(ReadAll(target), "new\r\n");
  EXPECT_EQ(DaclOf(target), before);
}

TEST(WindowsReplacement, ReplacesAFileThatIsOpenForReadingHere) {
  const testing::ReplacementFiles files;
  const std::string& target = files.target;
  // The in-place sort holds the file open for its reading up to the commit.
  FileHandle reading = OpenPath(target, OpenFor::kReading);
  ASSERT_TRUE(reading.is_open());
  ASSERT_EQ(ReplaceWithTemporary(files.temporary, target), 0);
  EXPECT_EQ(ReadAll(target), "new\r\n");
  char first[3] = {};
  EXPECT_EQ(ReadSome(reading.get(), first, 3), 3);
  EXPECT_EQ(std::string(first, 3), "old");
}

TEST(WindowsReplacement, RefusesAFileAnotherProgramHoldsUnshared) {
  const testing::ReplacementFiles files;
  const std::string& target = files.target;
  // An editor that opened the file sharing nothing.
  const HANDLE editor =
      ::CreateFileW(WidePath(target)->c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(editor, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(OpenPath(target, OpenFor::kReading).is_open());
  EXPECT_EQ(errno, EBUSY);
  const int refused = ReplaceWithTemporary(files.temporary, target);
  ::CloseHandle(editor);
  EXPECT_NE(refused, 0);
  EXPECT_EQ(ReadAll(target), "old\r\n");
  EXPECT_EQ(ReadAll(files.temporary), "new\r\n");
}

TEST(WindowsPaths, ReachFilesBeyondTheOldLengthLimit) {
  testing::TempDir dir;
  std::filesystem::path folder = dir.path();
  std::string path = Utf8Path(folder);
  while (path.size() < 400) {
    path += "\\" + std::string(50, 'f');
    ASSERT_TRUE(::CreateDirectoryW(WidePath(path)->c_str(), nullptr))
        << path.size() << ": " << ::GetLastError();
  }
  const std::string target = path + "\\taglines.txt";
  const std::string temporary = path + "\\taglines.txt.new";
  WriteNew(target, "old\r\n");
  WriteNew(temporary, "new\r\n");
  EXPECT_EQ(ReplaceWithTemporary(temporary, target), 0);
  EXPECT_EQ(ReadAll(target), "new\r\n");
  // The long names go first, by the form that reaches them.
  RemoveTree(L"\\\\?\\" + (dir.path() / std::string(50, 'f')).wstring());
}

TEST(WindowsPaths, NameFoldersBeyondAsciiInUtf8) {
  testing::TempDir dir;
  const std::wstring wide_name =
      L"Z\u00fcrich \u6771\u4eac \u0395\u03bb\u03bb"
      L"\u03ac\u03b4\u03b1 \U0001F642";
  const std::filesystem::path folder = dir.path() / wide_name;
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string utf8 = Utf8Path(dir.path()) +
                           "\\Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac "
                           "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 "
                           "\xf0\x9f\x99\x82\\taglines.txt";
  WriteNew(utf8, "one\r\n");
  EXPECT_TRUE(std::filesystem::exists(folder / L"taglines.txt"));
  EXPECT_EQ(ReadAll(utf8), "one\r\n");
}

TEST(WindowsPaths, RoundTripEveryNameWindowsHolds) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {L"plain", "plain"},
      {L"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
      {L"\U0001F642", "\xf0\x9f\x99\x82"},
      {std::wstring(1, wchar_t(0xD800)), "\xed\xa0\x80"},  // lone surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(c.wide), c.utf8);
    EXPECT_EQ(Widen(c.utf8), c.wide);
  }
  for (const char* invalid :
       {"\xff", "\xc0\xaf", "\xe6\x9d", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(Widen(invalid).has_value()) << invalid;
    EXPECT_FALSE(
        OpenPath(std::string("x") + invalid, OpenFor::kReading).is_open());
  }
}

TEST(WindowsPrograms, StartTheDefaultEditorByItsName) {
  // Open File's default, found in the system's folder, for a file whose
  // name has a blank and letters beyond ASCII (how such an argument is
  // quoted: GivesEachArgumentWhole).
  testing::TempDir dir;
  const std::string file = Utf8Path(dir.path()) + "\\my taglines \xc3\xa9.txt";
  WriteNew(file, "one\r\n");
  const pid_t editor = StartProgram("notepad.exe", {file}, ChildWait::kWaited);
  ASSERT_GT(editor, 0) << errno;
  const HANDLE process =
      ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(editor));
  ASSERT_NE(process, nullptr);
  ::TerminateProcess(process, 0);
  ::CloseHandle(process);
  int status = -1;
  EXPECT_EQ(WaitForChild(editor, &status), editor);
}

TEST(WindowsPrograms, NeverStartAProgramPlantedInTheWorkingDirectory) {
  // An "editor.exe" beside the user's files (a copy of hostname.exe) is
  // no program of that name: CreateProcessW's own search would start it.
  testing::TempDir dir;
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_TRUE(
      ::CopyFileW((std::wstring(system, length) + L"\\hostname.exe").c_str(),
                  (dir.path() / L"editor.exe").c_str(), TRUE));
  const testing::ScopedWorkingDir in_folder(dir.path());
  const pid_t child = StartProgram("editor", {}, ChildWait::kWaited);
  int status = 0;
  if (child > 0) WaitForChild(child, &status);
  EXPECT_EQ(child, -1);
  EXPECT_EQ(errno, ENOENT);
  // Named with its folder, it is that file.
  const pid_t named = StartProgram(Utf8Path(dir.path() / L"editor.exe"), {},
                                   ChildWait::kWaited);
  ASSERT_GT(named, 0) << errno;
  EXPECT_EQ(WaitForChild(named, &status), named);
}

TEST(WindowsCommandLine, GivesEachArgumentWhole) {
  const std::vector<std::wstring> arguments = {
      L"plain",      L"two words",         L"",
      L"say \"hi\"", L"C:\\folder\\",      L"C:\\my folder\\",
      L"a\\\\\"b",   L"\\\\server\\share", L"tab\there",
      L"-n",         L"\u6771\u4eac.txt",
  };
  std::vector<std::wstring> words = {L"C:\\Program Files\\editor.exe"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::wstring line = CommandLineFor(words);
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::wstring> got(split, split + count);
  ::LocalFree(split);
  EXPECT_EQ(got, words) << std::filesystem::path(line).string();
}

}  // namespace
}  // namespace nimbrel
