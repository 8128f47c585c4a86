// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as the option table reads it, and the man page, --help
// and the completion scripts written from that table held against it.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/generate.h"
#include "cli/option_table.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::cli {
namespace {

using Command = Invocation::Command;
using nimbrel::testing::ReadBytes;

// The brackets keep word boundaries visible in a failure message: {"a b"} prints as [a b], {"a",
// "b"} as [a][b], and an empty argument as [].
std::string Join(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// Builds an expected result from a fresh Invocation, so a case spells out just what its command
// line should change. Whatever `more` does not touch is expected to keep its default, and an
// option that sets a field too many shows up as a difference.
Invocation Of(Command command, const std::vector<std::string>& files,
              const std::function<void(Invocation&)>& more = nullptr) {
  Invocation invocation;
  invocation.command = command;
  invocation.files = files;
  if (more) more(invocation);
  return invocation;
}

// Each case is parsed into an Invocation of its own and compared as a whole, so nothing set by one
// command line can leak into the next.
TEST(ParseArguments, UnderstoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    Invocation expected;
  };
  const Case cases[] = {
      {{"--help"}, Of(Command::kHelp, {})},
      {{"-h"}, Of(Command::kHelp, {})},
      {{"-V"}, Of(Command::kVersion, {})},
      {{"--version", "junk"}, Of(Command::kVersion, {})},
      {{"sort", "t.txt"}, Of(Command::kSort, {"t.txt"})},
      {{"sort", "-"}, Of(Command::kSort, {"-"})},
      {{"sort", "-yuo", "out", "t.txt"},
       Of(Command::kSort, {"t.txt"},
          [](Invocation& i) {
            // In "-yuo" the letters y and u take no value and o comes last, so its value is the
            // next word, "out", and "t.txt" is left as the FILE.
            i.yes = i.unique = true;
            i.output = "out";
          })},
      {{"sort", "-uyoout", "t.txt"},
       Of(Command::kSort, {"t.txt"},
          [](Invocation& i) {
            // Here o is followed by more characters in its own word. They are its value, "out",
            // and not the further letters o, u and t, although u is an option too.
            i.yes = i.unique = true;
            i.output = "out";
          })},
      {{"sort", "--output=o=1", "--yes", "--unique", "t.txt"},
       Of(Command::kSort, {"t.txt"},
          [](Invocation& i) {
            // The value starts after the first equals sign and may hold another: "--output=o=1"
            // gives "o=1".
            i.yes = i.unique = true;
            i.output = "o=1";
          })},
      {{"sort", "--output", "-", "--edit", "t.txt"},
       Of(Command::kSort, {"t.txt"},
          [](Invocation& i) {
            // A lone dash after an option that wants a value is that value, not an operand, so the
            // one FILE here is still "t.txt".
            i.output = "-";
            i.edit = true;
          })},
      // --help anywhere wins over what follows it, good or bad.
      {{"sort", "-y", "--help", "-x"}, Of(Command::kHelp, {})},
      {{"random", "-hx"}, Of(Command::kHelp, {})},
      {{"find", "--", "-x", "a.txt", "-"},
       Of(Command::kFind, {"a.txt", "-"},
          [](Invocation& i) { i.text = "-x"; })},
      {{"find", "cat", "a.txt", "-y", "b.txt"},
       Of(Command::kFind, {"a.txt", "b.txt"},
          [](Invocation& i) {
            // Options may stand between operands. The first operand is the TEXT, and the -y after
            // "a.txt" does not end the list of FILEs.
            i.text = "cat";
            i.yes = true;
          })},
      {{"random", "-n", "3", "--match", "cat", "--max-width=76", "--no-repeat",
        "--fortune", "a", "b"},
       Of(Command::kRandom, {"a", "b"},
          [](Invocation& i) {
            // A long option's value may be the next word, as for --match, or follow an equals
            // sign, as for --max-width; both forms are mixed here on purpose with flags that take
            // none.
            i.count = 3;
            i.match = "cat";
            i.max_width = 76;
            i.no_repeat = i.fortune = true;
          })},
      {{"random", "-n", "1234567890", "--max-width", "0076", "a"},
       Of(Command::kRandom, {"a"},
          [](Invocation& i) {
            // Leading zeros do not make a number octal: "0076" is 76. The next case has more
            // digits than a std::size_t can hold and expects its largest value,
            // static_cast<std::size_t>(-1), not an error.
            i.count = 1234567890;
            i.max_width = 76;
          })},
      {{"random", "-n", "99999999999999999999999", "a"},
       Of(Command::kRandom, {"a"},
          [](Invocation& i) { i.count = static_cast<std::size_t>(-1); })},
      {{"random", "-n12", "a"},
       Of(Command::kRandom, {"a"}, [](Invocation& i) { i.count = 12; })},
      {{"random", "--match", "-", "a"},
       Of(Command::kRandom, {"a"}, [](Invocation& i) { i.match = "-"; })},
      {{"dups", "--fold", "a", "b"},
       Of(Command::kDups, {"a", "b"}, [](Invocation& i) { i.fold = true; })},
      {{"add", "t.txt", "one", "-", "two"},
       Of(Command::kAdd, {"t.txt"},
          [](Invocation& i) {
            // Once add has its FILE, the operands after it are texts, kept in their order. The
            // dash among them stays a text and does not stand for standard input.
            i.texts = {"one", "-", "two"};
          })},
      {{"grab", "--all", "t.txt"},
       Of(Command::kGrab, {"t.txt"}, [](Invocation& i) { i.all = true; })},
      {{"random", "--daily", "--match", "cat", "a", "b"},
       Of(Command::kRandom, {"a", "b"},
          [](Invocation& i) {
            i.daily = true;
            i.match = "cat";
          })},
  };
  for (const Case& c : cases) {
    Invocation got;
    std::string error;
    EXPECT_TRUE(ParseArguments(c.args, got, error))
        << Join(c.args) << ": " << error;
    EXPECT_TRUE(got == c.expected) << Join(c.args);
  }
}

// As getopt_long takes them: a long option's unambiguous start, before a
// command too; and standard input for sort, find, random and dups without
// a FILE when it holds data, never for add or grab, whose FILE it is not.
// Without either, the commands that read taglines work on the default
// collection (add's one operand and find's are their TEXT). fortune's
// percentages stand before the FILE they weigh.
TEST(ParseArguments, PrefixesAndWaitingInput) {
  struct Case {
    std::vector<std::string> args;
    // Passed to ParseArguments as its last argument, so a case decides whether standard input
    // counts as holding data, whatever the test run's own input is.
    bool input_waiting;
    Invocation expected;
  };
  // For the cases whose one change is this flag. Their list of files stays empty: the collection
  // is marked by the flag, not by a path among the FILEs.
  const auto collection = [](Invocation& i) { i.default_collection = true; };
  const Case cases[] = {
      {{"--he"}, false, Of(Command::kHelp, {})},
      {{"--vers"}, false, Of(Command::kVersion, {})},
      {{"sort", "--uniq", "--out=o", "t"},
       false,
       Of(Command::kSort, {"t"},
          [](Invocation& i) {
            // A shortened name can carry its value after an equals sign as the full one can:
            // "--out=o" is "--output=o".
            i.unique = true;
            i.output = "o";
          })},
      {{"random", "--max-w", "76", "--no", "t"},
       false,
       Of(Command::kRandom, {"t"},
          [](Invocation& i) {
            // "--max-w" is long enough to rule out --match; one letter pair less far, "--ma" fits
            // both and is among the refusals below.
            i.max_width = 76;
            i.no_repeat = true;
          })},
      {{"dups", "--f", "t"},
       false,
       Of(Command::kDups, {"t"}, [](Invocation& i) { i.fold = true; })},
      {{"sort"}, true, Of(Command::kSort, {"-"})},
      {{"find", "cat"},
       true,
       Of(Command::kFind, {"-"}, [](Invocation& i) { i.text = "cat"; })},
      {{"random", "-n", "2"},
       true,
       Of(Command::kRandom, {"-"}, [](Invocation& i) { i.count = 2; })},
      {{"dups"}, true, Of(Command::kDups, {"-"})},
      {{"sort", "t"}, true, Of(Command::kSort, {"t"})},
      {{"random"}, false, Of(Command::kRandom, {}, collection)},
      {{"dups"}, false, Of(Command::kDups, {}, collection)},
      {{"grab"}, true, Of(Command::kGrab, {}, collection)},
      {{"find", "cat"},
       false,
       Of(Command::kFind, {},
          [](Invocation& i) {
            // With one operand find takes it as the TEXT, so no FILE is left. The same words with
            // input waiting, a few cases up, expect "-" as the FILE instead.
            i.default_collection = true;
            i.text = "cat";
          })},
      {{"add", "a quip"},
       true,
       Of(Command::kAdd, {},
          [](Invocation& i) {
            i.default_collection = true;
            i.texts = {"a quip"};
          })},
      {{"random", "-e", "70%", "work", "fun", "12.5%", "-"},
       true,
       Of(Command::kRandom, {"work", "fun", "-"},
          [](Invocation& i) {
            i.equal = true;
            // The list runs parallel to the files, with one entry for each: 70 belongs to "work",
            // nothing to "fun", and 12.5 to "-". The empty entry must stay in place, or 12.5 would
            // slide onto "fun".
            i.percents = {70.0, std::nullopt, 12.5};
          })},
      // A name that only looks like a percentage after one is no FILE of
      // its own; "./50%" is.
      {{"random", "100%", "./50%"},
       false,
       Of(Command::kRandom, {"./50%"},
          [](Invocation& i) { i.percents = {100.0}; })},
      {{"random", "-sc", "--length", "80", "-a", "t"},
       false,
       Of(Command::kRandom, {"t"},
          [](Invocation& i) {
            // "-sc" is two flags in one word. As no percentage is given, the list of percentages
            // is expected to stay as a fresh Invocation has it, without an empty entry for "t".
            i.short_only = true;
            i.show_source = true;
            i.length = 80;
            i.with_offensive = true;
          })},
  };
  for (const Case& c : cases) {
    Invocation got;
    std::string error;
    EXPECT_TRUE(ParseArguments(c.args, got, error, c.input_waiting))
        << Join(c.args) << ": " << error;
    EXPECT_TRUE(got == c.expected) << Join(c.args);
  }
  // The sums follow one rule: when each FILE has a percentage they must make exactly 100, and when
  // some FILE has none they must stay below it. So 70 + 20 fails for want of a FILE to take the
  // last 10, and 70 + 30 fails because "c" would get nothing, while 70 + 12.5 beside an unweighted
  // FILE is accepted above.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"find"}, "find takes TEXT and one or more FILEs"},
      {{"random", "--ma", "x", "t"},
       "option '--ma' is ambiguous; possibilities: '--match' '--max-width'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"sort", "--unique-ish", "t"}, "unknown option '--unique-ish' for sort"},
      {{"find", "--u", "a", "t"}, "unknown option '--u' for find"},
      {{"random", "70%"}, "a percentage must come before a FILE"},
      {{"random", "70%", "30%", "a"}, "a percentage must come before a FILE"},
      {{"random", "70%", "a", "40%", "b"},
       "the percentages add up to 110%, more than 100%"},
      {{"random", "70%", "a", "20%", "b"},
       "the percentages leave 10% and no FILE without one to take it"},
      {{"random", "70%", "a", "30%", "b", "c"},
       "the percentages take 100% and leave none for the FILEs without one"},
  };
  for (const auto& [args, why] : refused) {
    Invocation got;
    std::string error;
    // Input is said to be waiting for all of these, which shows that it can stand in for a missing
    // FILE but not for find's TEXT, nor for the FILE a percentage belongs to.
    EXPECT_FALSE(ParseArguments(args, got, error, true)) << Join(args);
    EXPECT_EQ(error, why) << Join(args);
  }
}

TEST(ParseArguments, BadUsageSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A few rows fix less obvious choices. "-yx" is blamed on -x alone, the letter that failed,
  // while "--count=2" is quoted with its value. An option that needs a value takes the next word
  // whatever it looks like, so "-n -3" complains about the number '-3' and "--max-width t" about
  // 't', not about a missing FILE. For --match an empty value and an absent one have different
  // messages.
  const Case cases[] = {
      {{}, "no command given"},
      {{"shuffle", "t"}, "unknown command 'shuffle'"},
      {{"sort"}, "sort takes one FILE"},
      {{"sort", "a", "b"}, "sort takes one FILE"},
      {{"find"}, "find takes TEXT and one or more FILEs"},
      {{"add"}, "add takes FILE and one or more TEXTs"},
      {{"grab", "a", "b"}, "grab takes one FILE"},
      {{"grab", "--daily", "t"}, "unknown option '--daily' for grab"},
      {{"random", "--all", "t"}, "unknown option '--all' for random"},
      {{"sort", "-o"}, "option '-o' needs a file name"},
      {{"sort", "-y", "--output"}, "option '--output' needs a file name"},
      {{"sort", "-x", "t"}, "unknown option '-x' for sort"},
      {{"sort", "-yx", "t"}, "unknown option '-x' for sort"},
      {{"find", "-u", "a", "t"}, "unknown option '-u' for find"},
      {{"random", "-y", "t"}, "unknown option '-y' for random"},
      {{"random", "--edit", "t"}, "unknown option '--edit' for random"},
      {{"random", "-o", "out", "t"}, "unknown option '-o' for random"},
      {{"dups", "-n", "2", "t"}, "unknown option '-n' for dups"},
      {{"random", "-R", "t"}, "unknown option '-R' for random"},
      {{"random", "--count=2", "t"}, "unknown option '--count=2' for random"},
      {{"sort", "--yes=no", "t"}, "option '--yes' takes no value"},
      {{"random", "--no-repeat=1", "t"}, "option '--no-repeat' takes no value"},
      {{"random", "-n", "0", "t"},
       "-n needs a whole number from 1 on, not '0'"},
      {{"random", "-n", "x", "t"},
       "-n needs a whole number from 1 on, not 'x'"},
      {{"random", "-n", "000", "t"},
       "-n needs a whole number from 1 on, not '000'"},
      {{"random", "-n", "-3", "t"},
       "-n needs a whole number from 1 on, not '-3'"},
      {{"random", "-n"}, "option '-n' needs a number"},
      {{"random", "--max-width", "t"},
       "--max-width needs a whole number from 1 on, not 't'"},
      {{"random", "--match", "", "t"}, "--match needs a text"},
      {{"random", "--match"}, "option '--match' needs a text"},
      {{"sort", "--edit", "t"},
       "--edit needs -o PATH: there is no file to open"},
  };
  for (const Case& c : cases) {
    Invocation got;
    std::string error;
    EXPECT_FALSE(ParseArguments(c.args, got, error)) << Join(c.args);
    // The wording is compared in full, so changing a message in the parser means changing its row
    // here.
    EXPECT_EQ(error, c.error) << Join(c.args);
  }
}

// --- the table against --help, the man page and the completions ----------
// Each is read as a user's tool would read it, not as the generator builds
// it: a generator that drops or misfiles an option fails here.

std::string Source(const std::string& path) {
  // The path is built from where this source lies, tests/cli, and two steps up to the root of the
  // tree, so with an absolute __FILE__ the working directory does not matter.
  return ReadBytes(
      (std::filesystem::path(__FILE__).parent_path() / "../.." / path)
          .string());
}

// The forms of the options `command` takes, "-o" and "--output" apart.
std::set<std::string> FormsOf(const CommandSpec& command) {
  std::set<std::string> forms;
  for (const OptionSpec& option : OptionTable()) {
    // An option's `commands` is a set of bits, one for each command that takes it.
    if ((option.commands & Bit(command.command)) == 0) continue;
    // An option may lack either form: a letter of 0 means no short one, an empty name no long one.
    // Adding such a form would make every comparison below fail on a word nobody can type.
    if (option.letter != 0) forms.insert(ShortForm(option));
    if (!option.name.empty()) forms.insert(LongForm(option));
  }
  return forms;
}

// Every word of `text` that looks like an option: a dash, then a letter,
// after a character that cannot be part of a word.
std::set<std::string> OptionWords(const std::string& text) {
  // The second group is the option; the first holds the character before it, since std::regex has
  // no lookbehind. It keeps the "-repeat" inside "--no-repeat" from counting as an option. An
  // equals sign is not part of a word, so "--output=FILE" yields "--output".
  static const std::regex kOption(R"((^|[\s'"{,(\[])(--?[A-Za-z][-A-Za-z]*))");
  std::set<std::string> words;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end;
       it != end; ++it) {
    words.insert((*it)[2]);
  }
  return words;
}

// The part of `text` from `start` to the next `stop` after it.
std::string Between(const std::string& text, const std::string& start,
                    const std::string& stop) {
  // The result still begins with `start`, which a caller that wants the bare content must cut off.
  // A missing `start` gives an empty text, so the comparison that follows fails instead of reading
  // some other section.
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  // Searching behind `start` keeps a `stop` that occurs inside `start` itself from ending the part
  // at once.
  const std::size_t to = text.find(stop, from + start.size());
  // When `stop` is missing, npos as the count takes everything up to the end of the text.
  return text.substr(from, to == std::string::npos ? to : to - from);
}

// roff's "\-" is a hyphen, and a font change such as "\fR" a break
// between words.
std::string Unroff(std::string text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == '-') {
      // Skips the backslash alone; the line after the branches then appends the hyphen, so
      // "\-\-yes" becomes "--yes".
      ++k;
    } else if (text[k] == '\\' && k + 2 < text.size() && text[k + 1] == 'f') {
      // Moves to the font's letter, which the loop's own step then passes, so "\fB\-y\fR" becomes
      // " -y ". The space matters: without it an option could stick to the word before it and
      // OptionWords would miss it.
      k += 2;
      out += ' ';
      continue;
    }
    out += text[k];
  }
  return out;
}

