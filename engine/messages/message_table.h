// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// The buttons of a message box, and the one a user chose.
enum class Buttons { kOk, kYesNo };
enum class Answer { kOk, kYes, kNo };

// The picture beside a message box's text.
enum class Icon { kNone, kWarning, kInformation };

// Every message box and input box the program shows. Each one's text,
// title, buttons and icon live in one table (message_table.cc); the engine
// names a message by its id and what it is about, and each front end
// words it from the table.
enum class MessageId {
  // The commands' refusals and questions.
  kNoFileSelected,    // every command with an empty file list
  kNoDestination,     // Sort without a destination name
  kInputMissing,      // Sort and Random: the input does not exist
  kFindInputMissing,  // Find: the same, titled as Find titles it
  kSortOverInput,     // Sort into the input itself: overwrite?
  kOutputExists,      // Sort and Find into an existing file: overwrite?
  kNoFindText,        // Find without a text to find
  kFindIntoInput,     // Find or convert into the input itself: refused
  kTooManyTaglines,   // Sort beyond the tagline limit
  // Completion and the drawn tagline.
  kDoneSorting,
  kDoneFinding,
  kTagline,  // Notice::text is the tagline
  // The text editor.
  kEditorPrompt,      // the input box of Define Text Editor
  kNotAFileName,      // an editor name that is no file name
  kEditorMissing,     // an editor file that does not exist
  kMelting,           // any other failure of the editor's test
  kEditorNotStarted,  // Notice::text the command line, ::reason why
  // Failures no command has a message of its own for.
  kFileError,       // Notice::file, ::reason, ::number
  kFileChanged,     // Notice::file
  kSomethingWrong,  // Notice::reason
  // nimbrel-cli's own.
  kInputIsOutput,        // standard output is one of the inputs
  kNoTerminalForEditor,  // --edit where only a terminal editor is named
  // The drive list.
  kDriveNotReady,
  kDriveError,
  // A tagline to add that is no text; Notice::reason says what and where.
  kTaglineControl,  // a control character
  kTaglineNotUtf8,  // bytes that are not UTF-8
  // nimbrel-cli's collection commands.
  kFileReason,           // Notice::file and ::reason alone
  kEmptyText,            // add: an empty TEXT
  kBlankText,            // add: a TEXT of blanks
  kTextHoldsLineEnd,     // add: a TEXT with a line break
  kAddToStandardInput,   // add with "-" for FILE
  kAlreadyThere,         // add: Notice::text is there already (a note)
  kGivenTwice,           // add: Notice::text given twice (a note)
  kGrabFileIsInput,      // grab with "-" for FILE
  kNoPlainText,          // grab: a message of HTML or attachments only
  kNoMailTagline,        // grab: a message without a tagline
  kNoRotationFolder,     // random --no-repeat without a home (a note)
  kNoRotation,           // Notice::text why the rotation cannot be kept
  kRotationDamaged,      // Notice::text what is wrong with the state
  kRotationNotKept,      // Notice::text why the state was not written
  kNothingDrawnInFile,   // random: Notice::text what, Notice::file where
  kNothingDrawnInFiles,  // random: Notice::text what, and in how many
  // The picker's edit and remove.
  kTaglineGone,        // Notice::file no longer holds Notice::text
  kRemoveTagline,      // remove Notice::text from Notice::file?
  kEditTaglinePrompt,  // the input box of the tagline's new text
  kAddTaglinePrompt,   // the input box of a tagline to add
  kNothingToPick,      // the picker with no FILE and none remembered
  // convert: what the other form cannot hold; Notice::text says where.
  kLoneSeparator,     // the line number of a lone "%"
  kEntryOfLines,      // the number of an entry of several lines
  kDatabaseTooLarge,  // the line that takes it past 4 GiB
  kIndexNotStrfile,   // Notice::file, at the index's name, is no index
  // add and the picker's changes: Notice::file is a fortune database.
  kFortuneDatabase,
};

// Which file a message is about, so that a front end can name it: the
// command's input, its output, the notice's own file (which the window
// shows quoted on the first line), or none.
enum class About { kNothing, kInput, kOutput, kFile };

// One row of the table: a message as the window shows it.
struct MessageForm {
  MessageId id;
  // The fixed text, before what the notice adds; "{}" in it stands for
  // the notice's text, which then is no line of its own.
  std::string_view text;
  std::string_view title;
  Buttons buttons;
  Icon icon;
  About about;
  // Whether a console run that says it fails; a note (false) is only said.
  bool fails = true;
};

// A message as the engine asks for it: which one, and what it is about.
struct Notice {
  MessageId id;
  std::string file{};    // the file it names (About::kFile)
  std::string text{};    // the tagline, the editor's command line
  std::string reason{};  // why something failed, in the OS's or our words
  int number = 0;        // the file error's number, 0 for none
};

