// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace nimbrel {

// A program start that could not be carried out.
class LaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts a program on one file and returns at once. The program and its
// single argument arrive as two parts and are never joined into one text to
// be split again, so no file name can change what is run.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Throws LaunchError when the program cannot be started.
  virtual void Launch(const std::string& program,
                      const std::string& argument) = 0;
};

// The command line as the user knows it: program, one space, argument,
// unquoted. Only for messages; nothing ever parses it.
std::string CommandLineText(const std::string& program,
                            const std::string& argument);

}  // namespace nimbrel