// "-yu" in a synopsis stands for -y and -u.
std::set<std::string> Expanded(const std::set<std::string>& words) {
  std::set<std::string> out;
  for (const std::string& word : words) {
    // Long options and single letters are whole already; what remains is a cluster such as "-yu",
    // whose letters each get a dash of their own.
    if (word.starts_with("--") || word.size() == 2) {
      out.insert(word);
      continue;
    }
    for (char letter : word.substr(1)) out.insert(std::string{'-', letter});
  }
  return out;
}

TEST(OptionTable, HelpNamesEveryCommandAndOption) {
  const std::string help = UsageText();
  for (const CommandSpec& command : CommandTable()) {
    // The space after the name keeps a command from passing because a longer name starts with it.
    EXPECT_THAT(help, ::testing::HasSubstr("nimbrel-cli " +
                                           std::string(command.name) + " "));
    for (const std::string& form : FormsOf(command)) {
      EXPECT_THAT(help, ::testing::HasSubstr(form)) << form;
    }
  }
  std::size_t longest = 0;
  std::size_t at = 0;
  while (at < help.size()) {
    const std::size_t end = help.find('\n', at);
    longest = std::max(longest, end - at);
    at = end + 1;
  }
  EXPECT_LE(longest, 78u) << "a line of --help is too long";
}

