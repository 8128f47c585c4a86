// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/windows/command_line.h"

namespace nimbrel {

namespace {

// Builds one command line from separate words, a blank between them, quoting a later word only
// where splitting would otherwise alter it.
void AppendQuoted(const std::wstring& word, std::wstring& line) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes stand for themselves unless a quote follows them.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    // One backslash before a quote has become 1 * 2 + 1 = 3 here; before another character the
    // count is unchanged.
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // These now stand before the closing quote, which a single one would escape.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring CommandLineFor(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) line += L' ';
    if (k == 0) {
      line += L'"' + words[0] + L'"';
    } else {
      AppendQuoted(words[k], line);
    }
  }
  return line;
}

}  // namespace nimbrel
