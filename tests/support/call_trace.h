// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system calls of a program as strace logs them, and the order a file
// replacement must make its calls in to survive a power cut: the temporary
// synced before it takes the name, the folder synced after.

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::testing {

// True when strace is installed and may trace a child here.
inline bool CanTrace() {
  return ::access("/usr/bin/strace", X_OK) == 0 &&
         std::system(
             "/usr/bin/strace -qq -o /dev/null /bin/true "
             ">/dev/null 2>&1") == 0;
}

// The ASAN_OPTIONS setting for a program run under strace (as the first
// word of /usr/bin/env's command line): LeakSanitizer cannot work in a
// traced process, so leak checks are off there; any other option stays.
inline std::string TracedAsanOptions() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") +
         "detect_leaks=0";
}

// The calls to trace (strace -e trace=...) to see a replacement.
inline const char* kReplacementCalls =
    "openat,openat2,rename,renameat,renameat2,linkat,unlinkat,fsync,"
    "fdatasync,write,pwrite64,ftruncate,close";

struct TracedCall {
  std::string name;
  std::string args;  // between the outer parentheses
  long result = 0;
};

namespace call_trace {

// The number after "= " at the end of a finished call; -1 for "?".
inline long Result(const std::string& text, std::size_t equals) {
  const std::string rest = text.substr(equals + 3);  // after " = "
  return rest.empty() || rest[0] == '?'
             ? -1
             : std::strtol(rest.c_str(), nullptr, 10);
}

}  // namespace call_trace

// The calls of an "strace -f -o log" log in the order they began; a call
// that another thread's call interrupted in the log is put together again.
// (No <regex>: it does not build warning-free in the sanitized build.)
inline std::vector<TracedCall> ReadCallLog(const std::string& path) {
  constexpr std::string_view kUnfinished = " <unfinished ...>";
  std::vector<TracedCall> calls;
  std::map<std::string, std::size_t> unfinished;  // pid: call waiting
  std::ifstream log(path);
  for (std::string line; std::getline(log, line);) {
    // "PID  call(args) = result": the process first, with -f.
    std::string pid;
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits != std::string::npos && digits > 0 && line[digits] == ' ') {
      pid = line.substr(0, digits);
      line.erase(0, line.find_first_not_of(' ', digits));
    }
    // strace pads the space before " = result"; the arguments end at the
    // parenthesis before it.
    const std::size_t equals = line.rfind(" = ");
    const std::size_t close = equals == std::string::npos
                                  ? std::string::npos
                                  : line.find_last_not_of(' ', equals);
    const bool finished = close != std::string::npos && line[close] == ')';
    if (line.starts_with("<... ")) {
      const std::size_t end = line.find(" resumed>");
      auto at = unfinished.find(pid);
      if (end == std::string::npos || !finished || at == unfinished.end()) {
        continue;
      }
      const std::size_t from = end + 9;
      calls[at->second].args += line.substr(from, close - from);
      calls[at->second].result = call_trace::Result(line, equals);
      unfinished.erase(at);
      continue;
    }
    const std::size_t open = line.find('(');
    if (open == std::string::npos || open == 0) continue;
    TracedCall call{line.substr(0, open), "", 0};
    if (line.ends_with(kUnfinished)) {
      call.args =
          line.substr(open + 1, line.size() - kUnfinished.size() - open - 1);
      unfinished[pid] = calls.size();
    } else if (finished) {
      call.args = line.substr(open + 1, close - open - 1);
      call.result = call_trace::Result(line, equals);
    } else {
      continue;
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

// What is wrong with the order of the calls that replaced `name` in
// `folder` (empty when nothing is): the folder opened, the temporary made
// in it, every byte written to the temporary and the temporary synced; then
// either the temporary renamed (or exchanged) over the name, or, for a file
// with more than one link (`linked`), the bytes written into the file itself
// and the file synced; and at last the folder synced.
inline std::string ReplacementOrderProblem(const std::vector<TracedCall>& calls,
                                           const std::string& folder,
                                           const std::string& name,
                                           bool linked) {
  const std::string folder_open = "AT_FDCWD, \"" + folder + "\", ";
  std::string folder_fd;
  std::string temp_fd;
  std::string temp_name;
  std::string target_fd;
  std::optional<std::size_t> temp_synced, renamed, written_in, target_synced,
      folder_synced;
  bool late_write = false;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const TracedCall& call = calls[k];
    const std::string& args = call.args;
    const std::string fd = args.substr(0, args.find(','));
    const bool open = call.name == "openat" || call.name == "openat2";
    if (open && args.starts_with(folder_open) &&
        args.find("O_DIRECTORY") != std::string::npos && call.result >= 0 &&
        temp_fd.empty()) {
      folder_fd = std::to_string(call.result);
    } else if (open && !folder_fd.empty() && fd == folder_fd &&
               call.result >= 0) {
      const std::string temp_start = folder_fd + ", \".nimbrel";
      if (args.starts_with(temp_start)) {
        if (args.find("O_CREAT") != std::string::npos && temp_fd.empty()) {
          const std::size_t quote = folder_fd.size() + 3;
          temp_fd = std::to_string(call.result);
          temp_name = args.substr(quote, args.find('"', quote) - quote);
        }
      } else if (args.find("\"" + name + "\", O_WRONLY") != std::string::npos ||
                 args.find("\"" + name + "\", O_RDWR") != std::string::npos) {
        target_fd = std::to_string(call.result);
      }
    } else if (temp_fd.empty()) {
      continue;
    } else if ((call.name == "write" || call.name == "pwrite64") &&
               fd == temp_fd && !renamed && !written_in) {
      if (temp_synced) late_write = true;
    } else if (call.name == "fsync" && fd == temp_fd && call.result == 0 &&
               !temp_synced && !renamed) {
      temp_synced = k;
    } else if (call.name.starts_with("rename") && call.result == 0 &&
               args.find("\"" + temp_name + "\", " + folder_fd + ", \"" + name +
                         "\"") != std::string::npos) {
      renamed = k;
    } else if ((call.name == "write" || call.name == "pwrite64" ||
                call.name == "ftruncate") &&
               fd == target_fd && !target_fd.empty()) {
      if (!written_in) written_in = k;
      target_synced.reset();
    } else if (call.name == "fsync" && fd == target_fd && written_in &&
               call.result == 0) {
      target_synced = k;
    } else if (call.name == "fsync" && fd == folder_fd && call.result == 0 &&
               (linked ? target_synced.has_value() : renamed.has_value())) {
      folder_synced = k;
      break;  // the replacement is whole; its descriptors may be reused
    } else if (call.name == "close" && fd == target_fd) {
      target_fd.clear();
    }
  }
  if (folder_fd.empty()) return "the folder was never opened";
  if (temp_fd.empty()) return "no temporary was made in the folder";
  if (!temp_synced) return "the temporary was never synced";
  if (late_write) return "the temporary was written after its sync";
  if (linked) {
    if (renamed) return "a linked file was renamed over, splitting its links";
    if (!written_in || *written_in < *temp_synced) {
      return "the file was not written after the temporary was synced";
    }
    if (!target_synced) return "the file was not synced after its writing";
  } else {
    if (!renamed) return "the temporary never took the name";
    if (*renamed < *temp_synced) {
      return "the temporary took the name before it was synced";
    }
  }
  if (!folder_synced) return "the folder was not synced at the end";
  return "";
}

}  // namespace nimbrel::testing
