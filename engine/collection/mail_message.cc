// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/mail_message.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/system/charset.h"
#include "engine/text/line_ends.h"
#include "engine/text/utf8.h"

namespace nimbrel {

namespace {

// Deeper nesting than this is no message a person wrote; it is not read,
// so a crafted one cannot exhaust the stack.
constexpr int kMaxDepth = 32;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r' ||
                           text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() &&
         (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The line that begins at `at`: its text, and where the next one begins,
// by the line rule.
struct Line {
  std::string_view text;
  std::size_t next;
};
Line LineAt(std::string_view bytes, std::size_t at) {
  const std::size_t end = NextLineEnd(bytes, at);
  return {bytes.substr(at, end - at), AfterLineEnd(bytes, end)};
}

// One MIME entity: its header fields that matter here, unfolded, with
// their names in lower case, and its body.
struct Entity {
  std::map<std::string, std::string> fields;
  std::string_view body;

  std::string Field(const std::string& name) const {
    auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  }
};

// Splits `bytes` at the empty line that ends the header; folded fields
// (a line that begins with a space or tab goes on with the one before) are
// unfolded. The first occurrence of a field counts.
// True when `line` begins a header field: a name of printable ASCII
// without blanks, then a colon.
bool IsFieldLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (char c : line.substr(0, colon)) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

Entity ParseEntity(std::string_view bytes) {
  Entity entity;
  // Text piped without a header (a note, not a message) is all body.
  if (!bytes.empty() && !IsFieldLine(LineAt(bytes, 0).text) &&
      !LineAt(bytes, 0).text.empty()) {
    entity.body = bytes;
    return entity;
  }
  std::size_t at = 0;
  std::string name;
  std::string value;
  auto keep = [&] {
    if (!name.empty()) entity.fields.emplace(Lower(Trim(name)), value);
    name.clear();
    value.clear();
  };
  while (at < bytes.size()) {
    const Line line = LineAt(bytes, at);
    at = line.next;
    if (line.text.empty()) break;
    if (IsBlank(line.text.front())) {
      if (!name.empty()) value.append(line.text);
      continue;
    }
    keep();
    const std::size_t colon = line.text.find(':');
    if (colon == std::string_view::npos) continue;
    name = line.text.substr(0, colon);
    value = line.text.substr(colon + 1);
  }
  keep();
  entity.body = bytes.substr(at);
  return entity;
}

// A header value without its comments, "(...)", which may nest and hold
// quoted pairs; quoted strings are kept whole.
std::string WithoutComments(std::string_view value) {
  std::string out;
  int depth = 0;
  bool quoted = false;
  for (std::size_t k = 0; k < value.size(); ++k) {
    const char c = value[k];
    if (c == '\\' && k + 1 < value.size() && (quoted || depth > 0)) {
      if (depth == 0) {
        out += c;
        out += value[k + 1];
      }
      ++k;
    } else if (depth == 0 && c == '"') {
      quoted = !quoted;
      out += c;
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (!quoted && depth > 0 && c == ')') {
      --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// "%XX" escapes of an RFC 2231 value.
std::string PercentDecoded(std::string_view text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%' && k + 2 < text.size() && hex(text[k + 1]) >= 0 &&
        hex(text[k + 2]) >= 0) {
      out += static_cast<char>(hex(text[k + 1]) * 16 + hex(text[k + 2]));
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

// A structured field such as Content-Type: the value before the first ";"
// in lower case, and the parameters by their lower-case names, quoted
// strings unquoted and RFC 2231's continued and encoded ones put together.
struct Structured {
  std::string value;
  std::map<std::string, std::string> parameters;
};

Structured ParseStructured(std::string_view field) {
  const std::string text = WithoutComments(field);
  // The pieces between semicolons that stand outside quotes.
  std::vector<std::string> pieces(1);
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted && c == '\\' && k + 1 < text.size()) {
      pieces.back() += text[++k];
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      continue;  // the quotes go, the text between them stays
    }
    if (!quoted && c == ';') {
      pieces.emplace_back();
      continue;
    }
    pieces.back() += c;
  }
  Structured result;
  result.value = Lower(Trim(pieces.front()));
  // RFC 2231: name*=charset'language'value, or sections name*0, name*1,
  // ... of one value, each marked "*" when it is encoded (%XX escapes);
  // the charset and language lead the first section.
  struct Sections {
    std::map<int, std::string> parts;
    std::string charset;
  };
  std::map<std::string, Sections> extended;
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    const std::size_t equals = pieces[k].find('=');
    if (equals == std::string::npos) continue;
    std::string name =
        Lower(Trim(std::string_view(pieces[k]).substr(0, equals)));
    std::string value(Trim(std::string_view(pieces[k]).substr(equals + 1)));
    const std::size_t star = name.find('*');
    if (star == std::string::npos) {
      result.parameters.emplace(name, value);
      continue;
    }
    // After the star: nothing (name*=, encoded), or a section's number,
    // with a star of its own when that section is encoded.
    std::string_view rest = std::string_view(name).substr(star + 1);
    const bool encoded = rest.empty() || rest.ends_with('*');
    if (rest.ends_with('*')) rest.remove_suffix(1);
    int section = 0;
    if (!rest.empty() || name.size() > star + 1) {
      if (rest.empty() || rest.size() > 3 ||
          rest.find_first_not_of("0123456789") != std::string_view::npos) {
        continue;
      }
      section = std::stoi(std::string(rest));
    }
    Sections& sections = extended[name.substr(0, star)];
    if (encoded) {
      if (section == 0) {
        const std::size_t first = value.find('\'');
        const std::size_t second = first == std::string::npos
                                       ? std::string::npos
                                       : value.find('\'', first + 1);
        if (second != std::string::npos) {
          sections.charset = value.substr(0, first);
          value.erase(0, second + 1);
        }
      }
      value = PercentDecoded(value);
    }
    sections.parts.emplace(section, std::move(value));
  }
  for (auto& [name, sections] : extended) {
    // The sections in order from 0; one missing ends the value.
    if (sections.parts.begin()->first != 0) continue;
    std::string joined;
    int next = 0;
    for (auto& [number, part] : sections.parts) {
      if (number != next++) break;
      joined += part;
    }
    // Given so, it stands over the plain parameter of the name.
    result.parameters[name] = sections.charset.empty()
                                  ? std::move(joined)
                                  : CharsetToUtf8(joined, sections.charset);
  }
  return result;
}

// The parts of a multipart body: the bytes between the lines "--boundary",
// up to the line "--boundary--". The line end before a delimiter line
// belongs to the delimiter. A part not closed by a delimiter runs to the
// end of the body, as mail readers take a cut message.
std::vector<std::string_view> SplitMultipart(std::string_view body,
                                             std::string_view boundary) {
  std::vector<std::string_view> parts;
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t part_start = std::string_view::npos;  // in the preamble
  for (std::size_t at = 0; at < body.size();) {
    const Line line = LineAt(body, at);
    if (line.text.starts_with(delimiter)) {
      std::string_view tail = line.text.substr(delimiter.size());
      const bool close = tail.starts_with("--");
      if (close) tail.remove_prefix(2);
      if (Trim(tail).empty()) {
        if (part_start != std::string_view::npos) {
          // Back over the line end that precedes this line.
          std::size_t end = at;
          if (end > part_start && body[end - 1] == '\n') --end;
          if (end > part_start && body[end - 1] == '\r') --end;
          parts.push_back(body.substr(part_start, end - part_start));
        }
        if (close) return parts;
        part_start = line.next;
      }
    }
    at = line.next;
  }
  if (part_start != std::string_view::npos && part_start < body.size()) {
    parts.push_back(body.substr(part_start));
  }
  return parts;
}

// A clear-signed text (RFC 4880 7) as a reader shows it once checked: the
// armor header and the signature block dropped, dash escapes undone, so
// "- -- " is the signature separator again and the block's lines do not
// stand for the message's last lines.
std::string WithoutClearSignature(std::string text) {
  constexpr std::string_view kBegin = "-----BEGIN PGP SIGNED MESSAGE-----";
  constexpr std::string_view kSignature = "-----BEGIN PGP SIGNATURE-----";
  constexpr std::string_view kEnd = "-----END PGP SIGNATURE-----";
  if (text.find(kBegin) == std::string::npos) return text;
  enum { kBefore, kArmorHeader, kSigned, kInSignature, kAfter } at = kBefore;
  std::string out;
  for (std::size_t from = 0; from < text.size();) {
    const Line line = LineAt(text, from);
    const std::string_view whole =
        std::string_view(text).substr(from, line.next - from);
    from = line.next;
    const std::string_view trimmed = Trim(line.text);
    switch (at) {
      case kBefore:
        if (trimmed == kBegin) {
          at = kArmorHeader;
          continue;
        }
        break;
      case kArmorHeader:  // "Hash: SHA256" up to an empty line
        if (trimmed.empty()) at = kSigned;
        continue;
      case kSigned:
        if (trimmed == kSignature) {
          at = kInSignature;
          continue;
        }
        if (whole.starts_with("- ")) {
          out.append(whole.substr(2));
          continue;
        }
        break;
      case kInSignature:
        if (trimmed == kEnd) at = kAfter;
        continue;
      case kAfter:
        break;
    }
    out.append(whole);
  }
  return out;
}

bool IsAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// The text of one text/plain entity as a reader shows it. A text that is
// its body's bytes as they stand (ASCII in an ASCII charset, nothing to
// undo) is not copied when `unchanged` asks for it: it is set to the body
// and the text returned is empty.
std::string PlainTextOf(const Entity& entity, const Structured& type,
                        std::string_view* unchanged) {
  const std::string encoding =
      Lower(Trim(WithoutComments(entity.Field("content-transfer-encoding"))));
  // A message can be large: no more copies of it than needed.
  std::string decoded;
  std::string_view bytes = entity.body;
  if (encoding == "quoted-printable") {
    decoded = DecodeQuotedPrintable(entity.body);
    bytes = decoded;
  } else if (encoding == "base64") {
    decoded = DecodeBase64(entity.body);
    bytes = decoded;
  }
  auto parameter = [&](const std::string& name) {
    auto found = type.parameters.find(name);
    return found == type.parameters.end() ? std::string()
                                          : Lower(Trim(found->second));
  };
  const std::string charset = parameter("charset");
  if (unchanged != nullptr && decoded.empty() &&
      bytes.data() == entity.body.data() &&
      (charset.empty() || charset == "us-ascii" || charset == "utf-8") &&
      parameter("format") != "flowed" &&
      bytes.find("-----BEGIN PGP SIGNED MESSAGE-----") == std::string::npos &&
      IsAscii(bytes)) {
    *unchanged = bytes;
    return {};
  }
  std::string text = CharsetToUtf8(bytes, charset);
  std::string().swap(decoded);
  if (parameter("format") == "flowed") {
    text = JoinFlowedLines(text, parameter("delsp") == "yes");
  }
  return WithoutClearSignature(std::move(text));
}

// The line a reader shows above a message attached to another, which
// MailTaglines knows as the start of another's message.
constexpr std::string_view kForwardLine =
    "-------- Forwarded Message --------\n";

void EndLine(std::string& text) {
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
    text += '\n';
  }
}

// The text of one entity: its first text/plain part that is no attachment.
// The messages attached anywhere in it (message/rfc822, whatever their
// disposition) go to `forwarded`, each after kForwardLine, as a reader
// shows them after the text.
std::optional<std::string> PlainTextIn(std::string_view bytes, int depth,
                                       bool in_digest, std::string& forwarded,
                                       std::string_view* unchanged) {
  if (depth > kMaxDepth) return std::nullopt;
  const Entity entity = ParseEntity(bytes);
  const std::string field = entity.Field("content-type");
  Structured type = ParseStructured(field);
  // No type, or one without a subtype, is the default (RFC 2045 5.2).
  if (type.value.find('/') == std::string::npos) {
    type = ParseStructured(in_digest ? "message/rfc822"
                                     : "text/plain; charset=us-ascii");
  }
  if (type.value == "message/rfc822") {
    std::string inner;
    std::optional<std::string> text =
        PlainTextIn(entity.body, depth + 1, false, inner, nullptr);
    if (text || !inner.empty()) {
      forwarded += kForwardLine;
      if (text) {
        forwarded += *text;
        EndLine(forwarded);
      }
      forwarded += inner;
    }
    return std::nullopt;
  }
  const Structured disposition =
      ParseStructured(entity.Field("content-disposition"));
  if (disposition.value == "attachment") return std::nullopt;
  if (type.value == "text/plain") return PlainTextOf(entity, type, unchanged);
  if (!type.value.starts_with("multipart/")) return std::nullopt;
  auto boundary = type.parameters.find("boundary");
  if (boundary == type.parameters.end() || boundary->second.empty()) {
    return std::nullopt;
  }
  // Every kind of multipart shows its first part that has plain text: in
  // an alternative that is the plain one, whatever the order.
  const bool digest = type.value == "multipart/digest";
  std::optional<std::string> text;
  for (std::string_view part : SplitMultipart(entity.body, boundary->second)) {
    std::optional<std::string> part_text = PlainTextIn(
        part, depth + 1, digest, forwarded, text ? nullptr : unchanged);
    if (!text) text = std::move(part_text);
  }
  return text;
}

}  // namespace

std::optional<std::string> MailPlainText(std::string_view message) {
  std::string copy;
  return MailPlainText(message, copy);
}

std::optional<std::string> MailPlainText(std::string_view message,
                                         std::string& held) {
  const char* const start = message.data();
  if (message.starts_with("From ")) {
    message.remove_prefix(LineAt(message, 0).next);
  }
  std::string forwarded;
  std::string_view unchanged;
  std::optional<std::string> text =
      PlainTextIn(message, 0, false, forwarded, &unchanged);
  if (unchanged.data() != nullptr) {
    if (held.data() == start && forwarded.empty()) {
      // The text is bytes of the message: cut out where they stand.
      const std::size_t from =
          static_cast<std::size_t>(unchanged.data() - start);
      const std::size_t size = unchanged.size();
      held.erase(from + size);
      held.erase(0, from);
      return std::move(held);
    }
    text = std::string(unchanged);
  }
  if (forwarded.empty()) return text;
  std::string shown = text.value_or("");
  EndLine(shown);
  return shown + forwarded;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // lenient, as readers are
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c != '=') {
      out += c;
      continue;
    }
    if (k + 2 < text.size() && hex(text[k + 1]) >= 0 && hex(text[k + 2]) >= 0) {
      out += static_cast<char>(hex(text[k + 1]) * 16 + hex(text[k + 2]));
      k += 2;
      continue;
    }
    // A soft line break: "=", perhaps blanks a sender left, the line end.
    std::size_t after = k + 1;
    while (after < text.size() && IsBlank(text[after])) ++after;
    if (after == text.size()) {
      k = after - 1;
    } else if (text[after] == '\n' || text[after] == '\r') {
      k = LineAt(text, after).next - 1;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Each byte's value in base64, or what it is when it has none.
constexpr std::uint8_t kBase64Skip = 0x80;  // outside the alphabet
constexpr std::uint8_t kBase64End = 0x81;   // "="
constexpr std::array<std::uint8_t, 256> kBase64Values = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kBase64Skip);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t k = 0; k < kAlphabet.size(); ++k) {
    values[static_cast<unsigned char>(kAlphabet[k])] =
        static_cast<std::uint8_t>(k);
  }
  values['='] = kBase64End;
  return values;
}();

}  // namespace

