// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/option_table.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "engine/messages/message_table.h"

namespace nimbrel::cli {

namespace {

using Command = Invocation::Command;

// The value in each row's second column is a bit position: Bit() shifts 1 by it, and the
// CommandSet of an option is tested against that bit. Scans of this table go from the first row to
// the last, so its order is also the order CommandTable() hands out. Command::kHelp and
// Command::kVersion have no row; they enter an Invocation through the -h and -V options, and
// FindCommandSpec("help") gives null.
constexpr CommandSpec kCommands[] = {
    {"sort", Command::kSort, Operands::kOneFile,
     "write FILE's non-empty lines in ascending byte order, any number of "
     "them"},
    {"find", Command::kFind, Operands::kTextFiles,
     "write every line of the FILEs that contains TEXT, case ignored; a FILE "
     "that cannot be read is named, and the others are searched; an output "
     "that is one of them (>> FILE) is refused"},
    {"random", Command::kRandom, Operands::kWeightedFiles,
     "print one tagline drawn at random from all the FILEs' non-empty lines, "
     "every one with the same chance; 'N%' before a FILE gives it that "
     "chance, the FILEs without one sharing the rest, as fortune shares "
     "them (random 70% work 30% fun)"},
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
    {"convert", Command::kConvert, Operands::kOneFile,
     "write FILE's taglines to -o PATH as a fortune database, one entry "
     "each, with the strfile index PATH.dat fortune reads; with --fortune, "
     "FILE's entries as a tagline file; refused, with nothing written, when "
     "a tagline is a lone '%' or an entry has more than one line of text"},
};

// A count or width: a whole number from 1 on. One too large to hold is
// the largest there is: more taglines, or columns, than any file holds.
bool ParseNumber(const std::string& text, std::size_t& number) {
  // The whole text is checked for digits first because std::from_chars stops quietly at the first
  // character it can't use: "12abc" would otherwise count as 12. A sign, a space or an empty text
  // fails here too, and `number` keeps what it held.
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  // On overflow std::from_chars leaves `number` as it was, so the largest value has to be stored
  // by hand. With a 64-bit size_t, a text of thirty nines ends as 18446744073709551615 and is
  // accepted.
  if (error == std::errc::result_out_of_range) {
    number = std::numeric_limits<std::size_t>::max();
  }
  // Zero is the one value that gets this far and is refused: "0" and "000" fail, "007" gives 7. By
  // then the zero has been stored, so `number` means something only when the result is true.
  return number > 0;
}

// Turns ParseNumber's yes or no into what OptionSpec::apply must return: an empty text for
// success, else the message with the refused value in it. The number goes straight into the
// caller's field, so a row needs nothing more than this call.
std::string Number(const std::string& value, std::size_t& number) {
  if (ParseNumber(value, number)) return {};
  return PhraseText(PhraseId::kNeedsNumber, {value});
}

// Assigning a fresh Invocation drops whatever earlier options stored, so after `sort -u` a -h
// leaves nothing but the help command, with `unique` back at its default. It can't fail, hence the
// empty text.
std::string Only(Invocation& invocation, Command command) {
  invocation = Invocation{};
  invocation.command = command;
  return {};
}

// A single bit, which is why SoleCommand answers "random" for the rows that use it alone. A row
// that adds another command's bit, as --fortune does with convert, has no sole command any more.
constexpr CommandSet kRandomOnly = Bit(Command::kRandom);

// Rows are filled by position, in the order of OptionSpec's fields, so a new row must give all
// eight, with "" for a name, value or needs it lacks. The row order shows: SynopsisOf joins the
// switch letters as they come here. The lambdas capture nothing, which is what lets them turn into
// the plain function pointer `apply`.
const OptionSpec kOptions[] = {
    {'o', "output", "PATH", "a file name", kSortFind | Bit(Command::kConvert),
     "write the result to PATH (relative to the working folder, or "
     "absolute); for sort, FILE itself sorts FILE in place",
     R"roff(Writes the result to
.IR PATH ,
relative to the working directory or absolute, instead of to standard
output.
When
.I PATH
exists, the command asks first.
Every output, and a file sorted in place, is written to a new file beside it
that replaces it only when complete, keeping its owner, group, mode, extended
attributes and hard links; a refused, failed or interrupted command leaves an
existing output as it was and creates none.)roff",
     [](Invocation& i, const std::string& v) {
       i.output = v;
       // Spelled std::string() because the lambda's return type is deduced from it: a bare ""
       // would make it const char*, and the lambda would no longer convert to the type of `apply`.
       return std::string();
     }},
    {'y', "yes", "", "", kSortFind | Bit(Command::kConvert),
     "answer Yes when asked to overwrite a file (without -y the question is "
     "asked on the terminal, and answered No when standard input is not "
     "one)",
     R"roff(Answers Yes when the command asks whether to overwrite a file.
Without it, the question is asked on the terminal, and answered No when
standard input is not a terminal.)roff",
     [](Invocation& i, const std::string&) {
       // The second parameter goes unnamed in rows whose `value` column is empty; they take part
       // only by being present, and applying one twice changes nothing.
       i.yes = true;
       return std::string();
     }},
    {'u', "unique", "", "", Bit(Command::kSort),
     "write each tagline once, dropping exact duplicates",
     R"roff(writes each tagline once, dropping exact duplicates.)roff",
     [](Invocation& i, const std::string&) {
       i.unique = true;
       return std::string();
     }},
    {'n', "", "COUNT", "a number", kRandomOnly,
     "COUNT different taglines (a text that stands twice is one), "
     "one per line; all of them if there are fewer",
     R"roff(draws
.I COUNT
different taglines, every set of them with the same chance, and prints them
one per line in random order; all of them when there are fewer.
A text that stands twice counts once, for the count and for
.BR \-\-no\-repeat 's
cycle; a single draw gives each line its own chance.
.I COUNT
may be any whole number from 1 on; one too large to hold is all.)roff",
     [](Invocation& i, const std::string& v) { return Number(v, i.count); }},
    {0, "match", "TEXT", "a text", kRandomOnly,
     "only taglines holding TEXT, case ignored as find ignores it",
     R"roff(draws only among the taglines that hold
.IR TEXT ,
compared without regard to case as
.B find
compares.)roff",
     [](Invocation& i, const std::string& v) {
       // An empty TEXT is turned down before the field is written, so this option never stores an
       // empty match. Unlike Number's message, this one takes no value to quote, as there is
       // nothing to show.
       if (v.empty()) return PhraseText(PhraseId::kNeedsText);
       i.match = v;
       return std::string();
     }},
    {0, "max-width", "N", "a number", kRandomOnly,
     "only taglines at most N columns wide as a terminal draws them "
     "(a wide East Asian character or an emoji takes two, colour codes "
     "none)",
     R"roff(draws only among the taglines at most
.I N
columns wide as a terminal draws them: a grapheme cluster (a character with
its combining marks, an emoji with its skin tone, emoji joined into one)
takes the columns of its widest character, at most two; a wide or fullwidth
East Asian character or an emoji takes two columns, a combining mark none,
an SGR escape sequence (colours and styles,
.BR "ESC [ ... m" )
none, a tab reaches the next multiple of 8.
With
.BR \-\-fortune ,
every line of an entry must fit.
Mail etiquette asks for at most 80 columns, old mail networks for 76.)roff",
     [](Invocation& i, const std::string& v) {
       // Number keeps the field at 1 or more whenever it succeeds: "80" stores 80, "0" is refused,
       // and a width too large to hold becomes the largest size_t, a limit no line reaches.
       return Number(v, i.max_width);
     }},
    {0, "no-repeat", "", "", kRandomOnly,
     "a rotation, no tagline drawn twice until every tagline the choice "
     "takes has been drawn once; kept in $XDG_STATE_HOME/nimbrel (default "
     "~/.local/state/nimbrel) for each set of FILEs and choice of --match, "
     "--max-width and --fortune",
     R"roff(a rotation: no tagline is drawn twice until every tagline the choice takes
has been drawn once, and then a new cycle begins.
Taglines added to a file meanwhile join the current cycle, removed ones
leave it.
The rotation is kept for each set of
.IR FILE s
and each choice of
.BR \-\-match ,
.B \-\-max\-width
and
.BR \-\-fortune ,
in a small file in
.I $XDG_STATE_HOME/nimbrel
that holds hashes of the taglines drawn, never their text.
Calls at the same time take their turns.
A state that cannot be read or is damaged begins a new cycle, with a
warning on standard error; it is no error.)roff",
     [](Invocation& i, const std::string&) {
       i.no_repeat = true;
       return std::string();
     }},
    {0, "fortune", "", "", kRandomOnly | Bit(Command::kConvert),
     "each FILE is a fortune database (entries between lines "
     "holding only %), or a folder of them (the files with a .dat beside "
     "them); a .dat index and a link to a database already named are passed "
     "over, as fortune passes them; every line of an entry must fit "
     "--max-width; for convert, FILE is a database to make a tagline file "
     "of",
     R"roff(each
.I FILE
is a fortune database, whose entries are separated by lines that hold only
.BR % ,
or a folder of them: the files in it that have a
.B .dat
file of the same name beside them, as
.BR fortune (6)
has them.
As
.BR fortune (6)
does, a
.I FILE
that is a strfile index
.RB ( NAME.dat
beside
.IR NAME )
and a link to a database already named (such as Debian's
.B .u8
links) are passed over.
A separator line may end in CR LF or a lone CR as well as LF.
A draw of one entry without
.BR \-\-match ,
.BR \-\-max\-width ,
.B \-\-no\-repeat
or
.B \-\-daily
reaches it through the database's index where the index matches the
database as it is now (every entry beginning where the index says, the
last ending at the end); a database edited since its index was made, or
one of CR LF lines, which strfile cannot split, is read whole instead.
The entries of a database whose index has strfile's ROT13 flag
.RB ( "strfile \-x" )
are decoded before they are matched, measured and printed, as
.BR fortune (6)
decodes them.
For
.BR convert ,
.I FILE
is a database, written out as a tagline file.
The draw is among the entries, and prints the whole entry; with
.BR \-n ,
the entries are separated by lines holding only
.BR % .)roff",
     [](Invocation& i, const std::string&) {
       // Two commands share this field: RunRandom hands it on in its request, and for convert it
       // chooses the direction. With two bits set, SoleCommand returns an empty name for this row.
       i.fortune = true;
       return std::string();
     }},
    {0, "daily", "", "", kRandomOnly,
     "the tagline of the day, the same all day (local time) in "
     "every run for the same FILEs and choice, drawn anew each day",
     R"roff(the tagline of the day: the same tagline all day, in every run, for the
same set of
.IR FILE s
(in any order) and the same
.B \-\-match ,
.B \-\-max\-width
and
.BR \-\-fortune ,
and another draw the next day; the day is the calendar day in local time
.RB ( TZ ).
Over many days every line comes equally often (a tagline on two lines twice
as often).
The tagline of the day stays when other lines are added, removed or moved;
only a line added that day takes its place, with a chance of about one in
the number of taglines.
It does not combine with
.BR \-\-no\-repeat .)roff",
     [](Invocation& i, const std::string&) {
       // Only the flag is stored. That --daily and --no-repeat exclude each other is not tested in
       // either row: apply runs for one option at a time, and a test here would miss a --no-repeat
       // typed after it.
       i.daily = true;
       return std::string();
     }},
    {'e', "equal", "", "", kRandomOnly,
     "every FILE without a percentage the same chance, whatever it holds, "
     "as fortune -e gives them (and so every database of a folder)",
     R"roff(gives every
.I FILE
without a percentage the same share of the chances, however many taglines
it holds, and so every database in a folder the same share of the
folder's, as
.B fortune \-e
shares them.
Without it the
.IR FILE s
without a percentage share what the percentages leave by the number of
taglines each holds, so every tagline has the same chance.)roff",
     [](Invocation& i, const std::string&) {
       i.equal = true;
       return std::string();
     }},
    {'f', "list-files", "", "", kRandomOnly,
     "list each FILE with its chance, and under a folder each database, as "
     "fortune -f lists them; draw nothing",
     R"roff(draws nothing, and writes each
.I FILE
with its chance in percent, and under a folder of databases each of
them, indented, as
.B fortune \-f
lists them; the chances are those of the draw with the same options
(percentages,
.BR \-e ,
.BR \-\-match ,
lengths and widths), the taglines counted.)roff",
     [](Invocation& i, const std::string&) {
       // Travels under another name from here on: RunRandom copies it to the request's
       // list_chances, just as the next row's show_source becomes name_source.
       i.list_files = true;
       return std::string();
     }},
    {'c', "show-file", "", "", kRandomOnly,
     "before each tagline, the FILE (or database) it came from in "
     "parentheses and a line '%', as fortune -c prints it",
     R"roff(prints before each tagline the
.I FILE
it was drawn from (a folder's database as the folder's name, a slash and
its own), in parentheses on a line of its own, and a line holding only
.BR % ,
as
.B fortune \-c
prints them.)roff",
     [](Invocation& i, const std::string&) {
       i.show_source = true;
       return std::string();
     }},
    {'s', "short", "", "", kRandomOnly,
     "only short taglines: at most --length characters (160), each line's "
     "end counted as one, as fortune -s measures",
     R"roff(draws only among the short taglines: those of at most
.B \-\-length
characters (160 unless given), each character of UTF-8 one and each line's
end one, as
.B fortune \-s
measures them.
Beside
.BR \-\-max\-width ,
which bounds every line's columns, this bounds the whole.)roff",
     [](Invocation& i, const std::string&) {
       // Neither -s nor -l clears the other's flag. With both set and a length of 160, RunRandom
       // asks for at most 160 and at least 161 characters, a range that no tagline fits.
       i.short_only = true;
       return std::string();
     }},
    {'l', "long", "", "", kRandomOnly,
     "only long taglines: more than --length characters (160), as fortune "
     "-l measures",
     R"roff(draws only among the long taglines: those of more than
.B \-\-length
characters (160 unless given), measured as
.B \-s
measures.)roff",
     [](Invocation& i, const std::string&) {
       i.long_only = true;
       return std::string();
     }},
    {0, "length", "N", "a number", kRandomOnly,
     "the length in characters between short and long for -s and -l "
     "(fortune's -n; 160 unless given)",
     R"roff(sets the length in characters between short and long taglines for
.B \-s
and
.B \-l
(fortune's
.BR \-n );
160 unless given.)roff",
     [](Invocation& i, const std::string& v) { return Number(v, i.length); }},
    {'a', "with-offensive", "", "", kRandomOnly,
     "with --fortune, a folder's off/ databases too, which are left out "
     "otherwise (fortune -a)",
     R"roff(with
.BR \-\-fortune ,
draws from the databases in a folder's
.B off/
folder too, where
.BR fortune (6)
keeps its offensive ones; they are left out unless asked for, as
.B fortune
leaves them out.
Their entries are decoded from ROT13 where their index says so.)roff",
     [](Invocation& i, const std::string&) {
       i.with_offensive = true;
       return std::string();
     }},
    {0, "only-offensive", "", "", kRandomOnly,
     "with --fortune, only a folder's off/ databases (fortune -o, whose "
     "letter is -o's here)",
     R"roff(with
.BR \-\-fortune ,
draws only from the databases in a folder's
.B off/
folder, as
.B fortune \-o
does (its letter is the output's here).)roff",
     [](Invocation& i, const std::string&) {
       // Leaves with_offensive alone, so both flags can be set; RunRandom looks at this one first,
       // and it wins whatever the order on the command line.
       i.only_offensive = true;
       return std::string();
     }},
    {0, "signature", "", "", kRandomOnly,
     "a line '-- ' before the tagline, for mail readers that run a "
     "signature command and add none themselves",
     R"roff(prints a line holding
.B "\-\- "
(dash, dash, space: the signature mark of mail) before the tagline, for mail
readers that run a command for the signature and do not add the mark
themselves; nothing else changes.)roff",
     [](Invocation& i, const std::string&) {
       i.signature = true;
       return std::string();
     }},
    {0, "all", "", "", Bit(Command::kGrab),
     "every line of the message that begins with '... ', not only the "
     "last",
     R"roff(every line of the message that begins with the tagline mark, not only the
last; the writer's own first, then those of forwarded messages; failing
them, the one-line signature.)roff",
     [](Invocation& i, const std::string&) {
       // Having no letter, this switch can't join the bundled ones: SynopsisOf puts it among
       // `others`, and grab's `switches` stays empty.
       i.all = true;
       return std::string();
     }},
    {0, "fold", "", "", Bit(Command::kDups),
     "also count as the same taglines that differ only in letter case "
     "and runs of spaces",
     R"roff(also counts as the same two taglines that differ only in letter case (as
.B find
compares) and in runs of spaces and tabs, those at either end included.)roff",
     [](Invocation& i, const std::string&) {
       i.fold = true;
       return std::string();
     }},
    {0, "edit", "", "", kSortFind,
     "open PATH in the text editor: the one nimbrel.ini in the working "
     "folder names, else $VISUAL, else on a terminal $EDITOR (split as a "
     "shell splits), else notepad.exe, editor or vi, the first installed; "
     "on a terminal, wait for it; without one, only nimbrel.ini's, $VISUAL "
     "or a desktop's xdg-open",
     R"roff(Opens
.I PATH
in a text editor once it is written (it needs
.BR \-o ).
The editor is the one
.B nimbrel.ini
in the working directory names, else the command in
.BR VISUAL ,
else (on a terminal) the one in
.BR EDITOR ,
else the default,
.BR notepad.exe ,
or, when no program of that name is installed, the system's editor
.B editor
(on Debian, the one
.BR update\-alternatives (1)
chose), else
.BR vi (1).
When standard input is a terminal, the editor runs in the foreground on it
and
.B nimbrel\-cli
waits for it to end.
Without a terminal only an editor that needs none is started, detached and
holding none of
.BR nimbrel\-cli 's
streams (a pipe after it ends when it does): the one
.B nimbrel.ini
names, the one in
.BR VISUAL ,
or, in a desktop session
.RB ( DISPLAY
or
.BR WAYLAND_DISPLAY ),
the desktop's opener
.BR xdg\-open (1);
else the result is written, the missing terminal is said on standard
error, and the exit status is 1.)roff",
     [](Invocation& i, const std::string&) {
       // The need for -o is not tested here, because -o may stand later on the command line and
       // i.output would still be empty at this point.
       i.edit = true;
       return std::string();
     }},
    {'h', "help", "", "", kEveryCommand, "show a summary of the usage",
     R"roff(Shows a summary of the usage and exits.)roff",
     [](Invocation& i, const std::string&) { return Only(i, Command::kHelp); }},
    {'V', "version", "", "", kEveryCommand, "show the version and the licence",
     R"roff(Shows the version and the licence and exits.)roff",
     [](Invocation& i, const std::string&) {
       // Only wipes the invocation each time, so when -h and -V are both applied the later one
       // decides: -h, then -V, ends as kVersion.
       return Only(i, Command::kVersion);
     }},
};

}  // namespace

