// SPDX-License-Identifier: GPL-3.0-or-later
// Writes nimbrel-cli's man page and completions from its option table:
//   nimbrel-generate man TEMPLATE OUT    the template with its markers filled
//   nimbrel-generate bash|zsh|fish OUT   that shell's completion
#include "cli/generate.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Gives main its exit status for a wrong command line, 2, which callers can tell from the 1 of a
// failed read or write.
int Usage() {
  std::cerr << "usage: nimbrel-generate man TEMPLATE OUT | "
               "bash|zsh|fish OUT\n";
  return 2;
}

std::optional<std::string> Made(std::string_view kind, int argc, char** argv) {
  using namespace nimbrel::cli;
  if (kind == "bash") return BashCompletion();
  if (kind == "zsh") return ZshCompletion();
  if (kind == "fish") return FishCompletion();
  if (kind != "man" || argc != 4) return std::nullopt;
  std::ifstream in(argv[2], std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  // The buffer iterators set no state on the stream, so a fail bit here comes from the opening.
  // Stopping now keeps an unopened template from being reported as one without markers.
  if (!in.eof() && in.fail()) return std::nullopt;
  std::optional<std::string> filled = FillManPage(page);
  if (!filled) {
    std::cerr << "nimbrel-generate: " << argv[2]
              << ": the synopsis or options marker is missing or twice\n";
  }
  return filled;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view kind = argv[1];
  // Both sides are false for "bash a b c", where argc is 5, so the upper bound needs its own test.
  if ((kind == "man") != (argc == 4) || argc > 4) return Usage();
  const std::optional<std::string> text = Made(kind, argc, argv);
  if (!text) return kind == "man" ? 1 : Usage();
  const char* out_path = argv[argc - 1];
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << *text;
  // Closing flushes the buffer, so a full disk shows in the stream's state before it is tested.
  out.close();
  if (!out) {
    std::perror(out_path);
    std::remove(out_path);
    return 1;
  }
  return 0;
}
