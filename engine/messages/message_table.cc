// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/messages/message_table.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

namespace {

// True when `rows` holds one row for each id up to `last`, in the order of
// the ids, so that a row is found by its id alone (RowOf).
template <typename Row, typename Id>
constexpr bool OneRowPerId(std::span<const Row> rows, Id last) {
  // With the first row at index 0, every id must equal its index, so one pass finds a gap, a
  // repeat or a swap. Rows with ids 0, 2, 1 stop at i = 1, where the id is 2.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The cast lets scoped enumerators be compared with an index. The ids must therefore count up
    // from 0 without holes; an enumerator given a value of its own in the middle would break the
    // match.
    if (static_cast<std::size_t>(rows[i].id) != i) return false;
  }
  // The loop alone would pass an empty table, or one whose final rows are left out, so the end is
  // checked too. Emptiness comes first because back() may not be called on an empty span. `last`
  // is written out by hand at each static_assert, so an id added behind it must be named there as
  // well as given a row.
  return !rows.empty() && rows.back().id == last;
}
// The row is found by plain indexing, with no search. The reference points into the table behind
// the span, not into the span itself, so it outlives this call; the tables here are constants of
// static lifetime. Callers name Row themselves, as in RowOf<Phrase>, because template deduction
// does not look through the conversion from an array to a span.
template <typename Row, typename Id>
const Row& RowOf(std::span<const Row> rows, Id id) {
  // Nothing checks the range here. The static_asserts prove that the ids up to the last one named
  // have a row; a value cast from an unchecked integer would read outside the table.
  return rows[static_cast<std::size_t>(id)];
}

using enum MessageId;
// Short names for the Buttons and Icon enumerators the rows use. The message ids come in whole
// through the using enum above, while About stays qualified in each row.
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
    MessageForm{kTaglineGone,
                "no longer holds '{}' (another program changed it); nothing "
                "changed",
                "Not Changed", kOk, kWarning, About::kFile},
    MessageForm{kRemoveTagline, "Remove '{}' from the file?", "Remove Tagline",
                kYesNo, kNone, About::kFile},
    MessageForm{kEditTaglinePrompt, "The tagline's new text:", "Edit Tagline",
                kOk, kNone, About::kNothing},
    MessageForm{kAddTaglinePrompt, "The tagline to add:", "Add Tagline", kOk,
                kNone, About::kNothing},
    MessageForm{kNothingToPick,
                "no tagline file to pick from: give one (nimbrel --pick FILE) "
                "and it is remembered",
                "Nothing to Pick", kOk, kWarning, About::kNothing},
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
    MessageForm{kIndexNotStrfile,
                "is no strfile index, yet beside the lines it would be taken "
                "for theirs; nothing written",
                "Not Converted", kOk, kWarning, About::kFile},
    MessageForm{kFortuneDatabase,
                "is a fortune database, which a change would leave out of "
                "step with its strfile index (.dat); nothing changed",
                "Not Changed", kOk, kWarning, About::kFile},
};

// This is what makes FormOf's indexing valid. The array takes its size from its rows, so a
// forgotten row gives no error by itself; it shifts the later ones, and the build stops here. A
// new message needs its row at the place its enumerator has, and when it becomes the last id, its
// name goes here in place of kFortuneDatabase.
static_assert(OneRowPerId<MessageForm>(kForms, kFortuneDatabase),
              "one row for every message, in the order of ids");

// The same scheme as kForms: the position of a row is its id, and StatusTextOf indexes by it.
constexpr std::array kStatusTexts{
    StatusText{StatusId::kSorting, "Sorting Text",
               "Please Wait, Sorting Taglines..."},
    StatusText{StatusId::kFinding, "Finding Text",
               "Please Wait, Finding Text..."},
};
// kFinding stands for the last status id; a status added after it must be named here, or its
// missing row would go unnoticed.
static_assert(OneRowPerId<StatusText>(kStatusTexts, StatusId::kFinding),
              "the status texts in the order of their ids");

