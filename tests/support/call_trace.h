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
#include <regex>
#include <string>
#include <vector>

namespace nimbrel::testing {

// True when strace is installed and may trace a child here.
inline bool CanTrace() {
  return ::access("/usr/bin/strace", X_OK) == 0 &&
         std::system(
             "/usr/bin/strace -qq -o /dev/null /bin/true "
             ">/dev/null 2>&1") == 0;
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

// The calls of an "strace -f -o log" log in the order they began; a call
// that another thread's call interrupted in the log is put together again.
inline std::vector<TracedCall> ReadCallLog(const std::string& path) {
  std::vector<TracedCall> calls;
  std::map<std::string, std::size_t> unfinished;  // pid: call waiting
  const std::regex whole(R"(^(\d+\s+)?(\w+)\((.*)\)\s+= (-?\d+|\?))");
  const std::regex begun(R"(^(\d+\s+)?(\w+)\((.*) <unfinished \.\.\.>$)");
  const std::regex resumed(
      R"(^(\d+\s+)?<\.\.\. (\w+) resumed>(.*)\)\s+= (-?\d+|\?))");
  std::ifstream log(path);
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    auto result = [](const std::string& text) {
      return text == "?" ? -1 : std::stol(text);
    };
    if (std::regex_search(line, m, begun)) {
      unfinished[m[1]] = calls.size();
      calls.push_back({m[2], m[3], 0});
    } else if (std::regex_search(line, m, resumed)) {
      auto at = unfinished.find(m[1]);
      if (at == unfinished.end()) continue;
      calls[at->second].args += m[3];
      calls[at->second].result = result(m[4]);
      unfinished.erase(at);
    } else if (std::regex_search(line, m, whole)) {
      calls.push_back({m[2], m[3], result(m[4])});
    }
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
  const std::regex folder_open("^AT_FDCWD, \"" + folder +
                               "\", (\\{flags=)?O_RDONLY[^)]*O_DIRECTORY");
  std::string folder_fd;
  std::string temp_fd;
  std::string temp_name;
  std::string target_fd;
  std::optional<std::size_t> temp_synced, renamed, written_in, target_synced,
      folder_synced;
  bool late_write = false;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const TracedCall& call = calls[k];
    const std::string fd = call.args.substr(0, call.args.find(','));
    const bool open = call.name == "openat" || call.name == "openat2";
    if (open && std::regex_search(call.args, folder_open) && call.result >= 0 &&
        temp_fd.empty()) {
      folder_fd = std::to_string(call.result);
    } else if (open && !folder_fd.empty() && fd == folder_fd &&
               call.result >= 0) {
      std::smatch m;
      const std::string& args = call.args;
      if (std::regex_search(args, m,
                            std::regex("^\\d+, \"(\\.nimbrel[^\"]*)\""))) {
        if (args.find("O_CREAT") != std::string::npos && temp_fd.empty()) {
          temp_fd = std::to_string(call.result);
          temp_name = m[1];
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
               call.args.find("\"" + temp_name + "\", " + folder_fd + ", \"" +
                              name + "\"") != std::string::npos) {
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