// Both spans view static arrays, so they copy nothing and stay valid, like pointers to their rows,
// for the whole run.
std::span<const CommandSpec> CommandTable() { return kCommands; }
std::span<const OptionSpec> OptionTable() { return kOptions; }

std::string ShortForm(const OptionSpec& option) {
  // The braces build a string from two characters, so 'o' gives "-o". Without the test for 0, a
  // row with a long form only would give a two-character string ending in a NUL, which is not
  // empty.
  return option.letter == 0 ? std::string() : std::string{'-', option.letter};
}

std::string LongForm(const OptionSpec& option) {
  // Without the test, the row for -n, which has no long name, would come out as "--", the mark
  // that ends the options. The name is made a std::string first because "--" can't be joined to a
  // string_view with +.
  return option.name.empty() ? std::string() : "--" + std::string(option.name);
}

// Remembers the first row whose bit is set and gives up at a second. For -u only sort matches, so
// the answer is "sort"; for -o sort matches, then find, and the answer is empty.
std::string_view SoleCommand(const OptionSpec& option) {
  const CommandSpec* sole = nullptr;
  for (const CommandSpec& command : kCommands) {
    // The inner parentheses matter: == binds tighter than &, and without them the mask would be
    // combined with the result of a comparison.
    if ((option.commands & Bit(command.command)) == 0) continue;
    if (sole != nullptr) return {};
    sole = &command;
  }
  // A set that matches no row gives the same empty name as one that matches several, so an empty
  // result alone doesn't tell the two apart.
  return sole == nullptr ? std::string_view() : sole->name;
}