// Worded as Unix tools word theirs: lower case, the option as typed in
// quotes. The pieces of the nothing-drawn sentence begin with their space.
namespace phrases {
using enum PhraseId;
// The array sits in a namespace of its own so that the using enum for PhraseId does not spill its
// names among the message ids; only kPhrases is brought out below. Each "{}" is filled from left
// to right by position, so rewording a text must keep the number and order of its places:
// kCharacterAt, for one, takes three values and kByteAt two.
constexpr Phrase kPhrases[]{
    {kNoCommand, "no command given"},
    {kUnknownCommand, "unknown command '{}'"},
    {kUnknownOption, "unknown option '{}'"},
    {kUnknownOptionFor, "unknown option '{}' for {}"},
    {kAmbiguousOption, "option '{}' is ambiguous; possibilities:{}"},
    {kOptionNeeds, "option '{}' needs {}"},
    {kOptionTakesNoValue, "option '{}' takes no value"},
    {kNeedsNumber, "needs a whole number from 1 on, not '{}'"},
    {kNeedsText, "needs a text"},
    {kEditNeedsOutput, "--edit needs -o PATH: there is no file to open"},
    {kTakesFileAndTexts, "{} takes FILE and one or more TEXTs"},
    {kTakesTextAndFiles, "{} takes TEXT and one or more FILEs"},
    {kTakesFiles, "{} takes one or more FILEs"},
    {kTakesOneFile, "{} takes one FILE"},
    {kDailyWithNoRepeat, "--daily and --no-repeat do not combine"},
    {kTryHelp, "Try '{} --help'."},
    {kNotARegularFile, "not a regular file"},
    {kDamagedRotationState, "damaged rotation state"},
    {kNoTaglineDrawn, "No tagline"},
    {kNoFortuneDrawn, "No fortune entry"},
    {kHolding, " holding '{}'"},
    {kOfAtMostColumns, " of at most {} columns"},
    {kInAnyOfFiles, " in any of the {} files"},
    {kEndedBySignal, "ended by signal {}"},
    {kEndedWithStatus, "ended with exit status {}"},
    {kEditorNeedsEdit, "starting the text editor needs --edit"},
    {kStandardInput, "standard input"},
    {kStandardOutput, "standard output"},
    // The file errors' reasons begin with a capital, as the system's do.
    {kNoFileNameGiven, "No file name given"},
    {kOutOfMemory, "Out of memory"},
    {kFileNameTooLong, "File name too long"},
    {kIsAFolder, "Is a folder, not a file"},
    {kNotRegular, "Not a regular file"},
    {kIsAFifo, "Is a FIFO (a named pipe), not a file"},
    {kIsASocket, "Is a socket, not a file"},
    {kIsADevice, "Is a device, not a file"},
    {kInputPastEnd, "Input past end of file"},
    {kBadFileNumber, "Bad file number"},
    {kFileNumberNotOpen, "File number not open"},
    {kFileAlreadyOpen, "File already open"},
    {kNotOpenForReading, "File not open for reading"},
    {kNotOpenForWriting, "File not open for writing"},
    {kOpenForWriting, "Another program has the file open for writing"},
    {kLockedFor, "Another Nimbrel has kept the file locked for {} seconds"},
    {kChangedMeanwhile, "Another program changed the file meanwhile"},
    {kWouldClearSetId,
     "Writing into the file would clear its set-user-ID or "
     "set-group-ID bit, which only its owner can set again"},
    {kCopiesOnWrite,
     "The file system copies what is written, so no space can be "
     "reserved for writing into the file"},
    {kContentKeptIn, "{}.  The whole new content is kept in \"{}\""},
    {kByteAt, "byte 0x{} at byte {}"},
    {kCharacterAt, "U+{} {} at character {}"},
    {kNoEntropy, "cannot read the system's entropy source"},
    {kNoEditorNorOpener,
     "{} is not installed, and neither is {} to open the file in the "
     "desktop's editor"},
    {kNoTerminalToAsk,
     "{} No: standard input is not a terminal (-y answers Yes)"},
    {kPercentWithoutFile, "a percentage must come before a FILE"},
    {kPercentagesOver, "the percentages add up to {}%, more than 100%"},
    {kPercentagesLeaveRest,
     "the percentages leave {}% and no FILE without one to take it"},
    {kPercentagesLeaveNone,
     "the percentages take 100% and leave none for the FILEs without "
     "one"},
    {kOfAtMostLength, " of at most {} characters"},
    {kOfAtLeastLength, " of at least {} characters"},
    {kShortWithLong, "-s and -l do not combine"},
    {kNoCollectionFolder,
     "no FILE given, and neither XDG_DATA_HOME nor HOME is set"},
    {kNoDefaultTaglines,
     "no FILE given, and no taglines files (*.txt) in '{}'"},
    {kNoDefaultFortunes,
     "no FILE given, no taglines files (*.txt) in '{}' and no fortune "
     "databases installed"},
    {kConvertNeedsOutput,
     "convert needs -o PATH: a database is PATH and PATH.dat"},
};

}  // namespace phrases
using phrases::kPhrases;
// Guards the indexing in PhraseText, and the order in which Phrases hands out the rows. As above,
// the id named here has to follow the end of the enumeration.
static_assert(OneRowPerId<Phrase>(kPhrases, PhraseId::kConvertNeedsOutput),
              "one row for every phrase, in id order");