// A line of base64 is whole quartets of the alphabet: they are decoded
// four characters at a time by the table, with one test for all four;
// what breaks a quartet (a line end, a stray character, "=") goes one
// character at a time.
std::string DecodeBase64(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  char* to = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  std::uint32_t bits = 0;
  int count = 0;
  while (p < end) {
    if (count == 0) {
      for (; end - p >= 4; p += 4) {
        const std::uint32_t a = kBase64Values[p[0]], b = kBase64Values[p[1]],
                            c = kBase64Values[p[2]], d = kBase64Values[p[3]];
        if ((a | b | c | d) & 0x80) break;
        const std::uint32_t quartet = a << 18 | b << 12 | c << 6 | d;
        to[0] = static_cast<char>(quartet >> 16);
        to[1] = static_cast<char>(quartet >> 8);
        to[2] = static_cast<char>(quartet);
        to += 3;
      }
      if (p == end) break;
    }
    const std::uint8_t v = kBase64Values[*p++];
    if (v == kBase64End) break;
    if (v == kBase64Skip) continue;
    bits = (bits << 6) | v;
    if (++count == 4) {
      to[0] = static_cast<char>((bits >> 16) & 0xFF);
      to[1] = static_cast<char>((bits >> 8) & 0xFF);
      to[2] = static_cast<char>(bits & 0xFF);
      to += 3;
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) {
    *to++ = static_cast<char>((bits >> 4) & 0xFF);
  } else if (count == 3) {
    *to++ = static_cast<char>((bits >> 10) & 0xFF);
    *to++ = static_cast<char>((bits >> 2) & 0xFF);
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

namespace {

// True when every byte of `bytes` is part of valid UTF-8.
bool IsUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

}  // namespace

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset) {
  std::string name = Lower(Trim(charset));
  if (name == "utf-8" || name == "utf8") return std::string(bytes);
  // Text that names no charset it could be in (none, US-ASCII, one unknown
  // here) is UTF-8 when it is valid UTF-8, else Windows-1252, the 8-bit
  // text such messages hold (as mail readers take it).
  bool guessed = name.empty() || name == "us-ascii" || name == "ascii" ||
                 name == "unknown-8bit" || name == "x-unknown";
  if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" ||
      name == "iso_8859-1" || name == "l1") {
    name = "windows-1252";
  }
  // US-ASCII by any of its other names (ANSI_X3.4-1968, ISO646-US, ...).
  guessed = guessed || NamesUsAscii(name);
  std::string out;
  if (!guessed) {
    const CharsetResult named = ConvertToUtf8(name, bytes, out);
    if (named == CharsetResult::kConverted) return out;
    if (named == CharsetResult::kFailed) return std::string(bytes);
  }
  if (IsUtf8(bytes)) return std::string(bytes);
  if (ConvertToUtf8("windows-1252", bytes, out) != CharsetResult::kConverted) {
    return std::string(bytes);
  }
  return out;
}

std::string JoinFlowedLines(std::string_view text, bool delete_space) {
  std::string out;
  out.reserve(text.size());
  bool open = false;   // the last line written goes on
  int open_depth = 0;  // its quote depth
  for (std::size_t at = 0; at < text.size();) {
    const Line line = LineAt(text, at);
    at = line.next;
    std::string_view content = line.text;
    int depth = 0;
    while (!content.empty() && content.front() == '>') {
      content.remove_prefix(1);
      ++depth;
    }
    if (!content.empty() && content.front() == ' ') content.remove_prefix(1);
    if (open && depth != open_depth) out += '\n';  // a broken flow ends
    if (!open || depth != open_depth) {
      out.append(static_cast<std::size_t>(depth), '>');
      if (depth > 0) out += ' ';
    }
    const bool flowed =
        !content.empty() && content.back() == ' ' && content != "-- ";
    if (flowed && delete_space) content.remove_suffix(1);
    out.append(content);
    open = flowed;
    open_depth = depth;
    if (!flowed) out += '\n';
  }
  if (open) out += '\n';
  return out;
}

}  // namespace nimbrel
