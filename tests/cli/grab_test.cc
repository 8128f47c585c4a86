// SPDX-License-Identifier: GPL-3.0-or-later
// nimbrel-cli grab as a mail reader runs it: the real binary, a message
// piped to it, a real tagline file; and random --daily.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/collection/daily_draw.h"
#include "engine/collection/sampling.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/cli/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace nimbrel::testing {
namespace {

using ::testing::HasSubstr;

// Runs the binary as "grab" followed by args, with the message on its standard input through a
// pipe. A time-out is reported here, but the exit status goes back unchecked, because many callers
// expect 1 rather than 0.
ProcessResult Grab(const std::vector<std::string>& args,
                   const std::string& message) {
  ProcessOptions options;
  options.input = Input::kPipe;
  options.stdin_bytes = message;
  std::vector<std::string> all = {"grab"};
  all.insert(all.end(), args.begin(), args.end());
  ProcessResult result = RunProcess(NIMBREL_CLI_PATH, all, options);
  EXPECT_FALSE(result.timed_out) << "nimbrel-cli did not finish";
  return result;
}

// Gives nullopt for a file that cannot be opened and an empty string for one with no bytes, so a
// comparison with Shape::after tells a missing file from an empty one.
std::optional<std::string> Contents(const std::string& path) {
  // Binary mode, since the tests compare line ends byte for byte: "x\r\n" has to come back as
  // three bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // For an empty file this inserts nothing and sets the stream's failbit; str() below still gives
  // "", so that state needs no check.
  bytes << in.rdbuf();
  return bytes.str();
}

// A file written anew and renamed over the old one has another inode even when its bytes are
// equal, which Contents cannot show. Where stat fails the result is 0, so a missing file compares
// equal to itself.
ino_t Inode(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The header neomutt pipes before a body, lines ended by LF.
std::string Header(const std::string& more) {
  // The final "\n" is the blank line that ends the header. `more` therefore has to be whole lines,
  // each with its own "\n", or empty: without its last line end, the blank line would be lost and
  // the body would be read as header fields.
  return "Return-Path: <bob@example.org>\n"
         "From: Bob Smith <bob@example.org>\n"
         "To: alice@example.org\n"
         "Subject: =?UTF-8?Q?Caf=C3=A9?= tomorrow\n"
         "Date: Wed, 23 Dec 2026 18:04:11 +0100\n"
         "Message-ID: <20261223170411.GA1234@example.org>\n"
         "MIME-Version: 1.0\n" +
         more + "\n";
}

// One message and what grab has to make of it. `before` and `after` hold the file's raw bytes,
// with its own line ends, while `out` is standard output, which is UTF-8 with LF ends whatever the
// file uses.
struct Shape {
  const char* what;
  std::string message;
  std::vector<std::string> options;
  std::optional<std::string> before;  // the FILE's bytes; none: no FILE
  int status;
  std::optional<std::string> after;  // the FILE's bytes afterwards
  std::string out;                   // what grab prints
};

// The cases pin down which line counts as the tagline. A line quoted with ">" is passed over, a
// forwarded message's tagline gives way to the sender's own and follows it under --all, and a
// one-line signature counts where one of two lines does not. "cats   RULE" equals "Cats rule", so
// letter case and runs of spaces are ignored; it is still printed with status 0. A file ending in
// "b" without a line end first gets one, in the file's own style: "a\r\nb" becomes "a\r\nb\r\nNew
// one\r\n".
const Shape kShapes[] = {
    {"plain, a CR LF file",
     Header("Content-Type: text/plain; charset=us-ascii\n"
            "Content-Disposition: inline\n") +
         "Hi Alice,\n\nsee you at noon.\n\nBob\n\n"
         "... Time flies like an arrow; fruit flies like a banana.\n",
     {},
     "First one.\r\nSecond one.\r\n",
     0,
     "First one.\r\nSecond one.\r\n"
     "Time flies like an arrow; fruit flies like a banana.\r\n",
     "Time flies like an arrow; fruit flies like a banana.\n"},
    {"quoted-printable Latin-1, a soft break inside the tagline",
     Header("Content-Type: text/plain; charset=ISO-8859-1\n"
            "Content-Transfer-Encoding: quoted-printable\n") +
         "Salut,\n\nmerci pour le caf=E9.\n\n... Un caf=E9, =93cr=E8me=94 et "
         "sans sucre, s'il vous pla=\n=EEt.\n--=20\nBob\nExample Ltd\n",
     {},
     "old\n",
     0,
     "old\nUn caf\xc3\xa9, \xe2\x80\x9c"
     "cr\xc3\xa8me\xe2\x80\x9d et sans "
     "sucre, s'il vous pla\xc3\xaet.\n",
     "Un caf\xc3\xa9, \xe2\x80\x9c"
     "cr\xc3\xa8me\xe2\x80\x9d et sans sucre, "
     "s'il vous pla\xc3\xaet.\n"},
    {"base64 UTF-8 into a new file",
     Header("Content-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: base64\n") +
         // "Γεια!\n\n... Η γάτα κοιμάται.\n"
         "zpPOtc65zrEhCgouLi4gzpcgzrPOrM+EzrEgzrrOv865zrzOrM+EzrHOuS4K\n",
     {},
     std::nullopt,
     0,
     "\xce\x97 \xce\xb3\xce\xac\xcf\x84\xce\xb1 \xce\xba\xce\xbf\xce\xb9\xce"
     "\xbc\xce\xac\xcf\x84\xce\xb1\xce\xb9.\n",
     "\xce\x97 \xce\xb3\xce\xac\xcf\x84\xce\xb1 \xce\xba\xce\xbf\xce\xb9\xce"
     "\xbc\xce\xac\xcf\x84\xce\xb1\xce\xb9.\n"},
    {"multipart/alternative, HTML first, flowed plain text",
     Header("Content-Type: multipart/alternative;\n"
            " boundary=\"------------a1B2c3\"\n") +
         "This is a multi-part message in MIME format.\n"
         "--------------a1B2c3\n"
         "Content-Type: text/html; charset=UTF-8\n\n"
         "<p>Hi</p><p>... The HTML one</p>\n"
         "--------------a1B2c3\n"
         "Content-Type: text/plain; charset=UTF-8; format=flowed\n"
         "Content-Transfer-Encoding: 7bit\n\n"
         "Hi\n\n... A long tagline that the sender's mail program wrapped \n"
         "at the edge.\n\n"
         "--------------a1B2c3--\n",
     {},
     "x\n",
     0,
     "x\nA long tagline that the sender's mail program wrapped at the edge.\n",
     "A long tagline that the sender's mail program wrapped at the edge.\n"},
    {"a forwarded message quoting another's tagline",
     Header("Content-Type: text/plain; charset=us-ascii\n") +
         "> ... Carol's quoted tagline\n\nHave a look at Bob's note.\n\n"
         "----- Forwarded message from Bob <bob@example.org> -----\n\n"
         "Date: Mon, 21 Dec 2026 09:00:00 +0100\nFrom: Bob <bob@example.org>\n"
         "Subject: news\n\nThe news.\n\n... Bob's tagline\n-- \nBob\n\n"
         "----- End forwarded message -----\n\n"
         "... Alice's own tagline\n",
     {},
     "x\n",
     0,
     "x\nAlice's own tagline\n",
     "Alice's own tagline\n"},
    {"a forwarded message, --all",
     Header("Content-Type: text/plain; charset=us-ascii\n") +
         "> ... Carol's quoted tagline\n\nHave a look at Bob's note.\n\n"
         "----- Forwarded message from Bob <bob@example.org> -----\n\n"
         "The news.\n\n... Bob's tagline\n"
         "----- End forwarded message -----\n\n"
         "... Alice's own tagline\n",
     {"--all"},
     "x\n",
     0,
     "x\nAlice's own tagline\nBob's tagline\n",
     "Alice's own tagline\nBob's tagline\n"},
    {"a message forwarded as an attachment",
     Header("Content-Type: multipart/mixed; boundary=\"fwd\"\n") +
         "--fwd\nContent-Type: text/plain; charset=utf-8\n\nFYI, see Bob's "
         "note.\n-- \nAlice Jones\nExample Ltd\n\n"
         "--fwd\nContent-Type: message/rfc822\n"
         "Content-Disposition: attachment; filename=\"news.eml\"\n\n"
         "From: Bob <bob@example.org>\nSubject: news\n"
         "Content-Type: text/plain; charset=us-ascii\n\nThe news.\n\n"
         "... Bob's attached tagline\n\n--fwd--\n",
     {},
     "x\n",
     0,
     "x\nBob's attached tagline\n",
     "Bob's attached tagline\n"},
    {"a reply quoting a tagline, signed with one line",
     Header("Content-Type: text/plain; charset=us-ascii\n") +
         "Bob wrote:\n> Lunch?\n> ... Bob's quoted tagline\n> -- \n> Bob\n\n"
         "Yes!\n\n-- \nBehind every good program is a good debugger.\n",
     {},
     "x\r\n",
     0,
     "x\r\nBehind every good program is a good debugger.\r\n",
     "Behind every good program is a good debugger.\n"},
    {"a signature of several lines",
     Header("Content-Type: text/plain; charset=us-ascii\n") +
         "Text.\n\n-- \nBob Smith\nExample Ltd, Springfield\n",
     {},
     "x\n",
     1,
     "x\n",
     ""},
    {"no tagline",
     Header("Content-Type: text/plain; charset=us-ascii\n") +
         "Just a note...\n... and more of it, "
         "mid-text.\n\n1\n2\n3\n4\n5\n6\n7\n"
         "8\n9\n10\n",
     {},
     "x\n",
     1,
     "x\n",
     ""},
    {"HTML alone",
     Header("Content-Type: text/html; charset=utf-8\n") +
         "<p>... Not here</p>\n",
     {},
     "x\n",
     1,
     "x\n",
     ""},
    {"a tagline the file holds already, in other letter case",
     Header("") + "Hi\n... cats   RULE\n",
     {},
     "Cats rule\nDogs drool\n",
     0,
     "Cats rule\nDogs drool\n",
     "cats   RULE\n"},
    {"a file whose last line has no line end",
     Header("") + "Hi\r\n... New one\r\n",
     {},
     "a\r\nb",
     0,
     "a\r\nb\r\nNew one\r\n",
     "New one\n"},
};

// Runs each shape in a folder of its own, so a file left by one case cannot turn up as the
// `before` of the next.
TEST(Grab, MessageShapesLeaveTheFile) {
  for (const Shape& shape : kShapes) {
    TempDir dir;
    const std::string file = dir.File("taglines.txt");
    // With no `before` nothing is written, and grab has to create the file itself.
    if (shape.before) dir.Write("taglines.txt", *shape.before);
    // Taken before the run, as the comparison at the end of the loop needs the inode of the
    // untouched file.
    const ino_t inode = Inode(file);
    std::vector<std::string> args = shape.options;
    // The FILE goes last, after options such as --all.
    args.push_back(file);
    const ProcessResult run = Grab(args, shape.message);
    EXPECT_EQ(run.exit_status, shape.status) << shape.what << "\n" << run.err;
    EXPECT_EQ(Contents(file), shape.after) << shape.what;
    EXPECT_EQ(run.out, shape.out) << shape.what;
    // Equal bytes alone would also pass if grab had put an identical copy in the file's place.
    // When nothing is to be added, the file has to stay the same one, so links to it and its
    // attributes survive.
    if (shape.after == shape.before) {
      EXPECT_EQ(Inode(file), inode) << shape.what << ": the file was replaced";
    }
  }
}

// Covers the messages for a run that adds nothing. The status depends on the reason: 1 when there
// is no usable tagline or the FILE is refused, 0 when the file already holds the tagline.
TEST(Grab, SaysWhyNothingWasAdded) {
  TempDir dir;
  const std::string file = dir.Write("t.txt", "Cats rule\n");
  // "Bob" and "Ltd" make a signature of two lines, which is not taken for a tagline.
  ProcessResult run = Grab({file}, Header("") + "Hi\n-- \nBob\nLtd\n");
  EXPECT_EQ(run.exit_status, 1);
  // Compared whole, so a second line on standard error would fail the test too.
  EXPECT_EQ(run.err,
            "nimbrel-cli: standard input: no tagline in the message; "
            "nothing added\n");
  // The text/html field leaves the message without a plain part, which gets a reason different
  // from plain text without a tagline.
  run = Grab({file}, Header("Content-Type: text/html\n") + "<p>x</p>\n");
  EXPECT_THAT(run.err, HasSubstr("standard input: the message has no plain "
                                 "text"));
  // Matches "Cats rule" apart from letter case. The answer quotes the spelling in the message, not
  // the one in the file.
  run = Grab({file}, Header("") + "... CATS RULE\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "nimbrel-cli: " + file + ": already holds 'CATS RULE'\n");
  // A folder is no tagline file; the message is read first, then refused.
  run = Grab({dir.path()}, Header("") + "... New\n");
  // The folder's path has to appear in the error, so the user can tell which argument was refused.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.err, HasSubstr(dir.path()));
  // "-" as the FILE is refused with status 1, because standard input is already taken by the
  // message.
  run = Grab({"-"}, Header("") + "... New\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_THAT(run.err, HasSubstr("grab reads the message from standard "
                                 "input"));
}

// A tagline is text: whatever way a message carries a control character
// or bytes that are not UTF-8 into its tagline, the tagline is passed over
// with the reason, and the file stays as it was.
struct Hostile {
  // Printed with a failed check, to tell which entry of the table it came from.
  const char* what;
  std::string fields;  // Content-Type and Content-Transfer-Encoding
  std::string body;
  std::string said;  // what the message on standard error ends with
};

// Positions count from 1 at the first character after the "... " mark, once the transfer encoding
// and charset are decoded. "red=1B[2Jtext" has its ESC at character 4, after r, e and d; in
// "x=C2=9B2Jy" the two bytes C2 9B are one character, at 2. Text that is not valid UTF-8 has no
// characters to count, so the position is in bytes: "caf\xe9" fails at byte 4. The raw NUL body
// gives its length, 17, since a plain literal would end at the NUL.
const Hostile kHostile[] = {
    {"raw ESC: a terminal's title and clear", "",
     "Hi\n\n... \033]0;owned\007\033[2Jred\n",
     "control character and is not added: U+001B ESC at character 1"},
    {"quoted-printable =1B",
     "Content-Type: text/plain; charset=us-ascii\n"
     "Content-Transfer-Encoding: quoted-printable\n",
     "Hi\n\n... red=1B[2Jtext\n", "U+001B ESC at character 4"},
    {"base64 ESC",
     "Content-Type: text/plain; charset=utf-8\n"
     "Content-Transfer-Encoding: base64\n",
     // "Hi\n\n... a\033[31mred\n"
     "SGkKCi4uLiBhG1szMW1yZWQK\n", "U+001B ESC at character 2"},
    {"UTF-7 +ABs-", "Content-Type: text/plain; charset=UTF-7\n",
     "Hi\n\n... Red+ABs-[31m text\n", "U+001B ESC at character 4"},
    {"raw NUL", "", std::string("Hi\n\n... nul\0byte\n", 17),
     "U+0000 NUL at character 4"},
    {"quoted-printable NUL",
     "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n",
     "Hi\n\n... nul=00byte\n", "U+0000 NUL at character 4"},
    {"BEL", "", "Hi\n\n... ring\007\n", "U+0007 BEL at character 5"},
    {"VT", "", "Hi\n\n... one\013two\n", "U+000B VT at character 4"},
    {"FF", "", "Hi\n\n... page\014two\n", "U+000C FF at character 5"},
    {"DEL", "", "Hi\n\n... rub\177out\n", "U+007F DEL at character 4"},
    {"NEL in UTF-8", "Content-Type: text/plain; charset=utf-8\n",
     "Hi\n\n... next\xc2\x85line\n", "U+0085 NEL at character 5"},
    {"CSI, a C1 control, quoted-printable UTF-8",
     "Content-Type: text/plain; charset=utf-8\n"
     "Content-Transfer-Encoding: quoted-printable\n",
     "Hi\n\n... x=C2=9B2Jy\n", "U+009B CSI at character 2"},
    {"U+2028 in base64 UTF-8",
     "Content-Type: text/plain; charset=utf-8\n"
     "Content-Transfer-Encoding: base64\n",
     // "Hi\n\n... one\u2028two\n"
     "SGkKCi4uLiBvbmXigKh0d28K\n", "U+2028 LINE SEPARATOR at character 4"},
    {"U+2029 in UTF-8", "Content-Type: text/plain; charset=utf-8\n",
     "Hi\n\n... one\xe2\x80\xa9two\n",
     "U+2029 PARAGRAPH SEPARATOR at character 4"},
    {"a charset=utf-8 part with invalid bytes",
     "Content-Type: text/plain; charset=utf-8\n",
     "Hi\n\n... caf\xe9 cr\xe8me\n",
     "bytes that are not UTF-8 and is not added: byte 0xE9 at byte 4"},
    {"invalid bytes, quoted-printable",
     "Content-Type: text/plain; charset=utf-8\n"
     "Content-Transfer-Encoding: quoted-printable\n",
     "Hi\n\n... ok=FF=FE\n", "byte 0xFF at byte 3"},
    {"a signature line with ESC", "", "Hi\n-- \n\033[5mBlink\n",
     "U+001B ESC at character 1"},
};

// Each entry holds one tagline and that one is refused, so the run has to print nothing, return 1
// and leave the file alone.
TEST(Grab, PassesOverATaglineThatIsNoText) {
  for (const Hostile& hostile : kHostile) {
    TempDir dir;
    const std::string before = "Cats rule\n";
    const std::string file = dir.Write("t.txt", before);
    const ino_t inode = Inode(file);
    const ProcessResult run =
        Grab({file}, Header(hostile.fields) + hostile.body);
    EXPECT_EQ(run.exit_status, 1) << hostile.what;
    EXPECT_EQ(run.out, "") << hostile.what;
    // The start of the message is shared by all entries. What follows differs, "a control
    // character" or "bytes that are not UTF-8", so it is left to the check of the ending below.
    EXPECT_THAT(run.err, HasSubstr("nimbrel-cli: standard input: A tagline is "
                                   "text; this one holds "))
        << hostile.what;
    // Matching at the end, line end included, makes sure that nothing follows the position, such
    // as the raw control characters of the tagline.
    EXPECT_THAT(run.err, ::testing::EndsWith(hostile.said + "\n"))
        << hostile.what;
    EXPECT_EQ(Contents(file), before) << hostile.what;
    // Equal bytes do not rule out a rewritten copy; the inode does.
    EXPECT_EQ(Inode(file), inode) << hostile.what << ": the file was replaced";
  }
}

// Under --all one refused tagline does not hold back the others. The status is 1 although two
// lines were added, so a caller cannot read 1 as "file unchanged". The tab in "First\tone" is a
// control character that is allowed, and it reaches both the file and standard output as it is.
TEST(Grab, AddsTheTaglinesThatAreTextAndSaysWhichWereNot) {
  TempDir dir;
  const std::string file = dir.Write("t.txt", "x\n");
  const ProcessResult run =
      Grab({"--all", file},
           Header("") + "... First\tone\n... \033[2Jbad\n... Last one\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(Contents(file), "x\nFirst\tone\nLast one\n");
  EXPECT_EQ(run.out, "First\tone\nLast one\n");
  // One line for the one refused tagline; the two that were added get none.
  EXPECT_EQ(run.err,
            "nimbrel-cli: standard input: A tagline is text; this one holds a "
            "control character and is not added: U+001B ESC at character 1\n");
}

// Taglines as many as a message can hold, repeats among them, found in the
// order written and each once, also where their keys are too long to keep.
TEST(Grab, AllOfManyTaglinesEachOnce) {
  // `body` is what the message holds and `expected` what may come out of it; a repeat goes into
  // the first only.
  std::string body;
  std::string expected;
  const std::string long_one(5000, 'w');
  for (int k = 0; k < 3000; ++k) {
    body += "... Tagline " + std::to_string(k) + "\n";
    expected += "Tagline " + std::to_string(k) + "\n";
    // k / 2 is at most k, so the tagline repeated here has already been written: at k = 100 it is
    // "TAGLINE   50", which equals "Tagline 50" but for letter case and spaces. This makes 30
    // repeats, none of them in `expected`.
    if (k % 100 == 0) body += "... TAGLINE   " + std::to_string(k / 2) + "\n";
  }
  // Two taglines of 5001 characters that differ only in the case of the last letter. Comparing
  // just a leading part could not tell them from two different ones, and the first is the one to
  // be kept.
  body += "... " + long_one + "x\n... " + long_one + "X\n";
  expected += long_one + "x\n";
  TempDir dir;
  const std::string file = dir.Write("t.txt", "x\n");
  const ProcessResult run = Grab({"--all", file}, Header("") + body);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  // A repeat within the message is dropped without a word, unlike a tagline the file held before
  // the run, which is reported.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Contents(file), "x\n" + expected);
}

// Checks that a tagline is found between a long text and a far larger attachment, and that the
// whole message gets through the pipe.
TEST(Grab, ATenMegabyteMessage) {
  // A message of the size a mail reader pipes with an attachment: the
  // text, a large base64 attachment, the tagline at the text's end.
  std::string message =
      Header("Content-Type: multipart/mixed; boundary=\"mixed\"\n");
  message += "--mixed\nContent-Type: text/plain\n\nSee the log.\n";
  // Each line is 26 bytes, so about 520 kB of text come before the tagline.
  for (int k = 0; k < 20000; ++k) message += "Line of the message text.\n";
  message +=
      "... Big messages have taglines too.\n--mixed\n"
      "Content-Type: application/octet-stream\n"
      "Content-Transfer-Encoding: base64\n"
      "Content-Disposition: attachment; filename=log.bin\n\n";
  // 76 characters are 19 groups of four, so each row is complete base64 by itself and the
  // attachment stays valid wherever the loop stops.
  const std::string row(76, 'Q');
  while (message.size() < 10 * 1000 * 1000) message += row + "\n";
  // Closes the multipart; the loop above ends just past 10,000,000 bytes and leaves the boundary
  // open.
  message += "--mixed--\n";
  TempDir dir;
  const std::string file = dir.Write("t.txt", "x\n");
  // Through a shell's pipe, as a mail reader starts it: too big to wait in
  // a pipe's buffer.
  const std::string saved = dir.Write("message.eml", message);
  // With sh -c the arguments after the script start at $0, so $0 is the saved message, $1 the
  // binary and $2 the tagline file. Passing them this way, in double quotes, keeps paths with
  // spaces whole. The shell returns the status of the pipeline's last command, which is grab.
  const ProcessResult run = RunProcess(
      "/bin/sh",
      {"-c", "cat \"$0\" | \"$1\" grab \"$2\"", saved, NIMBREL_CLI_PATH, file});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Contents(file), "x\nBig messages have taglines too.\n");
}

// Messages as clients send them with RFC 2231 parameters and 8-bit text
// under no charset or US-ASCII: the tagline as a reader shows it.
TEST(Grab, Rfc2231And8BitMessages) {
  // An encoded parameter loses its charset and language up to the second quote:
  // "ansi-x3.4-1968''=_next_part_42" gives the delimiter line "--=_next_part_42". Numbered pieces
  // are joined, so "----=_Part_1234" and "_5678" give "------=_Part_1234_5678". Without a usable
  // charset, bytes that are valid UTF-8 stay as they are and others are read as Windows-1252: \x93
  // becomes U+201C, and \x85 is an ellipsis that opens a tagline just as "..." does.
  const Shape shapes[] = {
      {"an encoded boundary (quoted, as some clients write it)",
       Header("Content-Type: multipart/mixed;\n"
              " boundary*=\"ansi-x3.4-1968''=_next_part_42\"\n") +
           "--=_next_part_42\nContent-Type: text/plain; charset=utf-8\n\n"
           "Hi\n\n... Parameters in pieces.\n\n"
           "--=_next_part_42\nContent-Type: application/pdf;\n"
           " name*0*=utf-8''R%C3%A9;\n name*1=sum.pdf\n"
           "Content-Disposition: attachment;\n"
           " filename*0*=utf-8''R%C3%A9; filename*1=sum.pdf\n"
           "Content-Transfer-Encoding: base64\n\nJVBERi0=\n"
           "--=_next_part_42--\n",
       {},
       "x\n",
       0,
       "x\nParameters in pieces.\n",
       "Parameters in pieces.\n"},
      {"a continued boundary and an encoded KOI8-R charset",
       Header("Content-Type: multipart/alternative;\n"
              " boundary*0=\"----=_Part_1234\";\n boundary*1=\"_5678\"\n") +
           "------=_Part_1234_5678\n"
           "Content-Type: text/plain; charset*=utf-8''koi8-r\n"
           "Content-Transfer-Encoding: 8bit\n\n"
           "\xf0\xd2\xc9\xd7\xc5\xd4!\n\n... \xeb\xcf\xdb\xcb\xc1 "
           "\xd3\xd0\xc9\xd4.\n"
           "------=_Part_1234_5678\nContent-Type: text/html\n\n<p>x</p>\n"
           "------=_Part_1234_5678--\n",
       {},
       "x\n",
       0,
       // Кошка спит.
       "x\n\xd0\x9a\xd0\xbe\xd1\x88\xd0\xba\xd0\xb0 "
       "\xd1\x81\xd0\xbf\xd0\xb8\xd1\x82.\n",
       "\xd0\x9a\xd0\xbe\xd1\x88\xd0\xba\xd0\xb0 "
       "\xd1\x81\xd0\xbf\xd0\xb8\xd1\x82.\n"},
      {"8-bit text without MIME, typed in Windows-1252",
       "From: Bob <bob@example.org>\nSubject: x\n\nSalut\n\n"
       "... Un caf\xe9 \x93"
       "cr\xe8me\x94, s'il vous pla\xee"
       "t.\n",
       {},
       "x\n",
       0,
       "x\nUn caf\xc3\xa9 \xe2\x80\x9c"
       "cr\xc3\xa8me\xe2\x80\x9d, s'il vous pla\xc3\xaet.\n",
       "Un caf\xc3\xa9 \xe2\x80\x9c"
       "cr\xc3\xa8me\xe2\x80\x9d, s'il vous pla\xc3\xaet.\n"},
      {"8-bit text under US-ASCII, the ellipsis a client typed",
       Header("Content-Type: text/plain; charset=us-ascii\n"
              "Content-Transfer-Encoding: 8bit\n") +
           "Hi\n\n\x85 Na\xefve but true.\n",
       {},
       "x\n",
       0,
       "x\nNa\xc3\xafve but true.\n",
       "Na\xc3\xafve but true.\n"},
      {"UTF-8 under US-ASCII stays UTF-8, the ellipsis as U+2026",
       Header("Content-Type: text/plain; charset=us-ascii\n"
              "Content-Transfer-Encoding: 8bit\n") +
           "Hi\n\n\xe2\x80\xa6 Na\xc3\xafve but true.\n",
       {},
       "x\n",
       0,
       "x\nNa\xc3\xafve but true.\n",
       "Na\xc3\xafve but true.\n"},
  };
  // Simpler than the loop over kShapes: `before` is dereferenced unchecked and `options` is not
  // passed on, so each entry here needs a `before` and an empty option list.
  for (const Shape& shape : shapes) {
    TempDir dir;
    const std::string file = dir.Write("taglines.txt", *shape.before);
    const ProcessResult run = Grab({file}, shape.message);
    EXPECT_EQ(run.exit_status, shape.status) << shape.what << "\n" << run.err;
    EXPECT_EQ(Contents(file), shape.after) << shape.what;
    EXPECT_EQ(run.out, shape.out) << shape.what;
  }
}

// --- random --daily
// -----------------------------------------------------------

ProcessResult Random(const std::vector<std::string>& args) {
  // Like Grab but with no message to pipe in; the exit status is again left to the caller.
  std::vector<std::string> all = {"random"};
  all.insert(all.end(), args.begin(), args.end());
  ProcessResult result = RunProcess(NIMBREL_CLI_PATH, all);
  EXPECT_FALSE(result.timed_out) << "nimbrel-cli did not finish";
  return result;
}

// The day's key is built from resolved paths, so a temporary folder reached through a symbolic
// link has to be resolved here as well. If realpath fails, the path is returned as given. The
// buffer has the PATH_MAX size realpath requires.
std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? real : path;
}

// The tagline of `day` for the files, as the engine draws it.
std::string Expected(std::int64_t day, const std::vector<std::string>& files,
                     const std::vector<std::string>& lines,
                     DrawChoice choice = {}) {
  // Set before DescribeChoice is called below, since the description is part of the key. `choice`
  // is a copy, so the caller's own is unchanged.
  choice.daily = true;
  std::vector<std::string> real;
  for (const std::string& file : files) real.push_back(RealPath(file));
  // The draw depends on the day, the resolved paths and the description of the choice. A
  // difference in any of them would make this a different draw from the one the program makes.
  DailyRandom random(day, DayKey(real, DescribeChoice(choice)));
  TaglineSampler sampler(choice, random, nullptr);
  // Lines are offered unfiltered and in file order; the sampler itself applies the match and the
  // width limit.
  for (const std::string& line : lines) sampler.OfferLine(line);
  // front() needs a drawn tagline, so `lines` has to hold at least one that fits `choice`. The
  // "\n" is the line end the program prints.
  return sampler.Finish().front() + "\n";
}

// Checks two things at once: that 20 runs on one day agree, and that they agree with a draw made
// directly by the engine.
TEST(Daily, TheSameAllDayInEveryRun) {
  TempDir dir;
  std::string halves[2];
  std::vector<std::string> lines;
  for (int k = 0; k < 500; ++k) {
    lines.push_back("Tagline number " + std::to_string(k));
    halves[k / 250] += lines.back() + "\n";
  }
  const std::string a = dir.Write("a.txt", halves[0]);
  const std::string b = dir.Write("b.txt", halves[1]);
  // Twelve hours behind UTC and fourteen ahead: always two calendar days.
  // Runs that straddle a midnight are tried again.
  for (const char* zone : {"XXX12", "YYY-14"}) {
    ScopedTimeZone tz(zone);
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Read before the runs and again after them. Only when both give the same day is it certain
      // that no run fell on another.
      const std::int64_t day = LocalDay(::time(nullptr));
      std::vector<std::string> outs;
      for (int run = 0; run < 20; ++run) {
        // The order of the FILEs does not count.
        outs.push_back(
            Random({"--daily", run % 2 ? a : b, run % 2 ? b : a}).out);
      }
      // Drops the outputs of this attempt, which may mix two days' taglines, before anything is
      // compared.
      if (LocalDay(::time(nullptr)) != day) continue;
      // a.txt before b.txt in byte order: its lines first.
      const std::string expected = Expected(day, {a, b}, lines);
      for (const std::string& out : outs) EXPECT_EQ(out, expected) << zone;
      break;
    }
  }
}

