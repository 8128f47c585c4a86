// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows form of the launcher: CreateProcessW with a command line
// quoted so that the program's own parser reads back exactly two parts.
#include "options/system_launcher.h"

#ifdef _WIN32

#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <string>

namespace nimbrel {

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                   length, nullptr, 0);
  if (size <= 0) throw LaunchError("The name is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length,
                        wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0,
                                   nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size,
                        nullptr, nullptr);
  return text;
}

std::string SystemReason(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring reason(buffer != nullptr ? buffer : L"", length);
  ::LocalFree(buffer);
  while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n'))
    reason.pop_back();
  return Narrow(reason);
}

// Quotes one argument the way CommandLineToArgvW and the C runtime read it
// back: backslashes count only before a quotation mark.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Batch files run under cmd.exe, which reads the whole command line again
// by rules no quoting can make safe.
bool IsBatchFile(const std::filesystem::path& program) {
  std::wstring extension = program.extension().wstring();
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L".bat" || extension == L".cmd";
}

}  // namespace

void SystemLauncher::Launch(const std::string& program,
                            const std::string& argument) {
  const std::wstring wide_program = Widen(program);
  if (IsBatchFile(wide_program)) {
    throw LaunchError("Batch files are not started as text editors");
  }
  std::error_code error;
  std::filesystem::path file =
      std::filesystem::absolute(std::filesystem::path(Widen(argument)), error);
  if (error) throw LaunchError(error.message());

  std::wstring line;
  AppendQuoted(line, wide_program);
  line += L' ';
  AppendQuoted(line, file.wstring());

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &process)) {
    throw LaunchError(SystemReason(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

}  // namespace nimbrel

#endif  // _WIN32
