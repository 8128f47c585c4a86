// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a program is started by CreateProcessW with a command line that
// gives each argument whole; a child to be waited for keeps its process
// handle here until the wait, so its exit code outlives it.
#include "engine/system/process.h"

#include <windows.h>

#include <cerrno>

#include "engine/system/windows/command_line.h"
#include "engine/system/windows/wide_path.h"
#include "engine/system/windows/windows_support.h"

namespace nimbrel {

namespace {

// The process handles of the children to be waited for, by process id.
HandleTable& Children() {
  static HandleTable children;
  return children;
}

std::vector<const std::string*> AllWords(
    const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<const std::string*> words{&program};
  for (const std::string& argument : arguments) words.push_back(&argument);
  return words;
}

}  // namespace

pid_t WaitForChild(pid_t child, int* status) {
  const HANDLE process = Children().Take(static_cast<int>(child));
  if (process == nullptr) {
    errno = ECHILD;
    return -1;
  }
  DWORD code = 0;
  const bool ended =
      ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
      ::GetExitCodeProcess(process, &code);
  const DWORD error = ::GetLastError();
  ::CloseHandle(process);
  if (!ended) {
    errno = ErrnoFor(error);
    return -1;
  }
  *status = static_cast<int>(code);
  return child;
}

// Windows' status is the exit code itself.
int ExitCodeOf(int status) { return status; }

pid_t StartProgram(const std::string& program,
                   const std::vector<std::string>& arguments, ChildWait wait) {
  std::vector<std::wstring> words;
  for (const std::string* word : AllWords(program, arguments)) {
    std::optional<std::wstring> wide = Widen(*word);
    if (!wide || wide->find(L'\0') != std::wstring::npos) {
      errno = EINVAL;
      return -1;
    }
    words.push_back(std::move(*wide));
  }
  if (words[0].find(L'"') != std::wstring::npos) {
    errno = EINVAL;
    return -1;
  }
  std::wstring line = CommandLineFor(words);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &started)) {
    return FailWithLastError<pid_t>(-1);
  }
  ::CloseHandle(started.hThread);
  const auto child = static_cast<pid_t>(started.dwProcessId);
  if (wait == ChildWait::kDetached) {
    ::CloseHandle(started.hProcess);
  } else {
    Children().Keep(static_cast<int>(child), started.hProcess);
  }
  return child;
}

}  // namespace nimbrel
