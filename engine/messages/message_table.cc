// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/messages/message_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

namespace {

using enum MessageId;
constexpr Buttons kOk = Buttons::kOk;
constexpr Buttons kYesNo = Buttons::kYesNo;
constexpr Icon kNone = Icon::kNone;
constexpr Icon kWarning = Icon::kWarning;
constexpr Icon kInformation = Icon::kInformation;

// Every text and title exactly as the window shows it, to the space. The
// refusals carry the warning icon and a short exclamation for a title, the
// overwrite questions Yes and No without icon, completion and the tagline
// OK alone, the tagline limit the information icon.
constexpr std::array kForms{
    MessageForm{kNoFileSelected, "You must select a file!", "Stupid!", kOk,
                kWarning, About::kInput},
    MessageForm{kNoDestination, "You must input a filename!", "Stupider!", kOk,
                kWarning, About::kNothing},
    MessageForm{kInputMissing, "Input file doesn't exist!", "Oh, No!", kOk,
                kWarning, About::kInput},
    MessageForm{kFindInputMissing, "Input file doesn't exist!", "Help!", kOk,
                kWarning, About::kInput},
    MessageForm{kSortOverInput, "Output file is input file!  Overwrite?",
                "Uh, Oh", kYesNo, kNone, About::kInput},
    MessageForm{kOutputExists, "Output file already exists!  Overwrite?",
                "Uh, Oh", kYesNo, kNone, About::kOutput},
    MessageForm{kNoFindText, "You must input the text to find!", "Stupider!",
                kOk, kWarning, About::kNothing},
    MessageForm{kFindIntoInput, "Output file is input file!", "Oops", kOk,
                kWarning, About::kInput},
    MessageForm{kTooManyTaglines,
                "The current maximum number of taglines is 65535.  Bug me if "
                "you want a new version.",
                "Sorry!", kOk, kInformation, About::kInput},
    MessageForm{kDoneSorting, "Done Sorting!", "Yaaaa!", kOk, kNone,
                About::kOutput},
    MessageForm{kDoneFinding, "Done Finding!", "Yaaaa!", kOk, kNone,
                About::kOutput},
    MessageForm{kTagline, "", "Your tagline:", kOk, kNone, About::kInput},
    MessageForm{kEditorPrompt,
                "Please input the name and path (if needed) of the text "
                "editor you want to open files with.",
                "Text Editor", kOk, kNone, About::kNothing},
    MessageForm{kNotAFileName, "That's not a file name!!!", "Silly human!", kOk,
                kWarning, About::kNothing},
    MessageForm{kEditorMissing, "That file doesn't seem to exist.", "Woops!",
                kOk, kWarning, About::kNothing},
    MessageForm{kMelting, "Ahhhhhhh!!!  I'm melting!!!", "Splash!", kOk,
                kWarning, About::kNothing},
    MessageForm{kEditorNotStarted, "Could not start the text editor:",
                "Text Editor", kOk, kWarning, About::kNothing},
    MessageForm{kFileError, "", "File Error", kOk, kWarning, About::kFile},
    MessageForm{kFileChanged,
                "The file changed while it was being read.  Nothing was "
                "written; please try again.",
                "Oh, No!", kOk, kWarning, About::kFile},
    MessageForm{kSomethingWrong, "Something went wrong:", "Error!", kOk,
                kWarning, About::kInput},
    // Worded as grep words it: a find into its own input would grow it
    // without end.
    MessageForm{kInputIsOutput, "input file is also the output", "Oops", kOk,
                kWarning, About::kInput},
    MessageForm{kNoTerminalForEditor,
                "no terminal for the text editor; set VISUAL to an editor "
                "that needs none",
                "Text Editor", kOk, kWarning, About::kOutput},
    MessageForm{kDriveNotReady,
                "Floppy not responding.  Format hard drive instead?", "Ahh!",
                kOk, kWarning, About::kNothing},
    MessageForm{kDriveError, "'Error' Error:  Error not found!", "Error!", kOk,
                kWarning, About::kNothing},
    MessageForm{kTaglineControl,
                "A tagline is text; this one holds a control character and "
                "is not added:",
                "Not Text!", kOk, kWarning, About::kInput},
    MessageForm{kTaglineNotUtf8,
                "A tagline is text; this one holds bytes that are not UTF-8 "
                "and is not added:",
                "Not Text!", kOk, kWarning, About::kInput},
    // nimbrel-cli's own, worded as Unix tools word theirs; the notes are
    // said and do not fail the run.
    MessageForm{kFileReason, "", "File Error", kOk, kWarning, About::kFile},
    MessageForm{kEmptyText, "an empty TEXT is no tagline; nothing added",
                "Not Added", kOk, kWarning, About::kNothing},
    MessageForm{kBlankText,
                "a TEXT of blanks only is no tagline; nothing added",
                "Not Added", kOk, kWarning, About::kNothing},
    MessageForm{kTextHoldsLineEnd,
                "a TEXT holds a line break, and a tagline is one line; "
                "nothing added",
                "Not Added", kOk, kWarning, About::kNothing},
    MessageForm{kAddToStandardInput,
                "add writes into a file, not standard input", "Not Added", kOk,
                kWarning, About::kNothing},
    MessageForm{kAlreadyThere, "already holds '{}'", "Added", kOk, kInformation,
                About::kOutput, false},
    MessageForm{kGivenTwice, "'{}' is given twice, and added once", "Added",
                kOk, kInformation, About::kOutput, false},
    MessageForm{kGrabFileIsInput,
                "grab reads the message from standard input; FILE is the "
                "tagline file it adds to",
                "Not Added", kOk, kWarning, About::kNothing},
    MessageForm{kNoPlainText,
                "the message has no plain text (only HTML or attachments); "
                "nothing added",
                "Not Added", kOk, kWarning, About::kInput},
    MessageForm{kNoMailTagline, "no tagline in the message; nothing added",
                "Not Added", kOk, kWarning, About::kInput},
    MessageForm{kNoRotationFolder,
                "--no-repeat: no home folder to keep the rotation in; drawing "
                "without it",
                "Rotation", kOk, kInformation, About::kNothing, false},
    MessageForm{kNoRotation, "{}; drawing without a rotation", "Rotation", kOk,
                kInformation, About::kFile, false},
    MessageForm{kRotationDamaged, "{}; a new cycle begins", "Rotation", kOk,
                kInformation, About::kFile, false},
    MessageForm{kRotationNotKept, "{}; the rotation is not kept", "Rotation",
                kOk, kInformation, About::kFile, false},
    MessageForm{kNothingDrawnInFile, "{} in the file", "Nothing Drawn", kOk,
                kWarning, About::kFile},
    MessageForm{kNothingDrawnInFiles, "{}", "Nothing Drawn", kOk, kWarning,
                About::kNothing},
    MessageForm{kLoneSeparator,
                "line {} is a lone '%', which a fortune database takes for "
                "a separator; nothing written",
                "Not Converted", kOk, kWarning, About::kInput},
    MessageForm{kEntryOfLines,
                "entry {} has more than one line of text, and a tagline is "
                "one line; nothing written",
                "Not Converted", kOk, kWarning, About::kInput},
    MessageForm{kDatabaseTooLarge,
                "line {} takes the database past the 4 GiB a strfile index "
                "can reach; nothing written",
                "Not Converted", kOk, kWarning, About::kInput},
};

constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    if (static_cast<std::size_t>(kForms[i].id) != i) return false;
  }
  return kForms.back().id == kDatabaseTooLarge;
}
static_assert(InIdOrder(), "one row for every message, in the order of ids");

