// SPDX-License-Identifier: GPL-3.0-or-later
// The command line read, and --help written, from the option table.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/option_table.h"
#include "cli/random.h"
#include "engine/messages/message_table.h"

namespace nimbrel::cli {

namespace {

using Command = Invocation::Command;

// The form an option's messages name it by: its long form if it has one.
std::string Canonical(const OptionSpec& option) {
  return option.name.empty() ? ShortForm(option) : LongForm(option);
}

// The long option `typed` ("--uniq") names among those `eligible` takes,
// as getopt_long reads it: the one of exactly that name, else the one it
// is an unambiguous start of. Null when none is, with `why` empty, or when
// several are, saying so in `why`.
template <typename Eligible>
const OptionSpec* FindLongOption(const std::string& typed, Eligible eligible,
                                 std::string& why) {
  std::vector<const OptionSpec*> starts;
  for (const OptionSpec& option : OptionTable()) {
    if (option.name.empty() || !eligible(option)) continue;
    const std::string form = LongForm(option);
    if (form == typed) return &option;
    if (typed.size() > 2 && form.starts_with(typed)) starts.push_back(&option);
  }
  if (starts.size() == 1) return starts.front();
  if (starts.size() > 1) {
    std::string possibilities;
    for (const OptionSpec* option : starts)
      possibilities += " '" + LongForm(*option) + "'";
    why = PhraseText(PhraseId::kAmbiguousOption, {typed, possibilities});
  }
  return nullptr;
}

// Parses the options and operands after the command's name.
class OptionParser {
 public:
  OptionParser(const CommandSpec& command, Invocation& result,
               std::string& error, bool input_waiting)
      : command_(command),
        result_(result),
        error_(error),
        input_waiting_(input_waiting) {}

  // Starts at 1 because args[0] is the command's name. Operands are only collected here and get
  // their meaning once the loop ends, so options may stand before, between or after them.
  bool Parse(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    bool options_end = false;
    for (next_ = 1; next_ < args.size(); ++next_) {
      // The length test comes before arg[0] is read, so an empty argument counts as an operand.
      // The exact "--" has to be tested before the prefix, or it would be taken for a long option
      // with no name.
      const std::string& arg = args[next_];
      // "-" alone is an operand: standard input.
      if (options_end || arg.size() < 2 || arg[0] != '-') {
        operands.push_back(arg);
      } else if (arg == "--") {
        options_end = true;
      } else if (arg.starts_with("--")) {
        if (!LongOption(args, arg)) return false;
      } else if (!ShortOptions(args, arg)) {
        return false;
      }
      // Returning here skips the operand check, so asking for help after a command is no error
      // when its FILE is absent.
      if (Done()) return true;
    }
    return Operands(operands);
  }

 private:
  // --help or --version: the rest is not looked at.
  bool Done() const {
    return result_.command == Command::kHelp ||
           result_.command == Command::kVersion;
  }

  bool Takes(const OptionSpec& option) const {
    return (option.commands & Bit(command_.command)) != 0;
  }

  bool Unknown(const std::string& option) {
    error_ = PhraseText(PhraseId::kUnknownOptionFor, {option, command_.name});
    return false;
  }

  // The option's apply function answers with an empty string on success, else with the reason,
  // which is put after the option's name to make the message.
  bool Apply(const OptionSpec& option, const std::string& value) {
    const std::string why = option.apply(result_, value);
    if (why.empty()) return true;
    error_ = Canonical(option) + " " + why;
    return false;
  }

  // An option's value: the rest of the word, else the next argument.
  bool Value(const std::vector<std::string>& args, const std::string& typed,
             const OptionSpec& option, std::string_view rest,
             std::string& value) {
    if (!rest.empty()) {
      value = rest;
      return true;
    }
    if (next_ + 1 >= args.size()) {
      error_ = PhraseText(PhraseId::kOptionNeeds, {typed, option.needs});
      return false;
    }
    value = args[++next_];
    return true;
  }

  // One or more letters after a single '-' ("-yo NAME", "-uyoNAME").
  bool ShortOptions(const std::vector<std::string>& args,
                    const std::string& arg) {
    // In "-uyoNAME" the switches u and y are applied at 1 and 2; o at 3 takes a value, so the text
    // from 4, "NAME", becomes that value and the word ends there.
    for (std::size_t at = 1; at < arg.size() && !Done(); ++at) {
      // The braces build a string of two characters; parentheses would choose the constructor that
      // takes a count and a character.
      const std::string typed{'-', arg[at]};
      const OptionSpec* option = nullptr;
      // The command is part of the match, so one letter can stand for different options under
      // different commands.
      for (const OptionSpec& candidate : OptionTable()) {
        if (candidate.letter == arg[at] && Takes(candidate))
          option = &candidate;
      }
      if (option == nullptr) return Unknown(typed);
      std::string value;
      if (!option->value.empty()) {
        return Value(args, typed, *option, std::string_view(arg).substr(at + 1),
                     value) &&
               Apply(*option, value);
      }
      if (!Apply(*option, value)) return false;
    }
    return true;
  }

