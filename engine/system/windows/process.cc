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

// The folder this program stands in, the system's and Windows' own folders,
// then PATH's, ";" between them: where a program named without a folder
// is looked for. Never the working directory, which CreateProcessW would
// search second: a program planted beside a tagline file is not started.
std::wstring ProgramFolders() {
  wchar_t buffer[32768];
  std::wstring folders;
  DWORD length = ::GetModuleFileNameW(nullptr, buffer, std::size(buffer));
  std::wstring self(buffer, length < std::size(buffer) ? length : 0);
  if (const std::size_t slash = self.find_last_of(L'\\');
      slash != std::wstring::npos) {
    folders = self.substr(0, slash) + L';';
  }
  length = ::GetSystemDirectoryW(buffer, std::size(buffer));
  if (length > 0 && length < std::size(buffer)) {
    folders.append(buffer, length).append(L";");
  }
  length = ::GetWindowsDirectoryW(buffer, std::size(buffer));
  if (length > 0 && length < std::size(buffer)) {
    folders.append(buffer, length).append(L";");
  }
  length = ::GetEnvironmentVariableW(L"PATH", buffer, std::size(buffer));
  if (length > 0 && length < std::size(buffer)) {
    // An empty entry would stand for the working directory.
    std::wstring_view path(buffer, length);
    while (!path.empty()) {
      const std::size_t end = path.find(L';');
      const std::wstring_view folder = path.substr(0, end);
      if (!folder.empty() && folder != L".") {
        folders.append(folder).append(L";");
      }
      if (end == std::wstring_view::npos) break;
      path.remove_prefix(end + 1);
    }
  }
  return folders;
}

// The file of the program `name`: as it stands when it names a folder,
// else the first "NAME" (with ".exe" when it has no extension) in
// ProgramFolders(); nothing, with errno ENOENT, when there is none.
std::optional<std::wstring> FindProgram(const std::wstring& name) {
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  const std::wstring folders = ProgramFolders();
  wchar_t found[32768];
  const DWORD length = ::SearchPathW(folders.c_str(), name.c_str(), L".exe",
                                     std::size(found), found, nullptr);
  if (length == 0 || length >= std::size(found)) {
    errno = ENOENT;
    return std::nullopt;
  }
  return std::wstring(found, length);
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
  const std::optional<std::wstring> file = FindProgram(words[0]);
  if (!file) return -1;
  std::wstring line = CommandLineFor(words);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(file->c_str(), line.data(), nullptr, nullptr, FALSE,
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
