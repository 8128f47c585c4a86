// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/name_pattern.h"

#include <QStringList>

namespace nimbrel {

namespace {

// Works in whole code points, so "?" also matches a character that takes two UTF-16 units.
std::u32string Folded(const QString& text) {
  std::u32string folded;
  for (char32_t c : text.toCaseFolded().toUcs4()) folded.push_back(c);
  return folded;
}

// Wildcard match with one step of backtracking per "*", linear in practice.
bool WildcardMatch(const std::u32string& pattern, const std::u32string& name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::u32string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_n = n;
    } else if (star != std::u32string::npos) {
      // Lets the last "*" take one more character and tries again behind it. For "*.txt" and
      // "a.b.txt", the first "." matches but "b" is not "t", so the search resumes at "b" and
      // succeeds at the second ".".
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // Pattern characters left over, other than "*", mean the name was too short.
  return p == pattern.size();
}

}  // namespace

NamePattern::NamePattern(const QString& text) {
  for (const QString& part : text.split(u';')) {
    QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) patterns_.push_back(Folded(trimmed));
  }
}

bool NamePattern::Matches(const QString& name) const {
  if (patterns_.empty()) return true;
  std::u32string folded = Folded(name);
  for (const std::u32string& pattern : patterns_) {
    if (WildcardMatch(pattern, folded)) return true;
  }
  return false;
}

}  // namespace nimbrel
