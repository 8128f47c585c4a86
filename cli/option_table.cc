// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/option_table.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace nimbrel::cli {

namespace {

using Command = Invocation::Command;

constexpr CommandSpec kCommands[] = {
    {"sort", Command::kSort, Operands::kOneFile,
     "write FILE's non-empty lines in ascending byte order, any number of "
     "them"},
    {"find", Command::kFind, Operands::kTextFiles,
     "write every line of the FILEs that contains TEXT, case ignored; a FILE "
     "that cannot be read is named, and the others are searched; an output "
     "that is one of them (>> FILE) is refused"},
    {"random", Command::kRandom, Operands::kFiles,
     "print one tagline drawn at random from all the FILEs' non-empty lines, "
     "every one with the same chance"},
    {"dups", Command::kDups, Operands::kFiles,
     "list the taglines that occur more than once: the count and the "
     "tagline, then a line FILE:LINE for every place it stands; exit 1 when "
     "there are none"},
    {"add", Command::kAdd, Operands::kFileTexts,
     "append each TEXT to FILE as a tagline, in FILE's line end, unless FILE "
     "holds it already (as dups --fold compares), which is noted; an empty "
     "or blank TEXT is refused; FILE is replaced only when complete, and "
     "created when missing"},
    {"grab", Command::kGrab, Operands::kOneFile,
     "read a mail message from standard input and add the tagline under it "
     "to FILE as add does: the last line of its last lines that begins with "
     "'... ' (the mark dropped), else a signature of one line; quoted and "
     "forwarded taglines are another's"},
};

// A count or width: a whole number from 1 on. One too large to hold is
// the largest there is: more taglines, or columns, than any file holds.
bool ParseNumber(const std::string& text, std::size_t& number) {
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc::result_out_of_range) {
    number = std::numeric_limits<std::size_t>::max();
  }
  return number > 0;
}

std::string Number(const std::string& value, std::size_t& number) {
  if (ParseNumber(value, number)) return {};
  return "needs a whole number from 1 on, not '" + value + "'";
}

std::string Only(Invocation& invocation, Command command) {
  invocation = Invocation{};
  invocation.command = command;
  return {};
}

constexpr CommandSet kRandomOnly = Bit(Command::kRandom);

const OptionSpec kOptions[] = {
    {'o', "output", "PATH", "a file name", kSortFind,
     "write the result to PATH (relative to the working folder, or "
     "absolute); for sort, FILE itself sorts FILE in place",
     [](Invocation& i, const std::string& v) {
       i.output = v;
       return std::string();
     }},
    {'y', "yes", "", "", kSortFind,
     "answer Yes when asked to overwrite a file (without -y the question is "
     "asked on the terminal, and answered No when there is none)",
     [](Invocation& i, const std::string&) {
       i.yes = true;
       return std::string();
     }},
    {'u', "unique", "", "", Bit(Command::kSort),
     "sort: write each tagline once, dropping exact duplicates",
     [](Invocation& i, const std::string&) {
       i.unique = true;
       return std::string();
     }},
    {'n', "", "COUNT", "a number", kRandomOnly,
     "random: COUNT different taglines (a text that stands twice is one), "
     "one per line; all of them if there are fewer",
     [](Invocation& i, const std::string& v) { return Number(v, i.count); }},
    {0, "match", "TEXT", "a text", kRandomOnly,
     "random: only taglines holding TEXT, case ignored as find ignores it",
     [](Invocation& i, const std::string& v) {
       if (v.empty()) return std::string("needs a text");
       i.match = v;
       return std::string();
     }},
    {0, "max-width", "N", "a number", kRandomOnly,
     "random: only taglines at most N columns wide as a terminal draws them "
     "(a wide East Asian character or an emoji takes two, colour codes "
     "none)",
     [](Invocation& i, const std::string& v) {
       return Number(v, i.max_width);
     }},
    {0, "no-repeat", "", "", kRandomOnly,
     "random: a rotation, no tagline again until every one has come; kept "
     "in $XDG_STATE_HOME/nimbrel (default ~/.local/state/nimbrel) for each "
     "set of FILEs and choice of --match, --max-width and --fortune",
     [](Invocation& i, const std::string&) {
       i.no_repeat = true;
       return std::string();
     }},
    {0, "fortune", "", "", kRandomOnly,
     "random: each FILE is a fortune database (entries between lines "
     "holding only %), or a folder of them (the files with a .dat beside "
     "them); a .dat index and a link to a database already named are passed "
     "over, as fortune passes them; every line of an entry must fit "
     "--max-width",
     [](Invocation& i, const std::string&) {
       i.fortune = true;
       return std::string();
     }},
    {0, "daily", "", "", kRandomOnly,
     "random: the tagline of the day, the same all day (local time) in "
     "every run for the same FILEs and choice, drawn anew each day",
     [](Invocation& i, const std::string&) {
       i.daily = true;
       return std::string();
     }},
    {0, "all", "", "", Bit(Command::kGrab),
     "grab: every line of the message that begins with '... ', not only the "
     "last",
     [](Invocation& i, const std::string&) {
       i.all = true;
       return std::string();
     }},
    {0, "fold", "", "", Bit(Command::kDups),
     "dups: also count as the same taglines that differ only in letter case "
     "and runs of spaces",
     [](Invocation& i, const std::string&) {
       i.fold = true;
       return std::string();
     }},
    {0, "edit", "", "", kSortFind,
     "open PATH in the text editor: the one nimbrel.ini in the working "
     "folder names, else $VISUAL or $EDITOR (split as a shell splits), else "
     "editor or vi; on a terminal, wait for it; without one, only "
     "nimbrel.ini's, $VISUAL or a desktop's xdg-open",
     [](Invocation& i, const std::string&) {
       i.edit = true;
       return std::string();
     }},
    {'h', "help", "", "", kEveryCommand, "show this text",
     [](Invocation& i, const std::string&) { return Only(i, Command::kHelp); }},
    {'V', "version", "", "", kEveryCommand, "show the version and the licence",
     [](Invocation& i, const std::string&) {
       return Only(i, Command::kVersion);
     }},
};

}  // namespace

std::span<const CommandSpec> CommandTable() { return kCommands; }
std::span<const OptionSpec> OptionTable() { return kOptions; }

std::string ShortForm(const OptionSpec& option) {
  return option.letter == 0 ? std::string() : std::string{'-', option.letter};
}

std::string LongForm(const OptionSpec& option) {
  return option.name.empty() ? std::string() : "--" + std::string(option.name);
}

const CommandSpec* FindCommandSpec(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace nimbrel::cli