constexpr std::array kStatusTexts{
    StatusText{StatusId::kSorting, "Sorting Text",
               "Please Wait, Sorting Taglines..."},
    StatusText{StatusId::kFinding, "Finding Text",
               "Please Wait, Finding Text..."},
};
static_assert(kStatusTexts[static_cast<std::size_t>(StatusId::kFinding)].id ==
                  StatusId::kFinding,
              "the status texts in the order of their ids");

// Worded as Unix tools word theirs: lower case, the option as typed in
// quotes. The pieces of the nothing-drawn sentence begin with their space.
constexpr std::array kPhrases{
    Phrase{PhraseId::kNoCommand, "no command given"},
    Phrase{PhraseId::kUnknownCommand, "unknown command '{}'"},
    Phrase{PhraseId::kUnknownOption, "unknown option '{}'"},
    Phrase{PhraseId::kUnknownOptionFor, "unknown option '{}' for {}"},
    Phrase{PhraseId::kAmbiguousOption,
           "option '{}' is ambiguous; possibilities:{}"},
    Phrase{PhraseId::kOptionNeeds, "option '{}' needs {}"},
    Phrase{PhraseId::kOptionTakesNoValue, "option '{}' takes no value"},
    Phrase{PhraseId::kNeedsNumber, "needs a whole number from 1 on, not '{}'"},
    Phrase{PhraseId::kNeedsText, "needs a text"},
    Phrase{PhraseId::kEditNeedsOutput,
           "--edit needs -o PATH: there is no file to open"},
    Phrase{PhraseId::kTakesFileAndTexts, "{} takes FILE and one or more TEXTs"},
    Phrase{PhraseId::kTakesTextAndFiles, "{} takes TEXT and one or more FILEs"},
    Phrase{PhraseId::kTakesFiles, "{} takes one or more FILEs"},
    Phrase{PhraseId::kTakesOneFile, "{} takes one FILE"},
    Phrase{PhraseId::kDailyWithNoRepeat,
           "--daily and --no-repeat do not combine"},
    Phrase{PhraseId::kTryHelp, "Try 'nimbrel-cli --help'."},
    Phrase{PhraseId::kNotARegularFile, "not a regular file"},
    Phrase{PhraseId::kDamagedRotationState, "damaged rotation state"},
    Phrase{PhraseId::kNoTaglineDrawn, "No tagline"},
    Phrase{PhraseId::kNoFortuneDrawn, "No fortune entry"},
    Phrase{PhraseId::kHolding, " holding '{}'"},
    Phrase{PhraseId::kOfAtMostColumns, " of at most {} columns"},
    Phrase{PhraseId::kInAnyOfFiles, " in any of the {} files"},
    Phrase{PhraseId::kEndedBySignal, "ended by signal {}"},
    Phrase{PhraseId::kEndedWithStatus, "ended with exit status {}"},
    Phrase{PhraseId::kEditorNeedsEdit, "starting the text editor needs --edit"},
    Phrase{PhraseId::kStandardInput, "standard input"},
    Phrase{PhraseId::kStandardOutput, "standard output"},
    Phrase{PhraseId::kPercentWithoutFile,
           "a percentage must come before a FILE"},
    Phrase{PhraseId::kPercentagesOver,
           "the percentages add up to {}%, more than 100%"},
    Phrase{PhraseId::kPercentagesLeaveRest,
           "the percentages leave {}% and no FILE without one to take it"},
    Phrase{PhraseId::kPercentagesLeaveNone,
           "the percentages take 100% and leave none for the FILEs without "
           "one"},
    Phrase{PhraseId::kOfAtMostLength, " of at most {} characters"},
    Phrase{PhraseId::kOfAtLeastLength, " of at least {} characters"},
    Phrase{PhraseId::kShortWithLong, "-s and -l do not combine"},
    Phrase{PhraseId::kNoCollectionFolder,
           "no FILE given, and neither XDG_DATA_HOME nor HOME is set"},
    Phrase{PhraseId::kNoDefaultTaglines,
           "no FILE given, and no taglines files (*.txt) in '{}'"},
    Phrase{PhraseId::kNoDefaultFortunes,
           "no FILE given, no taglines files (*.txt) in '{}' and no fortune "
           "databases installed"},
    Phrase{PhraseId::kConvertNeedsOutput,
           "convert needs -o PATH: a database is PATH and PATH.dat"},
};