  bool LongOption(const std::vector<std::string>& args,
                  const std::string& arg) {
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::string why;
    const OptionSpec* found = FindLongOption(
        name, [&](const OptionSpec& option) { return Takes(option); }, why);
    if (found == nullptr && why.empty()) return Unknown(arg);
    if (found == nullptr) {
      error_ = why;
      return false;
    }
    {
      const OptionSpec& option = *found;
      std::string value;
      if (!option.value.empty()) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (!Value(args, name, option, {}, value)) {
          return false;
        }
      } else if (equals != std::string::npos) {
        error_ = PhraseText(PhraseId::kOptionTakesNoValue, {name});
        return false;
      }
      return Apply(option, value);
    }
  }

  // sort, find, random and dups read standard input when no FILE is
  // given and it holds data, as sort, grep and shuf do.
  bool ReadsWaitingInput() const {
    switch (command_.command) {
      case Command::kSort:
      case Command::kFind:
      case Command::kRandom:
      case Command::kDups:
        return input_waiting_;
      default:
        return false;
    }
  }

  // random, find, dups, add and grab work on the default collection when
  // no FILE is given and standard input holds nothing.
  bool UsesDefaultCollection(const std::vector<std::string>& operands) const {
    switch (command_.command) {
      case Command::kRandom:
      case Command::kDups:
      case Command::kGrab:
        return operands.empty();
      case Command::kFind:
      case Command::kAdd:
        return operands.size() == 1;
      default:
        return false;
    }
  }

  bool Operands(std::vector<std::string>& operands) {
    if (result_.edit && !result_.output) {
      error_ = PhraseText(PhraseId::kEditNeedsOutput);
      return false;
    }
    if (command_.command == Command::kRandom &&
        !TakePercentages(operands, result_, error_)) {
      return false;
    }
    const std::size_t files_given =
        command_.operands == Operands::kTextFiles && !operands.empty()
            ? operands.size() - 1
            : operands.size();
    if (files_given == 0 && ReadsWaitingInput()) {
      operands.emplace_back(kStandardInputName);
    } else if (UsesDefaultCollection(operands)) {
      result_.default_collection = true;
      if (command_.command == Command::kFind) result_.text = operands[0];
      if (command_.command == Command::kAdd) result_.texts = operands;
      return true;
    }
    const std::string_view name = command_.name;
    switch (command_.operands) {
      case Operands::kFileTexts:
        if (operands.size() < 2) {
          error_ = PhraseText(PhraseId::kTakesFileAndTexts, {name});
          return false;
        }
        result_.files.assign(1, operands[0]);
        result_.texts.assign(operands.begin() + 1, operands.end());
        return true;
      case Operands::kTextFiles:
        if (operands.size() < 2) {
          error_ = PhraseText(PhraseId::kTakesTextAndFiles, {name});
          return false;
        }
        result_.text = operands[0];
        result_.files.assign(operands.begin() + 1, operands.end());
        return true;
      case Operands::kFiles:
      case Operands::kWeightedFiles:
        if (operands.empty()) {
          error_ = PhraseText(PhraseId::kTakesFiles, {name});
          return false;
        }
        break;
      case Operands::kOneFile:
        if (operands.size() != 1) {
          error_ = PhraseText(PhraseId::kTakesOneFile, {name});
          return false;
        }
        break;
    }
    result_.files = std::move(operands);
    return true;
  }

  static constexpr std::string_view kStandardInputName = "-";

