// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace nimbrel::testing {

// Whether the kernel is breaking a lease on the file of inode `inode`
// (another open for writing waits for it); true once /proc/locks shows it,
// false after about five seconds. Other tests' leases, breaking at the
// same time, are not this one.
inline bool LeaseBreaking(ino_t inode) {
  const std::string mark = ":" + std::to_string(inode) + " ";
  for (int k = 0; k < 5000; ++k) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("BREAKING") != std::string::npos &&
          line.find(mark) != std::string::npos) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace nimbrel::testing