TEST(OptionTable, ManPageHasEveryOptionOfEachCommand) {
  const std::optional<std::string> filled =
      FillManPage(Source("packaging/nimbrel-cli.1"));
  ASSERT_TRUE(filled) << "the template lacks a marker";
  const std::string page = Unroff(*filled);
  for (const CommandSpec& command : CommandTable()) {
    const std::string name(command.name);
    // Reads one command's synopsis, from its own .B line to the next line break request, and opens
    // up clusters so that the way flags are grouped there does not matter.
    std::set<std::string> synopsis = Expanded(
        OptionWords(Between(page, ".B nimbrel-cli " + name + "\n", ".br")));
    std::set<std::string> wanted;
    for (const OptionSpec& option : OptionTable()) {
      // Options that each command takes are not expected in the single synopses; they are checked
      // with the entries under OPTIONS.
      if (option.commands == kEveryCommand) continue;
      if ((option.commands & Bit(command.command)) == 0) continue;
      // The synopsis shows one form per option, the letter if there is one: "-o" is wanted and
      // "--output" would be a surplus word.
      wanted.insert(option.letter ? ShortForm(option) : LongForm(option));
    }
    // Comparing sets for equality catches an option listed under the wrong command as well as one
    // left out.
    EXPECT_EQ(synopsis, wanted) << "the SYNOPSIS of " << name;
  }
  // Every option has its entry under OPTIONS, and nothing else is there.
  const std::string options = Between(page, ".SH OPTIONS", ".SH EXIT STATUS");
  std::set<std::string> entries;
  // Captures the line after each .TP, which is the entry's tag. Options mentioned in the
  // describing text below it are thus not mistaken for entries.
  const std::regex kEntry(R"(\.TP\n([^\n]*))");
  for (std::sregex_iterator it(options.begin(), options.end(), kEntry), end;
       it != end; ++it) {
    std::set<std::string> words = OptionWords(" " + (*it)[1].str());
    // One tag can hold both forms of an option, so it may add more than one word.
    entries.insert(words.begin(), words.end());
  }
  // Gathers the forms over all commands; the set drops the repeats of options that several
  // commands share.
  std::set<std::string> all;
  for (const CommandSpec& command : CommandTable()) {
    std::set<std::string> forms = FormsOf(command);
    all.insert(forms.begin(), forms.end());
  }
  EXPECT_EQ(entries, all);
}

