// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// The BBS tagline mark that begins a tagline under a message ("\u2026 ",
// the ellipsis that clients correcting typing make of its dots, is one too).
inline constexpr std::string_view kTaglineMark = "... ";

// How many of a text's last lines a tagline is looked for in: the
// tagline, then a tearline and an origin line (FidoNet), or a signature of
// the customary four lines and its separator, and a mailing list's footer.
inline constexpr std::size_t kTaglineLines = 10;

// The taglines under a message, from its text as a mail reader shows it
// (MailPlainText): the last line among the last kTaglineLines lines that
// are neither empty nor quoted that begins with kTaglineMark, the mark
// dropped; else the one line of a signature (after a line "-- ") that
// holds a single non-empty line (a mailing list's footer under a rule of
// underscores aside). With `all`, every line of the text that
// begins with the mark, the writer's first, in order; else the
// signature's line.
//
// Lines that begin with ">" (after blanks) are quoted from another
// message and never hold a tagline. A forwarded message inside the text
// ("----- Forwarded message from ... -----" up to "----- End forwarded
// message -----", or from "-------- Forwarded Message --------", "-----
// Original Message-----", "Begin forwarded message:" or Outlook's rule of
// underscores above a "From: " line to the end) is
// another's: the writer's own lines are searched first, the forwarded
// message's only when they hold no tagline, for the mark and then for
// the signature each.
//
// Each tagline is one line, trimmed of blanks at both ends, never empty.
std::vector<std::string> MailTaglines(std::string_view text, bool all);

// The same taglines as views into `text`, for a caller that keeps a long
// one without copying it.
std::vector<std::string_view> MailTaglineViews(std::string_view text, bool all);

}  // namespace nimbrel