constexpr bool PhrasesInIdOrder() {
  for (std::size_t i = 0; i < kPhrases.size(); ++i) {
    if (static_cast<std::size_t>(kPhrases[i].id) != i) return false;
  }
  return kPhrases.back().id == PhraseId::kConvertNeedsOutput;
}
static_assert(PhrasesInIdOrder(), "one row for every phrase, in id order");

// `text` with each "{}" filled by the next of `values` (by none once they
// run out); what the values hold is not looked into.
std::string Filled(std::string_view text,
                   std::initializer_list<std::string_view> values) {
  std::string filled;
  const std::string_view* value = values.begin();
  for (std::size_t at; (at = text.find("{}")) != text.npos;) {
    filled += text.substr(0, at);
    if (value != values.end()) filled += *value++;
    text.remove_prefix(at + 2);
  }
  return filled += text;
}

}  // namespace

std::span<const Phrase> Phrases() { return kPhrases; }

std::string PhraseText(PhraseId id,
                       std::initializer_list<std::string_view> values) {
  return Filled(kPhrases[static_cast<std::size_t>(id)].text, values);
}

const StatusText& StatusTextOf(StatusId id) {
  return kStatusTexts[static_cast<std::size_t>(id)];
}

const MessageForm& FormOf(MessageId id) {
  return kForms[static_cast<std::size_t>(id)];
}

std::span<const MessageForm> MessageForms() { return kForms; }

namespace {

// Calls `visit` with each of MessageLines(notice), which are views into the
// notice where they can be: a tagline's text is not copied on the way.
template <typename Visit>
void VisitMessageLines(const Notice& notice, Visit visit) {
  const std::string_view fixed = FormOf(notice.id).text;
  if (fixed.find("{}") != fixed.npos) {
    visit(std::string_view(Filled(fixed, {notice.text})));
  } else {
    if (!fixed.empty()) visit(fixed);
    if (!notice.text.empty()) visit(std::string_view(notice.text));
  }
  if (notice.number != 0) {
    visit(std::string_view(notice.reason + ".  (Error " +
                           std::to_string(notice.number) + ")"));
  } else if (!notice.reason.empty()) {
    visit(std::string_view(notice.reason));
  }
}

}  // namespace

std::vector<std::string> MessageLines(const Notice& notice) {
  std::vector<std::string> lines;
  VisitMessageLines(notice,
                    [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string WindowText(const Notice& notice) {
  std::string text;
  if (FormOf(notice.id).about == About::kFile && !notice.file.empty()) {
    text = "\"" + notice.file + "\"\n";
  }
  bool first = true;
  VisitMessageLines(notice, [&](std::string_view line) {
    if (!first) text += '\n';
    text += line;
    first = false;
  });
  return text;
}

std::string OneLineText(const Notice& notice) {
  std::string text;
  for (const std::string& line : MessageLines(notice)) {
    if (!text.empty()) text += text.ends_with(':') ? " " : ": ";
    text += line;
  }
  return text;
}

}  // namespace nimbrel
