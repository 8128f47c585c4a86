// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/file_inputs.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "engine/commands/command_support.h"
#include "engine/commands/parallel_find.h"

namespace nimbrel::cli {

FileKind KindOf(const std::string& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return FileKind::kMissing;
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  return S_ISFIFO(info.st_mode) ? FileKind::kFifo : FileKind::kOther;
}

std::vector<FileKind> KindsOf(const std::vector<std::string>& files) {
  constexpr std::size_t kEach = 256;  // FILEs worth a thread
  std::vector<FileKind> kinds(files.size());
  const std::size_t threads =
      std::min<std::size_t>(FindThreads(files.size()), files.size() / kEach);
  std::atomic<std::size_t> next{0};
  auto look = [&] {
    for (std::size_t k; (k = next.fetch_add(kEach)) < files.size();) {
      for (std::size_t i = k; i < std::min(k + kEach, files.size()); ++i) {
        kinds[i] = KindOf(files[i]);
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(look);
  } catch (const std::system_error&) {  // fewer threads, the same answer
  }
  look();
  for (std::thread& helper : helpers) helper.join();
  return kinds;
}

// True when the input is there to be read (standard input always is);
// otherwise names it as the commands do.
bool InputThere(const Inputs& inputs, std::size_t i, ConsoleDialogs& dialogs) {
  if (inputs.pipes[i] || inputs.seen[i] || FileExists(inputs.paths[i])) {
    return true;
  }
  dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
  dialogs.MessageBox({MessageId::kInputMissing});
  return false;
}

// Checks that every FILE is there, naming each that is not; false when one
// is missing.
bool CheckInputs(const Inputs& inputs, ConsoleDialogs& dialogs) {
  bool all_there = true;
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    all_there &= InputThere(inputs, i, dialogs);
  }
  return all_there;
}

}  // namespace nimbrel::cli