TEST(OptionTable, BashCompletionOffersEachCommandsOptions) {
  const std::string script = BashCompletion();
  std::set<std::string> first;
  for (const CommandSpec& command : CommandTable()) {
    first.insert(std::string(command.name));
    const std::string name(command.name);
    // The command's branch of the script's case statement, which must stay on one line to be read
    // whole here.
    const std::string line = Between(script, "    " + name + ")", "\n");
    EXPECT_EQ(OptionWords(line), FormsOf(command)) << name;
  }
  // The first word: a command, --help or --version.
  const std::string line = Between(script, "compgen -W '", "'");
  std::set<std::string> words;
  std::size_t at = 0;
  // Between keeps its start text, so it is cut off before the list is split into words.
  const std::string list = line.substr(std::string("compgen -W '").size());
  while (at < list.size()) {
    // After the last word find returns npos, which the minimum turns into the list's end. For "add
    // sort" the first end is 3 and the next word starts at 4; then the end is 8, and `at` becomes
    // 9, which stops the loop.
    const std::size_t end = std::min(list.find(' ', at), list.size());
    words.insert(list.substr(at, end - at));
    at = end + 1;
  }
  for (const OptionSpec& option : OptionTable()) {
    // Before a command has been typed, the options common to all of them are offered too, in their
    // long form.
    if (option.commands == kEveryCommand) first.insert(LongForm(option));
  }
  EXPECT_EQ(words, first);
}