// Only "cat one", 7 wide, and "cat 3", 5 wide, can be drawn: "dog" and "bird" do not match, and
// "CAT two, a long one" is 19 wide against a limit of 8.
TEST(Daily, CombinesWithTheChoice) {
  TempDir dir;
  const std::string file =
      dir.Write("t.txt", "cat one\ndog\nCAT two, a long one\nbird\ncat 3\n");
  ScopedTimeZone tz("UTC0");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::int64_t day = LocalDay(::time(nullptr));
    const ProcessResult run =
        Random({"--daily", "--match", "cat", "--max-width", "8", file});
    if (LocalDay(::time(nullptr)) != day) continue;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Has to mirror the command line above, as these fields both filter the lines and enter the
    // day's key.
    DrawChoice choice;
    choice.match = "cat";
    choice.max_width = 8;
    // All five lines are passed, so the filtering is done by the engine's sampler and not by the
    // test.
    EXPECT_EQ(run.out, Expected(day, {file},
                                {"cat one", "dog", "CAT two, a long one",
                                 "bird", "cat 3"},
                                choice));
    break;
  }
  // Refused with status 2, apart from the 1 that grab returns when it adds nothing.
  const ProcessResult both = Random({"--daily", "--no-repeat", file});
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_THAT(both.err, HasSubstr("--daily and --no-repeat do not combine"));
}