// The status window's texts while a command works, exactly as it shows
// them: its caption (the window's title) and its message.
enum class StatusId { kSorting, kFinding };
struct StatusText {
  StatusId id;
  std::string_view caption;
  std::string_view message;
};
const StatusText& StatusTextOf(StatusId id);

// The texts that are no message of their own: nimbrel-cli's usage errors,
// the reasons and pieces that go into a notice's text. Each "{}" in one
// stands for the next of the values it is worded with.
enum class PhraseId {
  // nimbrel-cli's usage errors.
  kNoCommand,
  kUnknownCommand,      // the command
  kUnknownOption,       // the option as typed
  kUnknownOptionFor,    // the option as typed, the command
  kAmbiguousOption,     // the option as typed, the quoted possibilities
  kOptionNeeds,         // the option as typed, what it needs ("a number")
  kOptionTakesNoValue,  // the option as typed
  kNeedsNumber,         // the value given (after the option's name)
  kNeedsText,           // (after the option's name)
  kEditNeedsOutput,
  kTakesFileAndTexts,  // the command
  kTakesTextAndFiles,  // the command
  kTakesFiles,         // the command
  kTakesOneFile,       // the command
  kDailyWithNoRepeat,
  kTryHelp,  // the line after every usage error; the program's name
  // Why a rotation state is not read.
  kNotARegularFile,
  kDamagedRotationState,
  // "No tagline holding 'cat' of at most 76 columns in any of the 2 files".
  kNoTaglineDrawn,
  kNoFortuneDrawn,
  kHolding,          // the text to match
  kOfAtMostColumns,  // the width
  kInAnyOfFiles,     // how many files
  // Why the text editor did not start or failed.
  kEndedBySignal,    // the signal's name
  kEndedWithStatus,  // the exit status
  kEditorNeedsEdit,
  // The names nimbrel-cli gives the standard streams.
  kStandardInput,
  kStandardOutput,
  // Why a file service failed, beside its error number, where the system
  // has no reason of its own or says less.
  kNoFileNameGiven,
  kOutOfMemory,
  kFileNameTooLong,
  kIsAFolder,
  kNotRegular,
  kIsAFifo,
  kIsASocket,
  kIsADevice,
  kInputPastEnd,
  kBadFileNumber,
  kFileNumberNotOpen,
  kFileAlreadyOpen,
  kNotOpenForReading,
  kNotOpenForWriting,
  kOpenForWriting,    // another program writes into the file
  kLockedFor,         // the seconds waited
  kChangedMeanwhile,  // the file changed before the commit
  kWouldClearSetId,   // writing into it would drop set-user/group-ID
  kCopiesOnWrite,     // no space can be reserved to write into it
  kContentKeptIn,     // why the file is as it was, the kept copy's path
  // Where a tagline to add stops being text (Notice::reason of
  // kTaglineControl and kTaglineNotUtf8).
  kByteAt,       // the byte in hex, where it stands (in bytes, from 1)
  kCharacterAt,  // the character in hex, its name, where (in characters)
  // Other reasons.
  kNoEntropy,          // the system's entropy source cannot be read
  kNoEditorNorOpener,  // the default editor, the desktop's opener
  kNoTerminalToAsk,    // the question a run without a terminal answers No
  // random's shares and lengths, as fortune takes them.
  kPercentWithoutFile,
  kPercentagesOver,       // the sum
  kPercentagesLeaveRest,  // what is left
  kPercentagesLeaveNone,
  kOfAtMostLength,   // the length
  kOfAtLeastLength,  // the length
  kShortWithLong,
  // No FILE and no default collection to work on.
  kNoCollectionFolder,
  kNoDefaultTaglines,  // the collection's folder
  kNoDefaultFortunes,  // the collection's folder
  kConvertNeedsOutput,
};
struct Phrase {
  PhraseId id;
  std::string_view text;
};
// Every phrase, in the order of PhraseId.
std::span<const Phrase> Phrases();
// The phrase `id` with its "{}" filled, in order, by `values`.
std::string PhraseText(PhraseId id,
                       std::initializer_list<std::string_view> values = {});

// The table's row for `id`.
const MessageForm& FormOf(MessageId id);
// Every row, in the order of MessageId.
std::span<const MessageForm> MessageForms();

// The lines of a notice's text after the file it names: the fixed text,
// the notice's text, the reason with the error number; empty ones left
// out.
std::vector<std::string> MessageLines(const Notice& notice);

// The text exactly as the window shows it: the file quoted on a line of
// its own when the message names one, then the lines.
std::string WindowText(const Notice& notice);

// The lines joined into one, as a console line says them: after a line
// that ends in a colon with a space, otherwise with ": ".
std::string OneLineText(const Notice& notice);

}  // namespace nimbrel