TEST(OptionTable, ZshCompletionOffersEachCommandsOptions) {
  const std::string script = ZshCompletion();
  for (const CommandSpec& command : CommandTable()) {
    const std::string name(command.name);
    const std::string block = Between(script, "        " + name + ")", ";;");
    // Without the flags of _arguments itself.
    std::set<std::string> offered = OptionWords(
        std::regex_replace(block, std::regex("_arguments( -[sS])*"), ""));
    // A branch may refer to the shared array instead of repeating its options. The name is
    // replaced here by the array's content, as zsh would do, before the sets are compared.
    if (block.find("$everywhere") != std::string::npos) {
      const std::set<std::string> everywhere =
          OptionWords(Between(script, "everywhere=(", "\n  )"));
      offered.insert(everywhere.begin(), everywhere.end());
    }
    EXPECT_EQ(offered, FormsOf(command)) << name;
    // The entry in the list of commands, a name and its description parted by a colon.
    EXPECT_THAT(script, ::testing::HasSubstr("'" + name + ":")) << name;
  }
}

// fish: "-s o -l output" under the condition naming the commands that take
// it; -h and -V under none.
TEST(OptionTable, FishCompletionOffersEachCommandsOptions) {
  const std::string script = FishCompletion();
  // The groups are the commands in the condition, the letter and the long name. Each is optional,
  // so a line that sets none of them still matches by its beginning.
  const std::regex kLine(
      R"(complete -c nimbrel-cli(?: -n '__fish_seen_subcommand_from ([a-z ]+)')?)"
      R"((?: -s (\w))?(?: -l ([-a-z]+))?)");
  std::map<std::string, std::set<std::string>> offered;
  std::set<std::string> everywhere;
  for (std::sregex_iterator it(script.begin(), script.end(), kLine), end;
       it != end; ++it) {
    std::set<std::string> forms;
    if ((*it)[2].matched) forms.insert("-" + (*it)[2].str());
    if ((*it)[3].matched) forms.insert("--" + (*it)[3].str());
    if (!(*it)[1].matched) {
      // A line without the subcommand condition applies everywhere. One that merely offers a
      // command name also lands here, but it has neither letter nor long name and adds nothing.
      everywhere.insert(forms.begin(), forms.end());
      continue;
    }
    std::istringstream commands((*it)[1].str());
    for (std::string name; commands >> name;) {
      offered[name].insert(forms.begin(), forms.end());
    }
  }
  for (const CommandSpec& command : CommandTable()) {
    const std::string name(command.name);
    // For a command the script does not mention, operator[] supplies an empty set, so the test
    // reports a difference rather than stopping.
    std::set<std::string> got = offered[name];
    got.insert(everywhere.begin(), everywhere.end());
    EXPECT_EQ(got, FormsOf(command)) << name;
    EXPECT_THAT(script, ::testing::HasSubstr("__fish_use_subcommand -a " +
                                             name + " -d '"))
        << name;
  }
}

