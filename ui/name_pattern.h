// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

namespace nimbrel {

// The file list's name pattern: one or more wildcard patterns separated by
// ";" ("*.txt;*.tag"), each trimmed of surrounding spaces. "*" stands for
// any run of characters, "?" for one character, and letter case does not
// count. A text with no pattern in it (empty, or only ";" and spaces)
// matches every name.
class NamePattern {
 public:
  NamePattern() = default;
  explicit NamePattern(const QString& text);

  bool Matches(const QString& name) const;

 private:
  std::vector<std::u32string> patterns_;  // case-folded code points
};

}  // namespace nimbrel