// The README's pairing: grab adds to the file during the day, and the user
// edits it (a line put first, another removed); the tagline of the day
// stays, unless a line just added wins (about 1 in 1000 each).
TEST(Daily, StaysWhenTheFileIsEdited) {
  TempDir dir;
  std::vector<std::string> lines;
  for (int k = 0; k < 1000; ++k) {
    lines.push_back("Tagline number " + std::to_string(k));
  }
  // Captures `lines` by reference, so each call gives the file's text as the list stands at that
  // moment.
  auto text = [&] {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
  };
  const std::string file = dir.Write("t.txt", text());
  ScopedTimeZone tz("UTC0");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::int64_t day = LocalDay(::time(nullptr));
    const std::string before = Random({"--daily", file}).out;
    // Stops here when nothing was printed: a row of equal empty outputs would otherwise look like
    // a tagline that stayed.
    ASSERT_FALSE(before.empty());
    // What each edit added, if anything, and the day's tagline after it.
    std::vector<std::pair<std::string, std::string>> edits;
    for (int k = 0; k < 2; ++k) {
      const std::string grabbed = "Grabbed tagline " + std::to_string(k);
      const ProcessResult grab =
          Grab({file}, Header("") + "Hi\n\n... " + grabbed + "\n");
      EXPECT_EQ(grab.exit_status, 0) << grab.err;
      // Keeps the list in step with what grab appended to the file; otherwise the rewrite further
      // down would take the grabbed lines out again.
      lines.push_back(grabbed);
      edits.emplace_back(grabbed, Random({"--daily", file}).out);
    }
    // Moves every other line down by one, so a draw that depended on a line's position would now
    // show another tagline.
    lines.insert(lines.begin(), "Put first by hand");
    dir.Write("t.txt", text());
    edits.emplace_back(lines.front(), Random({"--daily", file}).out);
    const std::string shown = edits.back().second;
    lines.erase(std::find(lines.begin(), lines.end(),
                          shown == "Tagline number 500\n"
                              ? "Tagline number 501"
                              : "Tagline number 500"));
    dir.Write("t.txt", text());
    // Nothing was added, so the entry is empty: a changed tagline would have to equal a bare "\n"
    // below, which none of the lines gives. A removal may therefore not change it at all.
    edits.emplace_back("", Random({"--daily", file}).out);
    if (LocalDay(::time(nullptr)) != day) continue;
    // Each output is compared with the one before it, not with the first. If a new line wins, it
    // becomes the tagline that the later edits have to keep.
    std::string last = before;
    for (const auto& [added, now] : edits) {
      if (now != last) {
        EXPECT_EQ(now, added + "\n") << "an edit elsewhere changed it";
      }
      last = now;
    }
    break;
  }
}