// `text` with each "{}" filled by the next of `values` (by none once they
// run out); what the values hold is not looked into.
std::string Filled(std::string_view text,
                   std::initializer_list<std::string_view> values) {
  // The result grows in a string of its own while `text` shrinks from the front. Inserted values
  // are never searched again, so a file name or tagline that itself holds "{}" comes out as it
  // went in.
  std::string filled;
  const std::string_view* value = values.begin();
  // For "option '{}' needs {}" with "--lines" and "a number", the first find gives 8: "option '"
  // and "--lines" are appended and 10 characters dropped. The rest, "' needs {}", gives 8 again
  // and takes "a number", leaving nothing. The result is "option '--lines' needs a number".
  for (std::size_t at; (at = text.find("{}")) != text.npos;) {
    filled += text.substr(0, at);
    // The check keeps the pointer inside the list. A place without a value simply vanishes from
    // the text, and values beyond the last place are ignored; neither is reported.
    if (value != values.end()) filled += *value++;
    // The 2 is the length of "{}". Dropping it along with the text before it is what moves the
    // search on; otherwise the next find would meet the same place again and the loop would not
    // end.
    text.remove_prefix(at + 2);
  }
  // What follows the last place, or the whole text when it has none, is appended unchanged.
  return filled += text;
}

}  // namespace

// The rows are handed out raw, with their "{}" still unfilled, in id order. The span stays valid
// for the whole run.
std::span<const Phrase> Phrases() { return kPhrases; }

// The views in `values` are read only during the call and the result owns its characters, so
// temporaries may be passed. Their order must follow the places in the text: kUnknownOptionFor
// with "-x" and "sort" gives "unknown option '-x' for sort".
std::string PhraseText(PhraseId id,
                       std::initializer_list<std::string_view> values) {
  return Filled(RowOf<Phrase>(kPhrases, id).text, values);
}

const StatusText& StatusTextOf(StatusId id) {
  return RowOf<StatusText>(kStatusTexts, id);
}

// VisitMessageLines and WindowText both look their form up here, so the id in a Notice must be one
// that has a row.
const MessageForm& FormOf(MessageId id) {
  return RowOf<MessageForm>(kForms, id);
}

std::span<const MessageForm> MessageForms() { return kForms; }

namespace {

// Calls `visit` with each of MessageLines(notice), which are views into the
// notice where they can be: a tagline's text is not copied on the way.
template <typename Visit>
void VisitMessageLines(const Notice& notice, Visit visit) {
  // The lines come in a fixed order: the form's text, the notice's own text, then the reason. That
  // makes three at most, and none when all of them are empty.
  const std::string_view fixed = FormOf(notice.id).text;
  // A form with a place takes notice.text into its sentence, so that text does not follow as a
  // line of its own. kAlreadyThere with "Be kind" gives the single line "already holds 'Be kind'".
  // Only one value is passed, so a second "{}" in a form would come out empty.
  if (fixed.find("{}") != fixed.npos) {
    // The view points into a temporary string that is gone once this statement ends, so a visitor
    // must copy what it wants to keep.
    visit(std::string_view(Filled(fixed, {notice.text})));
  } else {
    // Forms such as kTagline and kFileError have an empty text; skipping it keeps a blank line
    // from standing above what the notice brings.
    if (!fixed.empty()) visit(fixed);
    if (!notice.text.empty()) visit(std::string_view(notice.text));
  }
  // Zero means that there is no error number. With reason "Permission denied" and number 13 the
  // line reads "Permission denied.  (Error 13)"; with number 0 the reason stands alone, without
  // the added full stop, and an empty one gives no line.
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
  // Each view is turned into a string at once, since some of them point into temporaries of
  // VisitMessageLines.
  VisitMessageLines(notice,
                    [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string WindowText(const Notice& notice) {
  std::string text;
  // The file is named only for forms about kFile; for the others notice.file is left out even when
  // it is set. A kFileError for a.txt with the reason and number above gives "a.txt" in quotes on
  // the first line and the reason on the second.
  if (FormOf(notice.id).about == About::kFile && !notice.file.empty()) {
    text = "\"" + notice.file + "\"\n";
  }
  // A flag is needed because `text` may already hold the file's name, which brings its own line
  // break. Testing whether `text` is empty would then put a blank line under the name.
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
  // Built from the same lines as WindowText, but without the file's name, so a caller that wants
  // it shown has to add it.
  for (const std::string& line : MessageLines(notice)) {
    // A line that already ends in a colon needs only a space: "Something went wrong:" and "Out of
    // memory" become "Something went wrong: Out of memory". After any other ending a colon and a
    // space are put in. The test looks at the end of everything joined so far, so a colon that
    // closes the notice's own text counts as well.
    if (!text.empty()) text += text.ends_with(':') ? " " : ": ";
    text += line;
  }
  return text;
}

}  // namespace nimbrel
