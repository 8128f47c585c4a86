// SPDX-License-Identifier: GPL-3.0-or-later
// A mail message's text as a reader shows it, and the taglines under it.
#include "engine/collection/mail_message.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/collection/mail_tagline.h"
#include "gtest/gtest.h"

namespace nimbrel {
namespace {

// Checks the way from a raw mail message to the taglines in it, one stage at a time.
// Quoted-printable, base64, charset conversion and the joining of flowed lines are each tried
// alone on short strings. MailPlainText is then given whole messages whose text comes out right
// only when header parameters, part boundaries and those decodings work together. MailTaglines is
// tried last, on text that is already plain, so its cases need no header. The tests share no
// state, only the Message helper, and the tables use EXPECT_EQ so that one failing case does not
// hide those after it.
TEST(MailDecoding, QuotedPrintable) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A soft break takes away the "=", any blanks after it and the line end, whether LF or CR LF. An
  // "=" without two hex digits after it stays as text: "=G1" and a final "=4" come out unchanged.
  // "--=20" must keep its decoded blank, since "-- " with the blank is what marks a signature.
  const Case cases[] = {
      {"caf=E9 =3D ok", "caf\xe9 = ok"},
      {"lower =e9 too", "lower \xe9 too"},
      {"soft=\nbreak", "softbreak"},
      {"soft=\r\nbreak", "softbreak"},
      {"soft=  \r\nbreak with blanks", "softbreak with blanks"},
      {"--=20\nsig", "-- \nsig"},
      {"broken =G1 and =4", "broken =G1 and =4"},
      {"at the end=", "at the end"},
      {"kept trailing  \nline", "kept trailing  \nline"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out) << c.in;
  }
}

TEST(MailDecoding, Base64) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Four characters carry 24 bits, so a tail without padding still gives its whole bytes: "TWE"
  // holds 18 bits and gives "Ma", "TQ" holds 12 and gives "M", while the lone last "T" of "TWFuT"
  // holds only 6 and gives nothing. Characters outside the alphabet are skipped even inside a
  // quartet. An "=" ends the data: in "TWFuTW=Fu" the "TW" before it gives "M" and the "Fu" after
  // it is not read.
  const Case cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TW\r\nFu\nTWE=", "ManMa"},
      {"w6nDqA==", "\xc3\xa9\xc3\xa8"},
      {"!!TWFu**", "Man"},
      // Quartets broken by what is not the alphabet, ended early.
      {"TWF\nuTWFu", "ManMan"},
      {"TWFuT\xffWFu\x80", "ManMan"},
      {"TWFuTW=Fu", "ManM"},
      {"TWFu=TWFu", "Man"},
      {"TWFuT", "Man"},
      {"TWE", "Ma"},
      {"TQ", "M"},
      {"TWFuTWFuTWFuTWFuTQ", "ManManManManM"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBase64(c.in), c.out) << c.in;
}

// Every byte value, in lines of 76 characters ended by CR LF, as mail
// carries an attachment.
TEST(MailDecoding, Base64LinesOfEveryByte) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Sizes 0 to 3 go through each kind of padding. 57 bytes make 19 quartets, exactly one line of
  // 76 characters, so 56, 57 and 58 fall just before, on and just after a line's end. 1000 bytes
  // run over many lines and leave one byte over, which ends in "==".
  for (std::size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 1000u}) {
    std::string bytes;
    for (std::size_t k = 0; k < size; ++k) {
      // 151 is odd, so any 256 values of k in a row give 256 different bytes: 7, 158, 53 and so
      // on. Only the size of 1000 is long enough to hold them all.
      bytes += static_cast<char>((k * 151 + 7) & 0xFF);
    }
    std::string encoded;
    for (std::size_t k = 0; k < size; k += 3) {
      // The cast to unsigned char matters: a byte of 0x80 or more in a signed char would be
      // widened with its sign and set bits above the 24 used here. With it v stays below 2^24, so
      // v >> 18 is at most 63 and needs no mask as an index.
      std::uint32_t v = static_cast<unsigned char>(bytes[k]) << 16;
      if (k + 1 < size) v |= static_cast<unsigned char>(bytes[k + 1]) << 8;
      if (k + 2 < size) v |= static_cast<unsigned char>(bytes[k + 2]);
      encoded += kAlphabet[v >> 18];
      encoded += kAlphabet[(v >> 12) & 63];
      // With one byte left over, both this character and the next become "="; with two, only the
      // next does.
      encoded += k + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
      encoded += k + 2 < size ? kAlphabet[v & 63] : '=';
      // A full line is 76 characters and its CR LF makes 78, so a remainder of 76 means the
      // current line has just been filled. The test is made after each quartet and 76 is a
      // multiple of 4, so the point is never stepped over.
      if (encoded.size() % 78 == 76) encoded += "\r\n";
    }
    EXPECT_EQ(DecodeBase64(encoded), bytes) << size;
  }
}