// Needs the system's fortune files and is skipped without them. Their content is not known here,
// so the runs are compared with each other and not with Expected.
TEST(Daily, DebianFortunesAllDay) {
  if (!std::filesystem::exists("/usr/share/games/fortunes/art.dat")) {
    GTEST_SKIP() << "the fortunes package is missing";
  }
  // Indexed databases: the day's entry still comes from the day's draw.
  ScopedTimeZone tz("UTC0");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::int64_t day = LocalDay(::time(nullptr));
    const std::string first =
        Random({"--daily", "--fortune", "/usr/share/games/fortunes"}).out;
    // Starts as false when the first run printed nothing, so that six empty outputs do not count
    // as agreement.
    bool same = !first.empty();
    for (int run = 0; run < 5; ++run) {
      // Once one run differs, && keeps the remaining ones from being started.
      same =
          same &&
          Random({"--daily", "--fortune", "/usr/share/games/fortunes"}).out ==
              first;
    }
    // The result is collected in `same` and checked only after this line, so a difference caused
    // by midnight leads to another attempt, not a failure.
    if (LocalDay(::time(nullptr)) != day) continue;
    EXPECT_TRUE(same);
    break;
  }
}

// The .dat file beside the database is empty and so holds no offsets; the entries have to come
// from the "%" lines. An entry is printed whole, without its "%", and the last "%" does not open a
// fourth, empty one. As any of the three is accepted, the day does not matter and no attempt has
// to be repeated.
TEST(Daily, FortuneEntries) {
  TempDir dir;
  const std::string file =
      dir.Write("cookies", "One\nentry\n%\nTwo\n%\nThree\nlines\nhere\n%\n");
  dir.Write("cookies.dat", "");
  const ProcessResult first = Random({"--daily", "--fortune", dir.path()});
  EXPECT_EQ(first.exit_status, 0) << first.err;
  // The extra parentheses keep the macro from taking the commas inside the braces as separators
  // between its arguments.
  EXPECT_THAT((std::vector<std::string>{"One\nentry\n", "Two\n",
                                        "Three\nlines\nhere\n"}),
              ::testing::Contains(first.out));
}

}  // namespace
}  // namespace nimbrel::testing