std::string_view Summary(std::string_view help) {
  // Starting from the full length means a help text with none of the three marks is returned
  // whole.
  std::size_t end = help.size();
  for (std::string_view stop : {"; ", ": ", " ("}) {
    // When a mark is absent, find returns npos, the largest size_t, and min keeps the earlier end.
    // The nearest mark wins, whatever its place in the list: the help of -n has both " (" and ";
    // ", and is cut at the first, leaving "COUNT different taglines".
    end = std::min(end, help.find(stop));
  }
  // The result is a view into `help`, with the mark itself left out; it lives only as long as the
  // text passed in.
  return help.substr(0, end);
}

bool IsProgramWide(const OptionSpec& option) {
  // The test is for equality with all bits set, not for each command's bit in turn. An option
  // whose set names all the commands one by one would not count, since the unused bits of
  // kEveryCommand are missing from it.
  return option.commands == kEveryCommand;
}

// For sort this gives `switches` "yu" and `others` -o and --edit; for random the letters come out
// as "efcsla", in the order of the rows, while -n goes to `others` because it takes a value.
SynopsisParts SynopsisOf(const CommandSpec& command) {
  SynopsisParts parts;
  for (const OptionSpec& option : kOptions) {
    // -h and -V have to be skipped by name of their set: kEveryCommand contains every command's
    // bit, so the second test alone would let them into each synopsis.
    if (IsProgramWide(option) || (option.commands & Bit(command.command)) == 0)
      continue;
    // A letter may be bundled only when nothing has to follow it. An option with a value, or with
    // a long form only, needs an entry of its own.
    if (option.letter != 0 && option.value.empty()) {
      parts.switches += option.letter;
    } else {
      // Points at the row itself, not at a copy; kOptions is static, so the pointers outlive the
      // returned parts.
      parts.others.push_back(&option);
    }
  }
  return parts;
}

std::string_view OperandsText(Operands operands) {
  // There is no default label, so a compiler that checks switches over enums can name an
  // enumerator added to Operands but not handled here.
  switch (operands) {
    case Operands::kOneFile:
      return "FILE";
    case Operands::kTextFiles:
      return "TEXT FILE...";
    case Operands::kFiles:
      return "FILE...";
    case Operands::kFileTexts:
      return "FILE TEXT...";
    // The outer brackets make the FILEs optional, unlike in the other forms. The N% stay among the
    // operands until TakePercentages separates them.
    case Operands::kWeightedFiles:
      return "[[N%] FILE]...";
  }
  // Reached only by a value that is none of the enumerators; it gives the function a result on
  // that path too.
  return "";
}

const CommandSpec* FindCommandSpec(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    // The name must match in full and in case: "sort" finds its row, "Sort" and "sor" don't.
    if (command.name == name) return &command;
  }
  // Callers have to test for null before they use the result; a found row is static and needs no
  // freeing.
  return nullptr;
}

}  // namespace nimbrel::cli