  const CommandSpec& command_;
  Invocation& result_;
  std::string& error_;
  bool input_waiting_;
  std::size_t next_ = 1;
};

// Appends `words` to `out`, broken into lines of at most 78 columns, the
// continuation lines indented by `indent` columns; `column` is where the
// first word starts.
void Wrap(std::string& out, std::string_view words, std::size_t column,
          std::size_t indent) {
  constexpr std::size_t kWidth = 78;
  bool first = true;
  while (!words.empty()) {
    const std::size_t end = words.find(' ');
    const std::string_view word = words.substr(0, end);
    words = end == std::string_view::npos ? std::string_view()
                                          : words.substr(end + 1);
    // The 1 is the space before the word: at column 70 a word of 7 ends at 78 and stays, one of 8
    // moves down. A word is never split, so a very long one may still pass the width.
    if (!first && column + 1 + word.size() > kWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  out += '\n';
}

// "[-yu] [-o PATH] [--edit] FILE": the short switches together, then each
// other option in the table's order, then the operands.
std::string Synopsis(const CommandSpec& command) {
  const SynopsisParts parts = SynopsisOf(command);
  std::string others;
  for (const OptionSpec* option : parts.others) {
    others += " [" + (option->letter ? ShortForm(*option) : LongForm(*option));
    // Appended piecewise here and below: GCC 12 at -O3 warns falsely
    // (-Wrestrict, an overlap of 2^63 bytes) on " " + std::string.
    if (!option->value.empty()) others.append(" ").append(option->value);
    others += "]";
  }
  std::string text = parts.switches.empty() ? "" : " [-" + parts.switches + "]";
  return text + others + " " + std::string(OperandsText(command.operands));
}

// "-o, --output PATH", "-n COUNT", "--match TEXT".
std::string Label(const OptionSpec& option) {
  std::string label = ShortForm(option);
  if (option.letter != 0 && !option.name.empty()) label += ", ";
  label += LongForm(option);
  if (!option.value.empty()) label.append(" ").append(option.value);
  return label;
}

// The option's help as --help shows it: "random: " before the help of an
// option that only random takes.
std::string Help(const OptionSpec& option) {
  const std::string_view sole = SoleCommand(option);
  std::string help = sole.empty() ? "" : std::string(sole) + ": ";
  return help.append(option.help);
}

// "  LABEL  help...", the help starting at column `at`.
void Entry(std::string& out, const std::string& label, std::string_view help,
           std::size_t at) {
  out += "  " + label;
  // The label needs two columns before it and two after. With the help at 21, a label of 17 still
  // fits and one of 18 puts the help on the next line. This also keeps the unsigned subtraction
  // below from wrapping around.
  if (label.size() + 2 + 2 > at) {
    out += '\n';
    out.append(at, ' ');
  } else {
    out.append(at - 2 - label.size(), ' ');
  }
  Wrap(out, help, at, at);
}

}  // namespace

std::string UsageText() {
  std::string out;
  const std::string program = std::string(kProgramName) + " ";
  bool first = true;
  for (const CommandSpec& command : CommandTable()) {
    const std::string start =
        (first ? "Usage: " : "       ") + program + std::string(command.name);
    out += start;
    // Continuation lines start under the first option.
    Wrap(out, Synopsis(command), start.size(), start.size() + 1);
    first = false;
  }
  out += "       " + program + "--help | --version\n\n";
  Wrap(out,
       "Commands on tagline files (one tagline per line; - is standard "
       "input, which sort, find, random and dups read without a FILE when it "
       "is a pipe or a file; else random, find, dups, add and grab use the "
       "*.txt files of $XDG_DATA_HOME/nimbrel, and random then the system's "
       "fortune databases):",
       0, 0);
  for (const CommandSpec& command : CommandTable()) {
    Entry(out, std::string(command.name), command.help, 10);
  }
  Wrap(out,
       "Results go to standard output, in the first input's line end (LF "
       "when it has none); on a terminal, control characters show as "
       "escapes (\\033). A progress bar is drawn on standard error when it "
       "is a terminal other than the output's (none for TERM=dumb).",
       0, 0);
  out += '\n';
  out += "Options:\n";
  for (const OptionSpec& option : OptionTable()) {
    if (!IsProgramWide(option)) Entry(out, Label(option), Help(option), 21);
  }
  Entry(out, "--", kEndOfOptionsHelp, 21);
  for (const OptionSpec& option : OptionTable()) {
    if (IsProgramWide(option)) Entry(out, Label(option), Help(option), 21);
  }
  out +=
      "Short options combine: -yo PATH is -y -o PATH. A long option may be "
      "shortened\nto a start no other option of the command has: --uniq.\n\n";
  out +=
      "Exit status: sort and add: 0 done, 1 refused, answered No or failed.\n"
      "find, random and dups, as grep: 0 a line found, drawn or repeated, 1\n"
      "none, 2 a FILE that could not be read or another failure.\n"
      "Bad usage, an output that is an input, or standard output unwritable: "
      "2.\n";
  return out;
}

bool ParseArguments(const std::vector<std::string>& args, Invocation& result,
                    std::string& error, bool input_waiting) {
  result = Invocation{};
  if (args.empty()) {
    error = PhraseText(PhraseId::kNoCommand);
    return false;
  }
  const std::string& first = args[0];
  if (first.size() > 1 && first[0] == '-') {
    // Before a command only the program's own options stand.
    const OptionSpec* option = nullptr;
    if (first.starts_with("--")) {
      option = FindLongOption(first, IsProgramWide, error);
    } else {
      for (const OptionSpec& candidate : OptionTable()) {
        if (IsProgramWide(candidate) && first == ShortForm(candidate)) {
          option = &candidate;
        }
      }
    }
    if (option == nullptr) {
      if (error.empty()) error = PhraseText(PhraseId::kUnknownOption, {first});
      return false;
    }
    option->apply(result, "");
    return true;
  }
  const CommandSpec* command = FindCommandSpec(first);
  if (command == nullptr) {
    error = PhraseText(PhraseId::kUnknownCommand, {first});
    return false;
  }
  result.command = command->command;
  return OptionParser(*command, result, error, input_waiting).Parse(args);
}

bool StandardInputWaiting() {
  struct stat info;
  if (::fstat(STDIN_FILENO, &info) != 0) return false;
#ifdef S_ISSOCK  // Windows has no sockets among its files
  if (S_ISSOCK(info.st_mode)) return true;
#endif
  return S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode);
}

}  // namespace nimbrel::cli
