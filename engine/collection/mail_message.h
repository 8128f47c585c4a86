// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// The text of a mail message (RFC 5322 with MIME) as a mail reader shows
// it: the first text/plain part that is not an attachment, depth first
// through multipart/* (the plain alternative of multipart/alternative,
// never its HTML), its transfer encoding undone (quoted-printable, base64),
// its charset converted to UTF-8, for format=flowed its soft line breaks
// joined, and of a clear-signed (inline PGP) text the signed lines alone.
// Each message attached to it (message/rfc822) follows, its own text after
// a line "-------- Forwarded Message --------", as readers show them.
// Empty when the message has no text at all. Parameters may be given as
// RFC 2231 has them (encoded, continued over sections).
//
// A mbox "From " line before the header is passed over. Lines of the text
// keep the line ends they had (flowed text ends them with LF).
std::optional<std::string> MailPlainText(std::string_view message);

// The same for a message that `held` holds (`message` a view of all of
// it): where the text is bytes of the message as they stand, `held` is
// made the text in place, so a message of any size is not held twice.
std::optional<std::string> MailPlainText(std::string_view message,
                                         std::string& held);

// The pieces, for the tests.

// The bytes a quoted-printable body stands for: "=XX" is the byte XX, "="
// before a line end (spaces may stand between) joins the lines, anything
// else (a broken escape) is kept as it is.
std::string DecodeQuotedPrintable(std::string_view text);

// The bytes a base64 body stands for; characters outside the alphabet
// (line ends) are passed over, and "=" ends it.
std::string DecodeBase64(std::string_view text);

// `bytes` in `charset` (a MIME charset name, any letter case) as UTF-8.
// UTF-8 keeps the bytes as they are. US-ASCII (by any of its names), an
// empty name and a charset unknown here keep them when they are valid
// UTF-8 and are otherwise read as Windows-1252, the 8-bit text such
// messages hold, as mail readers read it; ISO-8859-1 is read as
// Windows-1252 too, since the messages that name it often hold its
// quotation marks. Bytes the charset has no character for become U+FFFD.
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);

// RFC 3676: lines of `text` that end in a space (a signature separator
// "-- " aside) go on in the next line of the same quote depth; space
// stuffing is undone, and with `delete_space` the space before a soft break
// is dropped. The lines come out ended by LF.
std::string JoinFlowedLines(std::string_view text, bool delete_space);

}  // namespace nimbrel
