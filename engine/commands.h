#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/command_env.h"

namespace nimbrel {

// Raised by SortFile when the file holds more taglines on its second reading
// than it held on its first. Nothing has been written and the input is as it
// was; mnuSort_Click reports it as a warning.
class FileChangedError : public std::runtime_error {
 public:
  explicit FileChangedError(std::string path)
      : std::runtime_error("file changed while it was being read"),
        path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The warning mnuSort_Click shows for a FileChangedError.
std::string FileChangedText(const std::string& path);

// File, Sort File. SortFile throws FileError when a file service fails and
// FileChangedError when the file grew while it was read; either way every
// file is closed, the status window hidden and Mainbox enabled again.
void mnuSort_Click(CommandEnv& env);
void SortFile(CommandEnv& env, const std::string& InFile,
              const std::string& OutFile);

// File, Find in File.
void mnuFind_Click(CommandEnv& env);
void FindInFile(CommandEnv& env, const std::string& InFile,
                const std::string& OutFile);

// File, Random Tagline.
void mnuRandom_Click(CommandEnv& env);
std::string RandomTagline(CommandEnv& env, const std::string& InFile);

}  // namespace nimbrel
