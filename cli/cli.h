// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::cli {

// The program's name, as its messages, usage and version name it.
inline constexpr std::string_view kProgramName = "nimbrel-cli";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // refused, answered No, or failed
inline constexpr int kExitUsage = 2;
// find, random and dups take their FILEs as grep does: 1 means nothing was
// found or drawn, and 2 that a FILE could not be read or another error.
inline constexpr int kExitTrouble = 2;

// One command line, understood.
struct Invocation {
  enum class Command {
    kHelp,
    kVersion,
    kSort,
    kFind,
    kRandom,
    kDups,
    kAdd,
    kGrab,
    kConvert
  };
  Command command = Command::kHelp;
  bool yes = false;     // -y: answer Yes to the overwrite questions
  bool unique = false;  // sort -u: drop exact duplicates after sorting
  bool edit = false;    // --edit: open the result in the text editor
  // -o PATH; without it the result goes to standard output.
  std::optional<std::string> output;
  std::string text;                // find's TEXT
  std::vector<std::string> files;  // the FILE operands, in order
  // random's choice: -n, --match, --max-width, --no-repeat, --fortune.
  std::size_t count = 1;
  std::optional<std::string> match;
  std::size_t max_width = 0;  // 0: any width
  bool no_repeat = false;
  bool fortune = false;
  bool fold = false;               // dups --fold
  std::vector<std::string> texts;  // add's TEXTs
  bool daily = false;              // random --daily: the tagline of the day
  bool all = false;                // grab --all: every tagline of the message
  // random's fortune choices: the "N%" before each FILE (empty: none
  // given), -e, -f, -c, -s, -l and --length, -a and --only-offensive,
  // --signature.
  std::vector<std::optional<double>> percents;
  bool equal = false;
  bool list_files = false;
  bool show_source = false;
  bool short_only = false;
  bool long_only = false;
  std::size_t length = 160;  // fortune's line between short and long
  bool with_offensive = false;
  bool only_offensive = false;
  bool signature = false;
  // No FILE was given (and standard input holds nothing): the command
  // works on the default collection.
  bool default_collection = false;

  bool operator==(const Invocation&) const = default;
};

// Parses the arguments after the program name. On bad usage returns false
// and says why in `error`. When `input_waiting` (standard input is a pipe
// or a file), sort, find, random and dups without a FILE read it, "-".
bool ParseArguments(const std::vector<std::string>& args, Invocation& result,
                    std::string& error, bool input_waiting = false);

// Says a usage error on standard error, why and the line that points to
// --help; returns the exit status of bad usage.
int UsageError(const std::string& error);

// True when standard input is a pipe, a socket or a file: data to read,
// not a terminal or a device (ripgrep's rule).
bool StandardInputWaiting();

// The texts of --help and --version.
std::string UsageText();
std::string VersionText();

// Splits an editor command from $VISUAL or $EDITOR into its words as a
// shell would, without running one or expanding anything: blanks part
// words, '...' and "..." quote (in "..." a backslash escapes only $, `,
// ", a backslash and a newline), a backslash outside them escapes the
// next character.
// The program and its arguments; none for an unterminated quote.
std::vector<std::string> EditorWords(const std::string& command);

// Runs the tool: parses `args` (without the program name), runs the command
// over the engine's handlers and returns the exit status.
int RunCli(std::vector<std::string> args);

}  // namespace nimbrel::cli
