// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands and options of nimbrel-cli, declared once: the parser,
// --help, the man page's SYNOPSIS and OPTIONS and the bash, zsh and fish
// completions (cli/generate.h) are all written from these two tables. To
// add an option, add a row to kOptions (its forms, the commands that take
// it, its help, its man page entry and where it goes in the Invocation)
// and use the field in the command's handler.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace nimbrel::cli {

// A set of commands, one bit each.
using CommandSet = unsigned;
constexpr CommandSet Bit(Invocation::Command command) {
  return 1u << static_cast<unsigned>(command);
}
inline constexpr CommandSet kSortFind =
    Bit(Invocation::Command::kSort) | Bit(Invocation::Command::kFind);
// Every command takes -h and -V, and so does the program itself.
inline constexpr CommandSet kEveryCommand = ~0u;

// What follows a command's options.
enum class Operands {
  kOneFile,        // FILE
  kTextFiles,      // TEXT FILE...
  kFiles,          // FILE...
  kFileTexts,      // FILE TEXT...
  kWeightedFiles,  // [[N%] FILE]...: random's, fortune's percentages
};

struct CommandSpec {
  std::string_view name;
  Invocation::Command command;
  Operands operands;
  std::string_view help;  // what it does, one paragraph for --help
};

struct OptionSpec {
  char letter;             // -y; 0 when it has a long form only
  std::string_view name;   // --yes, without the dashes; empty when short only
  std::string_view value;  // what --help calls its value ("PATH"); empty
                           // for an option that takes none
  std::string_view needs;  // the value in a message: "option '-o' needs
                           // a file name"
  CommandSet commands;     // the commands that take it
  // One paragraph for --help, without the command's name when only one
  // command takes it (SoleCommand puts that in front). Up to its first
  // "; ", ": " or " (" it is the summary the completions show.
  std::string_view help;
  // The man page's entry, in roff: the same facts as `help`, in full.
  std::string_view manual;
  // Puts the option (and its value) into the invocation; returns why the
  // value is no good, or an empty text.
  std::string (*apply)(Invocation& invocation, const std::string& value);
};

std::span<const CommandSpec> CommandTable();
std::span<const OptionSpec> OptionTable();

// The option's forms as a user types them: "-o" and "--output", either
// empty when it has none.
std::string ShortForm(const OptionSpec& option);
std::string LongForm(const OptionSpec& option);

// The one command that takes `option`, as "random"; empty when it is taken
// by several.
std::string_view SoleCommand(const OptionSpec& option);

// The help up to its first "; ", ": " or " (": a few words for a
// completion menu.
std::string_view Summary(std::string_view help);

// Taken by every command and before any: -h and -V.
bool IsProgramWide(const OptionSpec& option);

// A command's options as its synopsis shows them: the letters of the
// short switches together ("yu" for [-yu]), then every other option.
struct SynopsisParts {
  std::string switches;
  std::vector<const OptionSpec*> others;
};
SynopsisParts SynopsisOf(const CommandSpec& command);

// What follows the options: "FILE", "TEXT FILE...".
std::string_view OperandsText(Operands operands);

// "--", which the parser itself reads: its --help line and man page entry.
inline constexpr std::string_view kEndOfOptionsHelp =
    "end of options, for a TEXT that begins with '-'";
inline constexpr std::string_view kEndOfOptionsManual =
    "Ends the options, for a\n.I TEXT\nthat begins with a hyphen.";

// The command of that name; null when there is none.
const CommandSpec* FindCommandSpec(std::string_view name);

}  // namespace nimbrel::cli