TEST(MailDecoding, CharsetsBecomeUtf8) {
  struct Case {
    std::string bytes;
    std::string charset;
    std::string utf8;
  };
  // "\x82" alone is the first half of a Shift_JIS pair, and the missing half gives U+FFFD instead
  // of being dropped. Under a declared utf-8 the bytes pass through untouched, the invalid "\xff"
  // too, so the result is not sure to be valid UTF-8.
  const Case cases[] = {
      {"caf\xe9", "ISO-8859-1", "caf\xc3\xa9"},
      // Quotation marks that only Windows-1252 has, under the Latin-1 name.
      {"\x93hi\x94", "iso-8859-1", "\xe2\x80\x9chi\xe2\x80\x9d"},
      {"\xa4", "iso-8859-15", "\xe2\x82\xac"},
      {"\xf0\xd2\xc9\xd7\xc5\xd4", "koi8-r",
       "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},  // Привет
      {"\x93\xfa\x96\x7b", "Shift_JIS", "\xe6\x97\xa5\xe6\x9c\xac"},  // 日本
      {"\x1b$BF|K\\\x1b(B", "iso-2022-jp", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"cut \x82", "shift_jis", "cut \xef\xbf\xbd"},
      {"\xc3\xa9 \xff", "utf-8", "\xc3\xa9 \xff"},  // kept as it is
      // 8-bit text under no charset, US-ASCII (by any of its names) or
      // one unknown here: UTF-8 when it is valid UTF-8, else what readers
      // take it for, Windows-1252.
      {"\xe9", "us-ascii", "\xc3\xa9"},
      {"\x93hi\x94 \x85", "US-ASCII",
       "\xe2\x80\x9chi\xe2\x80\x9d \xe2\x80\xa6"},
      {"caf\xe9", "ANSI_X3.4-1968", "caf\xc3\xa9"},
      {"caf\xe9", "ascii", "caf\xc3\xa9"},
      {"\xe9", "", "\xc3\xa9"},
      {"\xe9", "x-no-such-charset", "\xc3\xa9"},
      {"\xe9", "unknown-8bit", "\xc3\xa9"},
      {"caf\xc3\xa9", "", "caf\xc3\xa9"},
      {"caf\xc3\xa9", "us-ascii", "caf\xc3\xa9"},
      {"caf\xc3\xa9", "x-no-such-charset", "caf\xc3\xa9"},
      {"plain", "", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetToUtf8(c.bytes, c.charset), c.utf8) << c.charset;
  }
  // A text longer than a piece of the conversion comes out whole.
  std::string utf8;
  // Each Latin-1 byte becomes two in UTF-8, so 100000 bytes in must give 200000 out. The output
  // outgrows the input, and a character lost or doubled where two pieces meet would show.
  for (int k = 0; k < 100000; ++k) utf8 += "\xc3\xa9";
  EXPECT_EQ(CharsetToUtf8(std::string(100000, '\xe9'), "latin1"), utf8);
}

TEST(MailDecoding, FlowedLinesAreJoined) {
  // A line ending in a blank runs on into the next, and without delsp that blank stays as the
  // space between the words. "-- " ends in a blank too but must stay a line of its own, or the
  // signature would be joined to its separator. CR LF comes out as LF.
  EXPECT_EQ(JoinFlowedLines("... A long tagline \r\nwrapped by the \r\n"
                            "sender.\r\n-- \r\nSig\r\n",
                            false),
            "... A long tagline wrapped by the sender.\n-- \nSig\n");
  // With delsp the blank before the break is removed, so "with=20" and "delsp" meet directly.
  // "=20" is plain text at this stage: undoing quoted-printable is not this function's work.
  EXPECT_EQ(JoinFlowedLines("Joined with=20 \ndelsp\n", true),
            "Joined with=20delsp\n");
  // Space stuffing undone; quote depths do not run together.
  EXPECT_EQ(JoinFlowedLines(" From here \n>> quoted \n>> on\nme\n", false),
            "From here \n>> quoted on\nme\n");
}

// A message of a header and a body, lines ended by LF.
std::string Message(const std::string& header, const std::string& body) {
  // The header given must be empty or end with LF, because the LF added after it has to make the
  // empty line that closes the header. Without that LF a field would run into the body.
  return "From: a@example.org\nTo: b@example.org\nSubject: test\n" + header +
         "\n" + body;
}

// RFC 2231: an encoded parameter (name*=charset'language'value, %XX
// escapes) and one continued over sections (name*0, name*1*, ...) for
// every parameter, quoted or not; one so given is taken over the plain
// one of the same name.
TEST(MailDecoding, Rfc2231Parameters) {
  struct Case {
    const char* what;
    std::string message;
    std::optional<std::string> text;
  };
  // The part is found only when the boundary comes out as exactly "XyZ". The line end before a
  // delimiter belongs to the delimiter, so the expected text is "Hello" without its LF.
  const std::string part =
      "--XyZ\nContent-Type: text/plain\n\nHello\n--XyZ--\n";
  // These bytes are not valid UTF-8, so a charset parameter that was missed would not pass unseen:
  // the text would come out as other letters than the word in privet.
  const std::string koi8 = "\xf0\xd2\xc9\xd7\xc5\xd4\n";
  const std::string privet =
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n";  // Привет
  // Sections are joined by number, not by place, and only those whose name ends in "*" have their
  // escapes undone. "boundary*1=Z" followed by "boundary*0*=''X%79" gives "Xy" and then "Z", since
  // %79 is "y". The two quotes with nothing before or between them are an empty charset and
  // language, which are allowed.
  const Case cases[] = {
      {"an encoded boundary, quoted",
       Message("Content-Type: multipart/mixed;\n"
               " boundary*=\"ansi-x3.4-1968''XyZ\"\n",
               part),
       "Hello"},
      {"an encoded boundary",
       Message("Content-Type: multipart/mixed; boundary*=us-ascii'en'X%79Z\n",
               part),
       "Hello"},
      {"a boundary in sections",
       Message("Content-Type: multipart/mixed;\n boundary*0=\"X\";\n"
               " boundary*1=\"yZ\"\n",
               part),
       "Hello"},
      {"sections given out of order, encoded and not",
       Message("Content-Type: multipart/mixed; boundary*1=Z;\n"
               " boundary*0*=''X%79\n",
               part),
       "Hello"},
      {"an encoded charset",
       Message("Content-Type: text/plain; charset*=utf-8''koi8-r\n", koi8),
       privet},
      {"an encoded charset over a plain one",
       Message("Content-Type: text/plain; charset=us-ascii;\n"
               " charset*=utf-8''KOI8-R\n",
               koi8),
       privet},
      {"a charset in encoded sections",
       Message("Content-Type: text/plain; charset*0*=us-ascii'en'koi8%2D;\n"
               " charset*1=r\n",
               koi8),
       privet},
      {"format and delsp encoded",
       Message("Content-Type: text/plain; format*=''flowed; delsp*0=yes\n",
               "Joined \nup\n"),
       "Joinedup\n"},
      {"an encoded disposition parameter",
       Message("Content-Type: multipart/mixed; boundary=m\n",
               "--m\nContent-Type: text/plain\nContent-Disposition: "
               "attachment;\n filename*=utf-8''caf%C3%A9.txt\n\nNo\n--m\n"
               "Content-Type: text/plain\n\nYes\n--m--\n"),
       "Yes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailPlainText(c.message), c.text) << c.what;
  }
}

TEST(MailDecoding, ThePlainPartIsTheText) {
  struct Case {
    const char* what;
    std::string message;
    // None when the message holds no plain text to show, as with HTML alone; this is not the same
    // as an empty text.
    std::optional<std::string> text;
  };
  const std::string html_then_plain =
      "Content-Type: multipart/alternative; boundary=\"b1\"\n";
  // A text cut short by a delimiter loses its last line end, while one that runs to the end of the
  // message keeps it, CR LF included. In a digest a part with no Content-Type is a message, not
  // plain text. The base64 case needs its steps in order: the bytes decode to two lines, the first
  // ending in a blank, and only then can format=flowed join them into one.
  const Case cases[] = {
      {"no MIME at all", Message("", "Hello\n"), "Hello\n"},
      {"no header at all", "Just a note\n... A tagline\n",
       "Just a note\n... A tagline\n"},
      {"a part without a header",
       Message("Content-Type: multipart/mixed; "
               "boundary=m\n",
               "--m\nHi\n--m--\n"),
       "Hi"},
      {"CR LF lines", "Subject: x\r\nContent-Type: text/plain\r\n\r\nHi\r\n",
       "Hi\r\n"},
      {"a mbox From line first",
       "From a@example.org Thu Dec 24 09:00:00 2026\nSubject: x\n\nHi\n",
       "Hi\n"},
      {"HTML first, plain second",
       Message(html_then_plain,
               "preamble\n--b1\nContent-Type: text/html\n\n<p>no</p>\n"
               "--b1\nContent-Type: text/plain\n\nyes\n--b1--\nepilogue\n"),
       "yes"},
      {"HTML alone",
       Message(html_then_plain,
               "--b1\nContent-Type: text/html\n\n<p>no</p>\n"
               "--b1--\n"),
       std::nullopt},
      {"nested, folded, a comment, RFC 2231 boundary",
       Message("Content-Type: multipart/mixed;\n\tboundary*0=\"out\";"
               " boundary*1=er (the outer one)\n",
               "--outer\nContent-Type: multipart/alternative; "
               "boundary=in\n\n--in\nContent-Type: text/plain;\n"
               " charset=\"iso-8859-1\"\nContent-Transfer-Encoding: "
               "Quoted-Printable (sic)\n\nD=E9j=E0 vu\n--in--\n"
               "--outer\nContent-Type: text/plain\nContent-Disposition: "
               "attachment\n\nnot me\n--outer--\n"),
       "D\xc3\xa9j\xc3\xa0 vu"},
      {"a plain attachment is passed over",
       Message("Content-Type: multipart/mixed; boundary=m\n",
               "--m\nContent-Type: text/plain\nContent-Disposition: "
               "attachment; filename=a.txt\n\nfile\n--m\n"
               "Content-Type: text/plain\n\nbody\n--m--\n"),
       "body"},
      {"a message attached follows the text",
       Message("Content-Type: multipart/mixed; boundary=m\n",
               "--m\n\nSee below.\n--m\nContent-Type: message/rfc822\n"
               "Content-Disposition: attachment\n\nSubject: old\n"
               "Content-Type: text/plain; charset=iso-8859-1\n\nth\xe9irs\n"
               "--m--\n"),
       "See below.\n-------- Forwarded Message --------\nth\xc3\xa9irs\n"},
      {"an attached message alone",
       Message("Content-Type: multipart/mixed; boundary=m\n",
               "--m\nContent-Type: message/rfc822\n\nSubject: old\n\n"
               "theirs\n--m--\n"),
       "-------- Forwarded Message --------\ntheirs\n"},
      {"a digest's parts are messages",
       Message("Content-Type: multipart/digest; boundary=d\n",
               "--d\n\nSubject: one\n\nfirst\n--d\n\nSubject: two\n\n"
               "second\n--d--\n"),
       "-------- Forwarded Message --------\nfirst\n"
       "-------- Forwarded Message --------\nsecond\n"},
      {"a part cut before its delimiter",
       Message("Content-Type: multipart/mixed; boundary=m\n",
               "--m\nContent-Type: text/plain\n\ncut short\n"),
       "cut short\n"},
      {"clear-signed",
       Message("",
               "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nText\n"
               "- -----not a delimiter\n... Mine\n- -- \nBob\n"
               "-----BEGIN PGP SIGNATURE-----\n\niQEzBAEBCAAdFiEE\n=ab12\n"
               "-----END PGP SIGNATURE-----\n"),
       "Text\n-----not a delimiter\n... Mine\n-- \nBob\n"},
      {"base64 UTF-8, flowed",
       Message("Content-Type: text/plain; charset=UTF-8; format=flowed\n"
               "Content-Transfer-Encoding: base64\n",
               "Li4uIMOJdMOpIA0Kw6l0w6kNCg==\n"),
       "... \xc3\x89t\xc3\xa9 \xc3\xa9t\xc3\xa9\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailPlainText(c.message), c.text) << c.what;
    // A message held in a string the text may be made of reads the same.
    std::string held = c.message;
    EXPECT_EQ(MailPlainText(held, held), c.text) << c.what;
  }
}

// A text that is the message's bytes as they stand is cut out of the
// string holding the message, not copied; one that is not is the same as
// ever, and the string is left for the caller to give up.
TEST(MailDecoding, AHeldMessageBecomesItsText) {
  // The text must be far too long for the buffer a std::string may keep inside itself. A short
  // text would change its address even when moved, and the comparison of addresses below would
  // fail for no good reason.
  const std::string line(1 << 20, 'x');
  std::string held = Message("Content-Type: text/plain; charset=us-ascii\n",
                             "Hi\n... " + line + "\n");
  // Taken before the call, since held may have given up its bytes afterwards.
  const char* const bytes = held.data();
  std::optional<std::string> text = MailPlainText(held, held);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Hi\n... " + line + "\n");
  // The same address means that no second buffer was made. It is the address where the header
  // began, so the header has been removed in front of the text and the text moved down to the
  // start.
  EXPECT_EQ(text->data(), bytes);
  // Each of these makes a text that differs from the bytes in the message, or has to be converted,
  // so it cannot simply be cut out: an encoding to undo, lines to join, a charset to convert.
  for (const std::string& fields :
       {std::string("Content-Type: text/plain; charset=utf-8\n"
                    "Content-Transfer-Encoding: quoted-printable\n"),
        std::string("Content-Type: text/plain; format=flowed\n"),
        std::string("Content-Type: text/plain; charset=utf-16\n")}) {
    std::string other = Message(fields, "Hi\n... A tagline\n");
    // The copy is made first because the call with two arguments may use up other, leaving nothing
    // to compare with.
    const std::string copy = other;
    EXPECT_EQ(MailPlainText(other, other), MailPlainText(copy)) << fields;
  }
}

TEST(MailDecoding, DeepNestingIsNotFollowed) {
  std::string message;
  // Each round opens a multipart inside the part the round before began: its Content-Type line
  // becomes that part's header. The result is 10000 levels, and a reader that called itself for
  // each with no limit could run out of stack.
  for (int k = 0; k < 10000; ++k) {
    const std::string boundary = "b" + std::to_string(k);
    message += "Content-Type: multipart/mixed; boundary=" + boundary +
               "\n\n--" + boundary + "\n";
  }
  // The empty line closes the header of the innermost part, so "Hi" is a real plain text at the
  // bottom. The expected none therefore comes from the depth and not from a message without text.
  message += "\nHi\n";
  EXPECT_EQ(MailPlainText(message), std::nullopt);
}

TEST(MailTaglines, WhichLineIsTheTagline) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> one;  // without --all
    std::vector<std::string> all;  // with --all
  };
  // Without --all the last mark wins, and it must stand among the last ten lines: "early" is found
  // with nine lines under it and not with ten, though --all still finds it. Quoted lines do not
  // count, so the twelve under "Mine" leave it in reach. A signature counts as a tagline only when
  // it is a single line, and a list's footer below its rule is not part of it.
  const Case cases[] = {
      {"a BBS tagline, tearline and origin",
       "Hello.\n\n... Cats are smarter.  \n--- Blue Wave\n * Origin: Somewhere "
       "(1:2/3)\n",
       {"Cats are smarter."},
       {"Cats are smarter."}},
      {"the ellipsis character an autocorrecting client types",
       "Hello.\n\n\u2026 Cats are smarter.\n",
       {"Cats are smarter."},
       {"Cats are smarter."}},
      {"both marks",
       "\u2026 First\n... Second\n\u2026 Third\n",
       {"Third"},
       {"First", "Second", "Third"}},
      {"an ellipsis without a space is text",
       "Text\n\u2026and so on\n",
       {},
       {}},
      {"the last of two",
       "... First\n... Second\n",
       {"Second"},
       {"First", "Second"}},
      {"CR and CR LF lines",
       "Text\r... One\r\n... Two\r\n",
       {"Two"},
       {"One", "Two"}},
      {"a tagline above a signature",
       "Text\n... Mine\n-- \nJohn Smith\nExample Ltd\n",
       {"Mine"},
       {"Mine"}},
      {"one signature line",
       "Text\n\n-- \n  Nobody expects it.  \n\n",
       {"Nobody expects it."},
       {"Nobody expects it."}},
      {"a signature of several lines",
       "Text\n-- \nJohn\nExample Ltd\n",
       {},
       {}},
      {"a one-line signature above a list's footer",
       "Text\n-- \nQuip of mine\n" + std::string(47, '_') +
           "\nfoo mailing list\nfoo@example.org\n"
           "https://lists.example.org/listinfo/foo\n",
       {"Quip of mine"},
       {"Quip of mine"}},
      {"a separator the sender padded",
       "Text\n--  \nOne line\n",
       {"One line"},
       {"One line"}},
      {"a dash line is no separator", "Text\n--\nOne line\n", {}, {}},
      {"the mark with nothing after it", "Text\n...   \n", {}, {}},
      {"dots without the blank", "Text\n...and then\n", {}, {}},
      {"quoted taglines are another's",
       "> ... Theirs\n>-- \n> Their sig\nMy reply.\n",
       {},
       {}},
      {"quoted lines do not push the tagline out",
       "Reply on top.\n... Mine\n\n" + std::string(30, '>') +
           "\n> a\n> b\n> c\n> d\n> e\n> f\n> g\n> h\n> i\n> j\n> k\n",
       {"Mine"},
       {"Mine"}},
      {"a mark far above the last lines",
       "... early\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
       {},
       {"early"}},
      {"a mark within them",
       "... early\n1\n2\n3\n4\n5\n6\n7\n8\n9\n",
       {"early"},
       {"early"}},
      {"no tagline", "Just a note.\nBye\n", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailTaglines(c.text, false), c.one) << c.what;
    EXPECT_EQ(MailTaglines(c.text, true), c.all) << c.what << " (all)";
  }
}

TEST(MailTaglines, AForwardedMessageIsAnothers) {
  // Bob's message holds both a marked tagline and a one-line signature, so the cases can tell
  // which of the two is taken when Alice has something of her own and when she has not.
  const std::string forwarded =
      "----- Forwarded message from Bob <bob@example.org> -----\n"
      "\nDate: Mon, 21 Dec 2026\nFrom: Bob <bob@example.org>\n"
      "Subject: news\n\nBob's text.\n\n... Bob's tagline\n-- \nBob\n\n"
      "----- End forwarded message -----\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> one;
    std::vector<std::string> all;
  };
  // The sender's own taglines come before forwarded ones, even where they stand lower: "Alice's
  // tagline" is first in both lists though Bob's is above it. A marked tagline from the forward
  // still beats Alice's one-line signature, but Bob's signature is never taken, not even with
  // --all. Where no line closes the forward, everything to the end is Bob's.
  const Case cases[] = {
      {"the forwarder's own tagline wins",
       "See below.\n\n" + forwarded + "\n... Alice's tagline\n",
       {"Alice's tagline"},
       {"Alice's tagline", "Bob's tagline"}},
      {"the forwarder's one-line signature is no stronger than a tagline",
       "See below.\n\n" + forwarded + "-- \nAlice\n",
       {"Bob's tagline"},
       {"Bob's tagline"}},
      {"Bob's signature is not the forwarder's",
       "FYI\n\n----- Forwarded message from Bob -----\nHi\n-- \nBob\n"
       "----- End forwarded message -----\n-- \nAlice's one line\n",
       {"Alice's one line"},
       {"Alice's one line"}},
      {"a forward that runs to the end",
       "FYI\n... Alice's\n\n-------- Forwarded Message --------\n"
       "Subject: x\n\nText\n... Bob's\n",
       {"Alice's"},
       {"Alice's", "Bob's"}},
      {"Outlook's rule above the message replied to",
       "Sure.\n... Alice's\n\n________________________________\nFrom: Bob\n"
       "Sent: Monday\n\nQuestion?\n... Bob's\n",
       {"Alice's"},
       {"Alice's", "Bob's"}},
      {"Outlook's reply under the text",
       "Sure.\n-- \nAlice's quip\n\n-----Original Message-----\nFrom: Bob\n\n"
       "Question?\n-- \nBob's quip\n",
       {"Alice's quip"},
       {"Alice's quip"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MailTaglines(c.text, false), c.one) << c.what;
    EXPECT_EQ(MailTaglines(c.text, true), c.all) << c.what << " (all)";
  }
}

}  // namespace
}  // namespace nimbrel
