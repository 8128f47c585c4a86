// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+Break at the console: the last steps run, then the program ends as
// Ctrl+C ends one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/system/interrupt.h"
#include "engine/system/windows/command_line.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

// The parent test starts its own executable again, filtered to the disabled child test, and passes
// it two names through the inherited environment: a file to create and an event to set. The child
// installs its interrupt handler and sets the event; only then does the parent send Ctrl+Break and
// check the exit code and the file.
constexpr wchar_t kMarkVariable[] = L"NIMBREL_INTERRUPT_MARK";
constexpr wchar_t kReadyVariable[] = L"NIMBREL_INTERRUPT_READY";

// Runs in the child as its last step. CREATE_NEW makes the file only if it does not exist yet, and
// its mere existence is the proof.
void WriteMark() {
  wchar_t mark[MAX_PATH];
  if (::GetEnvironmentVariableW(kMarkVariable, mark, MAX_PATH) == 0) return;
  ::CloseHandle(::CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The child of the test below, run by it alone.
TEST(WindowsInterrupt, DISABLED_ChildWaitsForTheEnd) {
  wchar_t ready[64];
  ASSERT_NE(::GetEnvironmentVariableW(kReadyVariable, ready, 64), 0u);
  // Must come before the event is set, or the break could arrive while no handler is in place.
  EndOnInterrupt(WriteMark);
  ::SetEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready));
  ::Sleep(60'000);
}

TEST(WindowsInterrupt, RunsTheLastStepsAndEndsAsCtrlCDoes) {
  testing::TempDir dir;
  const std::filesystem::path mark = dir.path() / "mark";
  // The process id keeps test runs going on at the same time from sharing an event.
  const std::wstring ready =
      L"nimbrel-ready-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  ASSERT_NE(event, nullptr);
  ::SetEnvironmentVariableW(kMarkVariable, mark.c_str());
  ::SetEnvironmentVariableW(kReadyVariable, ready.c_str());
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring line = CommandLineFor(
      {self, L"--gtest_also_run_disabled_tests",
       L"--gtest_filter=WindowsInterrupt.DISABLED_ChildWaitsForTheEnd"});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // In a group of its own, whose id is the child's process id, the child can be sent the break
  // without the test runner receiving it too.
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                               CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                               &startup, &child));
  ::CloseHandle(child.hThread);
  // The event stands first, so WAIT_OBJECT_0 means ready, while an early end of the child gives
  // WAIT_OBJECT_0 + 1.
  const HANDLE both[] = {event, child.hProcess};
  const DWORD first = ::WaitForMultipleObjects(2, both, FALSE, 20'000);
  ASSERT_EQ(first, WAIT_OBJECT_0) << "the child ended or hung first";
  if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId)) {
    ::TerminateProcess(child.hProcess, 1);
    // Wine 8 refuses it (ERROR_INVALID_ACCESS), with a terminal or not.
    GTEST_SKIP() << "this console sends no Ctrl+Break to a process group "
                    "(error "
                 << ::GetLastError() << ")";
  }
  // The limit of 20 seconds is shorter than the child's sleep of 60, so a child that merely sleeps
  // on fails here.
  ASSERT_EQ(::WaitForSingleObject(child.hProcess, 20'000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(event);
  EXPECT_EQ(code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
  EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace
}  // namespace nimbrel
