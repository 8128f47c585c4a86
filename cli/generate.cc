// SPDX-License-Identifier: GPL-3.0-or-later
// The man page's option parts and the shells' completions, written from
// the option table as --help is.
#include "cli/generate.h"

#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.h"

namespace nimbrel::cli {

namespace {

// A value that names a file: the shells offer file names for it.
bool TakesFile(const OptionSpec& option) { return option.value == "PATH"; }

// What a completion shows while a value is typed: "a number" -> "number".
std::string_view ValueMessage(const OptionSpec& option) {
  // The view returned points into the option's own text, so nothing is copied. The order of the
  // two articles doesn't matter: "an " has an "n" where "a " has its space, so a text can begin
  // with only one of them.
  std::string_view needs = option.needs;
  for (std::string_view article : {"a ", "an "}) {
    if (needs.starts_with(article)) return needs.substr(article.size());
  }
  return needs;
}

std::string Joined(const std::vector<std::string>& words,
                   std::string_view between) {
  std::string out;
  for (const std::string& word : words) {
    // The separator goes in only once something has been written, so the result neither begins nor
    // ends with one, and an empty list gives an empty string.
    if (!out.empty()) out += between;
    out += word;
  }
  return out;
}

// The forms of every option `command` takes, as a user types them.
std::vector<std::string> FormsOf(const CommandSpec& command) {
  std::vector<std::string> forms;
  for (const OptionSpec& option : OptionTable()) {
    // `commands` is a set of bits, one for each command that takes the option. A letter of 0 means
    // no short form and an empty name no long form, so each option kept adds up to two words.
    if ((option.commands & Bit(command.command)) == 0) continue;
    if (option.letter != 0) forms.push_back(ShortForm(option));
    if (!option.name.empty()) forms.push_back(LongForm(option));
  }
  return forms;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandSpec& command : CommandTable()) {
    names.emplace_back(command.name);
  }
  return names;
}

// --- roff ------------------------------------------------------------------

// An option's form in roff, where "-" is a hyphen only as "\-".
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

// The tag line of an option's entry: ".BI \-o " PATH" "\fR, \fP\-\-output "
// PATH", ".BR \-y ", " \-\-yes", ".B \-\-fold".
std::string ManTag(const OptionSpec& option) {
  const std::string value(option.value);
  // The short form leads when there is one. The long form follows only when both exist, so an
  // option with a single form is tagged once.
  const std::string first =
      Roff(option.letter != 0 ? ShortForm(option) : LongForm(option));
  const bool both = option.letter != 0 && !option.name.empty();
  if (value.empty()) {
    // .BR sets its arguments in bold and roman by turns, so the quoted ", " between the two forms
    // comes out roman.
    return both ? ".BR " + first + " \", \" " + Roff(LongForm(option))
                : ".B " + first;
  }
  std::string tag = ".BI " + first + " \" " + value + "\"";
  if (both) {
    // .BI alternates bold and italic, and this adds its third and fourth arguments. The third is
    // bold, so \fR drops to roman for the comma and \fP goes back to bold for the long form. The
    // last value isn't quoted and must be a single word.
    tag += " \"\\fR, \\fP" + Roff(LongForm(option)) + " \" " + value;
  }
  return tag;
}

std::string ManEntry(const OptionSpec& option) {
  // .TP takes the next input line as the entry's tag, so the tag must follow it at once, before
  // any text.
  std::string entry = ".TP\n" + ManTag(option) + "\n";
  const std::string_view sole = SoleCommand(option);
  // .BR sets the command's name bold and the colon roman with no space between them, which reads
  // as "For sort:".
  if (!sole.empty()) entry += "For\n.BR " + std::string(sole) + " :\n";
  return entry.append(option.manual).append("\n");
}

std::string ManOptions() {
  // Two passes over the table put the program-wide options after the "--" entry and the others
  // before it, each group keeping the table's order.
  std::string out;
  for (const OptionSpec& option : OptionTable()) {
    if (!IsProgramWide(option)) out += ManEntry(option);
  }
  out += ".TP\n.B \\-\\-\n" + std::string(kEndOfOptionsManual) + "\n";
  for (const OptionSpec& option : OptionTable()) {
    if (IsProgramWide(option)) out += ManEntry(option);
  }
  return out;
}

// ".B nimbrel-cli sort", then a line for each option, then the operands.
std::string ManSynopsis() {
  std::string out;
  for (const CommandSpec& command : CommandTable()) {
    out += ".B nimbrel-cli " + std::string(command.name) + "\n";
    const SynopsisParts parts = SynopsisOf(command);
    if (!parts.switches.empty()) {
      // .RB joins its arguments without spaces, in roman and bold by turns, so the brackets are
      // roman and the switches between them bold, as in "[-abc]".
      out += ".RB [ \\-" + parts.switches + " ]\n";
    }
    for (const OptionSpec* option : parts.others) {
      const std::string form =
          Roff(option->letter ? ShortForm(*option) : LongForm(*option));
      if (option->value.empty()) {
        out += ".RB [ " + form + " ]\n";
      } else {
        // The value needs a third font, which .RB doesn't have, so .IR on a line of its own sets
        // it italic and closes the bracket in roman. The line break between the two becomes the
        // space in "[-o PATH]".
        out += ".RB [ " + form + "\n.IR " + std::string(option->value) + " ]\n";
      }
    }
    std::string_view operands = OperandsText(command.operands);
    const bool repeated = operands.ends_with("...");
    // The dots are cut off so that .I doesn't slant them: "FILE..." becomes ".I FILE" and then a
    // plain line of dots. That line starts with \&, since roff would take a leading dot for a
    // request.
    if (repeated) operands.remove_suffix(3);
    out += ".I " + std::string(operands) + "\n";
    if (repeated) out += "\\&...\n";
    // Without the break, roff would fill the lines and run one command's synopsis into the next.
    out += ".br\n";
  }
  std::vector<std::string> own;
  for (const OptionSpec& option : OptionTable()) {
    // Program-wide options appear here by their long form alone, so each of them needs a name.
    if (IsProgramWide(option)) own.push_back(Roff(LongForm(option)));
  }
  return out + ".B nimbrel-cli\n.BR " + Joined(own, " \" | \" ") + "\n";
}

// Replaces the one line that is `marker` with `text`; false when there is
// not exactly one.
bool ReplaceMarker(std::string& page, std::string_view marker,
                   const std::string& text) {
  // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // "..." + std::string, as in arguments.cc.
  std::string line(1, '\n');
  // With a newline on both sides, the marker matches only as a whole line. It can't be the page's
  // first line, which has no newline before it.
  line.append(marker).append("\n");
  const std::size_t at = page.find(line);
  // The second search starts at the newline that ends the first match, because two markers on
  // adjoining lines share that newline. Starting past it would miss the second one.
  if (at == std::string::npos ||
      page.find(line, at + line.size() - 1) != std::string::npos) {
    return false;
  }
  // The newline before the marker stays and the one after it goes, so `text` has to end with its
  // own newline, as the synopsis and the options both do.
  page.replace(at + 1, line.size() - 1, text);
  return true;
}

// --- the shells ------------------------------------------------------------

// `text` inside a shell's single quotes.
std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside a shell's single quotes, so the quotes are closed, an
      // escaped quote is added and they are opened again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The description of a zsh _arguments item, inside its brackets.
std::string ZshBracketed(std::string_view text) {
  std::string out;
  for (char c : text) {
    // An unescaped "]" would end the description early, and a backslash would be taken as escaping
    // what follows it.
    if (c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// An option as _arguments takes it, each part in single quotes:
// '(-o --output)'{-o+,--output=}'[write the result to PATH]:file name:_files'.
std::string ZshSpec(const OptionSpec& option) {
  const bool both = option.letter != 0 && !option.name.empty();
  const bool value = !option.value.empty();
  // To _arguments, "+" means the value may follow the letter in the same word or be the next word,
  // and "=" means it may follow an equals sign or be the next word.
  const std::string shorter = ShortForm(option) + (value ? "+" : "");
  const std::string longer = LongForm(option) + (value ? "=" : "");
  std::string excluded;
  if (IsProgramWide(option)) {
    // In an exclusion list "-" stands for all options and "*" for the remaining operands, so
    // little else is offered once a program-wide option is typed.
    excluded = "'(- *)'";
  } else if (both) {
    // Each form shuts out the other as well as itself, so -o is no longer offered after --output.
    excluded = "'(" + ShortForm(option) + " " + LongForm(option) + ")'";
  }
  std::string tail = "[" + ZshBracketed(Summary(option.help)) + "]";
  if (value) {
    // The text between the colons is the message and what follows is the action. With no action,
    // zsh shows the message and offers nothing to pick.
    tail += ":" + std::string(ValueMessage(option)) + ":";
    if (TakesFile(option)) tail += "_files";
  }
  // The braces must stay outside the quotes: zsh expands them into two specs, each with the same
  // exclusions and description. Quoted, they would be plain characters.
  if (both)
    return excluded + "{" + shorter + "," + longer + "}" + ShellQuoted(tail);
  return excluded + ShellQuoted((option.letter ? shorter : longer) + tail);
}

std::vector<std::string> ZshOperands(Operands operands) {
  // These strings are already quoted for the shell and go into the script as they are. An operand
  // with nothing after its last colon is free text, for which no files are offered.
  switch (operands) {
    case Operands::kOneFile:
      return {"'1:tagline file:_files'"};
    case Operands::kTextFiles:
      return {"'1:text:'", "'*:tagline file:_files'"};
    case Operands::kFiles:
    case Operands::kWeightedFiles:
      return {"'*:tagline file:_files'"};
    case Operands::kFileTexts:
      return {"'1:tagline file:_files'", "'*:tagline text:'"};
  }
  return {};
}

// `text` inside fish's single quotes.
std::string FishQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// One arm of bash's `case $prev in`: the options in `patterns`, then
// `body`, then the return; none without options.
std::string BashOptionArm(const std::vector<std::string>& patterns,
                          std::string_view body) {
  // An arm with no pattern would be a syntax error in bash and spoil the whole script. `body` must
  // end with a newline, since "return" follows it directly.
  if (patterns.empty()) return {};
  return "    " + Joined(patterns, " | ") + ")\n" + std::string(body) +
         "      return\n"
         "      ;;\n";
}

}  // namespace

std::optional<std::string> FillManPage(std::string_view page) {
  std::string out(page);
  // The replacements are made in a copy and the second works on the result of the first, so a
  // failure in either returns nothing rather than a half-filled page.
  if (!ReplaceMarker(out, kSynopsisMarker, ManSynopsis()) ||
      !ReplaceMarker(out, kOptionsMarker, ManOptions())) {
    return std::nullopt;
  }
  return out;
}

std::string BashCompletion() {
  // These are the candidates for the first word: the command names, joined in the loop below by
  // the long forms of the program-wide options.
  std::vector<std::string> first = CommandNames();
  std::vector<std::string> files;
  std::vector<std::string> values;
  for (const OptionSpec& option : OptionTable()) {
    if (IsProgramWide(option)) first.push_back(LongForm(option));
    if (option.value.empty()) continue;
    std::vector<std::string>& list = TakesFile(option) ? files : values;
    if (option.letter != 0) list.push_back(ShortForm(option));
    if (!option.name.empty()) list.push_back(LongForm(option));
    // A file's letter may end a run of switches: "-yo".
    if (option.letter != 0 && TakesFile(option)) {
      // In "-yo" the "y" matches [!-] and the "o" the letter. A plain "-o" has nothing for [!-] to
      // match, which is why the short form is listed as well.
      list.push_back(std::string("-*[!-]") + option.letter);
    }
  }
  // compgen -W splits its list by IFS, so the subshell sets it to a space for the joined words,
  // while the newline set outside splits what compgen prints. The `case $prev` comes before
  // anything that depends on the command, so an option's value is completed alike for all
  // commands.
  std::string out =
      "# SPDX-License-Identifier: GPL-3.0-or-later\n"
      "# bash completion for nimbrel-cli, written from its option table.\n"
      "# Self-contained: it needs nothing of the bash-completion package,\n"
      "# which loads it from its completions folder.\n"
      "\n"
      "_nimbrel_cli() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]}\n"
      "  local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  local command=${COMP_WORDS[1]}\n"
      "  # One name a line, so that a name with spaces stays one word.\n"
      "  local IFS=$'\\n'\n"
      "  COMPREPLY=()\n"
      "\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "    COMPREPLY=($(IFS=' '; compgen -W '" +
      Joined(first, " ") +
      "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case $prev in\n";
  out += BashOptionArm(files,
                       "      compopt -o filenames 2>/dev/null\n"
                       "      COMPREPLY=($(compgen -f -- \"$cur\"))\n");
  // This arm leaves COMPREPLY empty and returns, so that file names aren't offered where a number,
  // say, is expected.
  out += BashOptionArm(values,
                       "      # A value that is no file: nothing to offer.\n");
  out += "  esac\n";
  for (const CommandSpec& command : CommandTable()) {
    if (command.operands != Operands::kFileTexts) continue;
    const std::string name(command.name);
    // Word 0 is the program, 1 the command and 2 the FILE, so a TEXT is word 3 or later. A word
    // beginning with "-" goes on, to be offered the options.
    out += "  # " + name +
           " takes FILE, then TEXTs, which are not files.\n"
           "  [ \"$command\" = " +
           name +
           " ] && [ \"$COMP_CWORD\" -gt 2 ] && [[ $cur != -* ]] && return\n";
  }
  out +=
      "  local options\n"
      "  case $command in\n";
  for (const CommandSpec& command : CommandTable()) {
    out += "    " + std::string(command.name) + ") options='" +
           Joined(FormsOf(command), " ") + "' ;;\n";
  }
  out +=
      "    *) return ;;\n"
      "  esac\n"
      "  # A lone \"-\" is standard input, but the one being typed may begin "
      "an\n"
      "  # option: offer the options, as zsh does.\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(IFS=' '; compgen -W \"$options\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "}\n"
      "\n"
      "complete -F _nimbrel_cli nimbrel-cli\n";
  return out;
}

std::string ZshCompletion() {
  std::string out =
      "#compdef nimbrel-cli\n"
      "# SPDX-License-Identifier: GPL-3.0-or-later\n"
      "# zsh completion for nimbrel-cli, written from its option table.\n"
      "\n"
      "_nimbrel-cli() {\n"
      "  local curcontext=$curcontext state line\n"
      "  local -a commands everywhere\n"
      "  commands=(\n";
  for (const CommandSpec& command : CommandTable()) {
    // _describe splits each entry at its first colon into the name and its description.
    out += "    " +
           ShellQuoted(std::string(command.name) + ":" +
                       std::string(Summary(command.help))) +
           "\n";
  }
  out +=
      "  )\n"
      "  everywhere=(\n";
  for (const OptionSpec& option : OptionTable()) {
    if (IsProgramWide(option)) out += "    " + ZshSpec(option) + "\n";
  }
  // "*::" narrows $words to the operands, so $words[1] below is the command and the inner
  // _arguments sees a command line of its own. When a state is set, _arguments returns non-zero
  // and control goes on to the case.
  out +=
      "  )\n"
      "  _arguments -C $everywhere \\\n"
      "    '1:command:->command' \\\n"
      "    '*::argument:->argument' && return\n"
      "  case $state in\n"
      "    command)\n"
      "      _describe -t commands 'nimbrel-cli command' commands\n"
      "      ;;\n"
      "    argument)\n"
      "      case $words[1] in\n";
  for (const CommandSpec& command : CommandTable()) {
    // -s lets single-letter options be run together, and -S stops offering options after "--".
    out += "        " + std::string(command.name) +
           ")\n"
           "          _arguments -s -S $everywhere";
    for (const OptionSpec& option : OptionTable()) {
      // Program-wide options already come in through $everywhere and would otherwise be listed
      // twice.
      if (IsProgramWide(option) ||
          (option.commands & Bit(command.command)) == 0) {
        continue;
      }
      out += " \\\n            " + ZshSpec(option);
    }
    for (const std::string& operand : ZshOperands(command.operands)) {
      out += " \\\n            " + operand;
    }
    out += "\n          ;;\n";
  }
  // zsh loads this file as the body of the function, so the first completion only defines
  // _nimbrel-cli. The closing call makes that first one give answers too.
  out +=
      "      esac\n"
      "      ;;\n"
      "  esac\n"
      "}\n"
      "\n"
      "_nimbrel-cli \"$@\"\n";
  return out;
}

std::string FishCompletion() {
  const std::string complete = "complete -c nimbrel-cli";
  std::string out =
      "# SPDX-License-Identifier: GPL-3.0-or-later\n"
      "# fish completion for nimbrel-cli, written from its option table.\n"
      "\n"
      "# No file names but where a command takes them.\n" +
      complete + " -f\n";
  for (const CommandSpec& command : CommandTable()) {
    out += complete + " -n __fish_use_subcommand -a " +
           std::string(command.name) + " -d " +
           FishQuoted(Summary(command.help)) + "\n";
  }
  for (const OptionSpec& option : OptionTable()) {
    std::string line = complete;
    // A program-wide option gets no condition and is offered everywhere. Any other gets one line
    // naming all its commands, and fish's test holds when one of them has been typed.
    if (!IsProgramWide(option)) {
      std::vector<std::string> takers;
      for (const CommandSpec& command : CommandTable()) {
        if ((option.commands & Bit(command.command)) != 0) {
          takers.emplace_back(command.name);
        }
      }
      line += " -n " +
              FishQuoted("__fish_seen_subcommand_from " + Joined(takers, " "));
    }
    // fish takes the bare letter and name without dashes, so ShortForm and LongForm aren't used
    // here.
    if (option.letter != 0) line += std::string(" -s ") + option.letter;
    if (!option.name.empty()) line += " -l " + std::string(option.name);
    // Both kinds require a value: -r -F offers file names for it, and -x, which is -r with -f,
    // offers none.
    if (!option.value.empty()) line += TakesFile(option) ? " -r -F" : " -x";
    out += line + " -d " + FishQuoted(Summary(option.help)) + "\n";
  }
  // The operands: tagline files, but the TEXTs after add's FILE.
  for (const CommandSpec& command : CommandTable()) {
    std::string condition =
        "__fish_seen_subcommand_from " + std::string(command.name);
    if (command.operands == Operands::kFileTexts) {
      // `commandline -opc` lists the words before the one being typed. Two of them, the program
      // and the command, mean that the FILE is being typed; after it there are three and no files
      // are offered.
      condition += "; and test (count (commandline -opc)) -eq 2";
    }
    // -F brings back, under this condition, the file names that the first "complete" line turned
    // off.
    out += complete + " -n " + FishQuoted(condition) + " -F\n";
  }
  return out;
}

}  // namespace nimbrel::cli
