// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/mail_tagline.h"

#include <optional>

#include "engine/text/line_ends.h"

namespace nimbrel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsQuoted(std::string_view line) {
  const std::string_view rest = Trim(line);
  return !rest.empty() && rest.front() == '>';
}

// "-- ", which some senders' software pads with more blanks.
bool IsSignatureSeparator(std::string_view line) {
  return line.starts_with("-- ") && Trim(line) == "--";
}

// The line in ASCII lower case, dashes and blanks at both ends dropped:
// "-------- Forwarded Message --------" is "forwarded message".
std::string MarkerWords(std::string_view line) {
  while (!line.empty() && (IsBlank(line.front()) || line.front() == '-')) {
    line.remove_prefix(1);
  }
  while (!line.empty() && (IsBlank(line.back()) || line.back() == '-')) {
    line.remove_suffix(1);
  }
  std::string words(line);
  for (char& c : words) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return words;
}

enum class Marker { kNone, kForwardStart, kForwardToEnd, kForwardEnd };

// What the mail readers' forward and reply lines look like: neomutt and
// mutt frame a forwarded message with a start and an end line;
// Thunderbird, Gmail, Outlook and Apple Mail only begin it.
Marker MarkerOf(std::string_view line) {
  if (!line.starts_with("-") && !line.starts_with("Begin ")) {
    return Marker::kNone;
  }
  const std::string words = MarkerWords(line);
  if (words.starts_with("forwarded message from ")) {
    return Marker::kForwardStart;
  }
  if (words == "end forwarded message") return Marker::kForwardEnd;
  if (words == "forwarded message" || words == "original message" ||
      words == "begin forwarded message:") {
    return Marker::kForwardToEnd;
  }
  return Marker::kNone;
}

// The lines of one writer: the message's own, or those of the messages
// forwarded in it.
using Lines = std::vector<std::string_view>;

// A rule of underscores, as Outlook puts above the message replied to and
// Mailman above a list's footer.
bool IsUnderscoreRule(std::string_view line) {
  const std::string_view rule = Trim(line);
  return rule.size() >= 20 &&
         rule.find_first_not_of('_') == std::string_view::npos;
}

// Outlook's line above the header of the message it replies to or
// forwards: a rule, then "From: ".
bool IsOutlookRule(std::string_view line, std::string_view next) {
  return IsUnderscoreRule(line) &&
         (next.starts_with("From: ") || next.starts_with("*From:*"));
}

void SplitWriters(std::string_view text, Lines& own, Lines& forwarded) {
  Lines lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = NextLineEnd(text, at);
    lines.push_back(text.substr(at, end - at));
    at = AfterLineEnd(text, end);
  }
  int depth = 0;        // framed forwards open
  bool to_end = false;  // a forward that runs to the end has begun
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    Marker marker = to_end ? Marker::kNone : MarkerOf(line);
    if (!to_end && k + 1 < lines.size() && IsOutlookRule(line, lines[k + 1])) {
      marker = Marker::kForwardToEnd;
    }
    if (marker == Marker::kForwardStart) {
      ++depth;
    } else if (marker == Marker::kForwardEnd && depth > 0) {
      --depth;
    } else if (marker == Marker::kForwardToEnd) {
      to_end = true;
    } else {
      (depth > 0 || to_end ? forwarded : own).push_back(line);
    }
  }
}

// The tagline a line that begins with the mark holds; none for a line
// without the mark or with nothing after it. Clients that correct typing
// make the mark's dots one character, the ellipsis (U+2026).
std::optional<std::string_view> MarkedTagline(std::string_view line) {
  constexpr std::string_view kEllipsisMark = "\u2026 ";
  std::size_t mark = 0;
  if (line.starts_with(kTaglineMark)) {
    mark = kTaglineMark.size();
  } else if (line.starts_with(kEllipsisMark)) {
    mark = kEllipsisMark.size();
  } else {
    return std::nullopt;
  }
  const std::string_view tagline = Trim(line.substr(mark));
  if (tagline.empty()) return std::nullopt;
  return tagline;
}

// The last marked line among the last lines that are neither empty nor
// quoted.
std::optional<std::string_view> LastMarked(const Lines& lines) {
  std::size_t looked_at = 0;
  for (auto line = lines.rbegin();
       line != lines.rend() && looked_at < kTaglineLines; ++line) {
    if (Trim(*line).empty() || IsQuoted(*line)) continue;
    ++looked_at;
    if (std::optional<std::string_view> tagline = MarkedTagline(*line)) {
      return tagline;
    }
  }
  return std::nullopt;
}

// The line of a signature that holds one non-empty line.
std::optional<std::string_view> SignatureLine(const Lines& lines) {
  std::size_t separator = lines.size();
  for (std::size_t k = lines.size(); k-- > 0;) {
    if (IsSignatureSeparator(lines[k])) {
      separator = k;
      break;
    }
  }
  if (separator == lines.size()) return std::nullopt;
  std::optional<std::string_view> found;
  for (std::size_t k = separator + 1; k < lines.size(); ++k) {
    // A mailing list's footer under the signature is not part of it.
    if (IsUnderscoreRule(lines[k])) break;
    const std::string_view line = Trim(lines[k]);
    if (line.empty()) continue;
    if (found || IsQuoted(line)) return std::nullopt;
    found = line;
  }
  return found;
}

}  // namespace

std::vector<std::string> MailTaglines(std::string_view text, bool all) {
  std::vector<std::string> taglines;
  for (std::string_view tagline : MailTaglineViews(text, all)) {
    taglines.emplace_back(tagline);
  }
  return taglines;
}

std::vector<std::string_view> MailTaglineViews(std::string_view text,
                                               bool all) {
  Lines own;
  Lines forwarded;
  SplitWriters(text, own, forwarded);
  std::vector<std::string_view> taglines;
  if (all) {
    for (const Lines* lines : {&own, &forwarded}) {
      for (std::string_view line : *lines) {
        if (std::optional<std::string_view> tagline = MarkedTagline(line)) {
          taglines.push_back(std::move(*tagline));
        }
      }
    }
    if (!taglines.empty()) return taglines;
  } else {
    for (const Lines* lines : {&own, &forwarded}) {
      if (std::optional<std::string_view> tagline = LastMarked(*lines)) {
        return {std::move(*tagline)};
      }
    }
  }
  for (const Lines* lines : {&own, &forwarded}) {
    if (std::optional<std::string_view> tagline = SignatureLine(*lines)) {
      return {std::move(*tagline)};
    }
  }
  return taglines;
}

}  // namespace nimbrel
