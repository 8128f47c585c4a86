// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nimbrel {

// Message box flags and results.
inline constexpr int kMbOkOnly = 0;
inline constexpr int kMbYesNo = 4;
inline constexpr int kMbWarning = 48;      // warning icon and OK
inline constexpr int kMbInformation = 64;  // information icon and OK
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The modal dialogs every command asks and tells through.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Returns the button chosen: kIdOk, kIdYes or kIdNo.
  virtual int MessageBox(const std::string& prompt, int flags,
                         const std::string& title) = 0;
  // One text field preset to `default_text`, OK and Cancel; returns the
  // text, or the empty text on Cancel.
  virtual std::string InputBox(const std::string& prompt,
                               const std::string& title,
                               const std::string& default_text) = 0;
};

}  // namespace nimbrel