// A template the generator cannot fill is refused, not installed short.
TEST(OptionTable, ManPageWithoutItsMarkersIsRefused) {
  const std::string synopsis = std::string(kSynopsisMarker) + "\n";
  const std::string options = std::string(kOptionsMarker) + "\n";
  // The complete template comes first as the control: it shows that the refusals after it are due
  // to the markers and not to the rest of the text.
  EXPECT_TRUE(FillManPage(".TH X\n" + synopsis + options));
  EXPECT_FALSE(FillManPage(".TH X\n" + synopsis));
  EXPECT_FALSE(FillManPage(".TH X\n" + options));
  // A marker that occurs twice is refused like a missing one, even though every marker is present.
  EXPECT_FALSE(FillManPage(".TH X\n" + synopsis + synopsis + options));
}

// $VISUAL and $EDITOR split as a shell splits them, nothing run.
TEST(EditorWords, SplitAsAShellWould) {
  // The rows tell near cases apart. Pieces that touch join into one word, so c"d"'e' is cde, and a
  // quoted nothing is one empty word while blank text gives no words. Inside double quotes a
  // backslash is dropped before a quotation mark but kept before b. Variables and backquotes stay
  // as written, and an unclosed quote yields no words at all, not those read before it.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"  \t ", {}},
      {"vi", {"vi"}},
      {"code --wait", {"code", "--wait"}},
      {"  emacs\t-nw  ", {"emacs", "-nw"}},
      {"sh -c \"vi \\\"$1\\\"\" sh", {"sh", "-c", "vi \"$1\"", "sh"}},
      {"sh -c 'exec vi \"$@\"' x", {"sh", "-c", "exec vi \"$@\"", "x"}},
      {"'/opt/My Editor/bin/ed' -x", {"/opt/My Editor/bin/ed", "-x"}},
      {"/opt/My\\ Editor/ed", {"/opt/My Editor/ed"}},
      {"\"a\\b\" c\"d\"'e'", {"a\\b", "cde"}},
      {"''", {""}},
      {"$HOME/ed `x`", {"$HOME/ed", "`x`"}},
      {"sh -c \"unterminated", {}},
      {"vi 'open", {}},
  };
  for (const auto& [command, words] : cases) {
    EXPECT_EQ(EditorWords(command), words) << command;
  }
}

}  // namespace
}  // namespace nimbrel::cli
