// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX side of charset.h.
#if !defined(_WIN32)
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/system/charset.h"

#if NIMBREL_ICU
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#endif

namespace nimbrel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// A charset name is letters, digits and a little punctuation; anything
// else (a "//" suffix that asks iconv to transliterate or drop, ICU's
// options after a comma, a path) is no charset of a message.
bool PlainCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                       c == '.' || c == ':' || c == '+';
    if (!plain) return false;
  }
  return true;
}

// A charset name in capitals without "-" and "_", to tell a few apart.
std::string Squeezed(std::string_view name) {
  std::string squeezed;
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') {
      squeezed += static_cast<char>(c - 'a' + 'A');
    } else if (c != '-' && c != '_') {
      squeezed += c;
    }
  }
  return squeezed;
}

// Windows' code pages (windows-1250 to 1258) give a byte from 80 to 9F
// that they have no character for the C1 control of its value, as
// Windows' own converter and ICU's tables do; glibc's have none for it.
bool IsWindowsCodePage(const std::string& squeezed) {
  return (squeezed.starts_with("WINDOWS125") && squeezed.size() == 11) ||
         (squeezed.starts_with("CP125") && squeezed.size() == 6);
}

// Shift_JIS as mail readers, Windows and ICU read it: Microsoft's form
// (code page 932), whose 5C and 7E are the backslash and the tilde, and not
// JIS X 0201's yen sign and overline, as glibc's SHIFT_JIS has them.
std::string_view ShiftJisAsRead(std::string_view name,
                                const std::string& squeezed) {
  for (const char* alias :
       {"SHIFTJIS", "SJIS", "MSKANJI", "CSSHIFTJIS", "XSJIS"}) {
    if (squeezed == alias) return "CP932";
  }
  return name;
}

// UTF-16 and UTF-32 without a byte order mark are big-endian (RFC 2781),
// as ICU takes them; glibc takes its own order. The mark chooses, and goes.
std::string_view ByteOrderOf(std::string_view name, const std::string& upper,
                             std::string_view& bytes) {
  if (upper == "UTF16" || upper == "UCS2") {
    if (bytes.starts_with("\xFF\xFE")) {
      bytes.remove_prefix(2);
      return "UTF-16LE";
    }
    if (bytes.starts_with("\xFE\xFF")) bytes.remove_prefix(2);
    return "UTF-16BE";
  }
  if (upper == "UTF32" || upper == "UCS4") {
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
      bytes.remove_prefix(4);
      return "UTF-32LE";
    }
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
      bytes.remove_prefix(4);
    }
    return "UTF-32BE";
  }
  return name;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

CharsetResult IconvToUtf8(std::string_view name, std::string_view bytes,
                          std::string& utf8) {
  utf8.clear();
  if (!PlainCharsetName(name)) return CharsetResult::kUnknownCharset;
  const std::string squeezed = Squeezed(name);
  const bool code_page = IsWindowsCodePage(squeezed);
  name = ShiftJisAsRead(ByteOrderOf(name, squeezed, bytes), squeezed);
  // What a byte with no character costs: in UTF-16 and UTF-32 its unit.
  const std::size_t unit = squeezed.starts_with("UTF16")   ? 2
                           : squeezed.starts_with("UTF32") ? 4
                                                           : 1;
  const iconv_t opened = iconv_open("UTF-8", std::string(name).c_str());
  if (opened == reinterpret_cast<iconv_t>(-1)) {
    return errno == EINVAL ? CharsetResult::kUnknownCharset
                           : CharsetResult::kFailed;
  }
  const std::unique_ptr<void, IconvCloser> cd(opened);
  utf8.reserve(bytes.size() + bytes.size() / 4);
  // Converted a piece at a time, so memory grows with the text only.
  char piece[1 << 16];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  for (bool flushed = false; !flushed;) {
    char* out = piece;
    std::size_t out_left = sizeof piece;
    // With nothing left, the converter writes what its state still holds.
    flushed = in_left == 0;
    const std::size_t done =
        flushed ? iconv(opened, nullptr, nullptr, &out, &out_left)
                : iconv(opened, &in, &in_left, &out, &out_left);
    utf8.append(piece, static_cast<std::size_t>(out - piece));
    if (done != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      flushed = false;
    } else if (errno == EILSEQ) {
      // A byte (or unit) with no character: its own replacement, then on.
      const auto byte = static_cast<unsigned char>(*in);
      if (code_page && byte >= 0x80 && byte < 0xA0) {
        utf8 += static_cast<char>(0xC0 | (byte >> 6));
        utf8 += static_cast<char>(0x80 | (byte & 0x3F));
      } else {
        utf8 += kReplacement;
      }
      const std::size_t skipped = std::min(unit, in_left);
      in += skipped;
      in_left -= skipped;
    } else if (errno == EINVAL) {
      // The text ends inside a sequence.
      utf8 += kReplacement;
      in_left = 0;
    } else {
      return CharsetResult::kFailed;
    }
  }
  return CharsetResult::kConverted;
}

#if NIMBREL_ICU

namespace {

// Writes U+FFFD for bytes the charset has no character for; ICU's own
// substitution gives U+001A (SUB) for some charsets, a control character
// that would end up in the tagline file.
void ReplacementCharacter(const void*, UConverterToUnicodeArgs* args,
                          const char*, int32_t, UConverterCallbackReason reason,
                          UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // a reset, close or clone
  static const UChar kReplacementCharacter = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacementCharacter, 1, 0, error);
}

}  // namespace

CharsetResult IcuToUtf8(std::string_view name, std::string_view bytes,
                        std::string& utf8) {
  utf8.clear();
  // ICU takes options after a comma in a name ("ibm-943,swaplfnl").
  if (!PlainCharsetName(name)) return CharsetResult::kUnknownCharset;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> from(
      ucnv_open(std::string(name).c_str(), &status), ucnv_close);
  if (U_FAILURE(status)) return CharsetResult::kUnknownCharset;
  ucnv_setToUCallBack(from.get(), ReplacementCharacter, nullptr, nullptr,
                      nullptr, &status);
  status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> to(
      ucnv_open("UTF-8", &status), ucnv_close);
  if (U_FAILURE(status)) return CharsetResult::kFailed;
  // Converted a piece at a time, so memory grows with the text only.
  utf8.reserve(bytes.size() + bytes.size() / 4);
  char piece[1 << 16];
  const char* source = bytes.data();
  UChar pivot[1024];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  for (bool reset = true;; reset = false) {
    char* target = piece;
    status = U_ZERO_ERROR;
    ucnv_convertEx(to.get(), from.get(), &target, piece + sizeof piece, &source,
                   bytes.data() + bytes.size(), pivot, &pivot_source,
                   &pivot_target, pivot + 1024, reset, true, &status);
    utf8.append(piece, static_cast<std::size_t>(target - piece));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return CharsetResult::kFailed;
    break;
  }
  return CharsetResult::kConverted;
}

#endif

CharsetResult ConvertToUtf8(std::string_view name, std::string_view bytes,
                            std::string& utf8) {
#if NIMBREL_ICU
  return IcuToUtf8(name, bytes, utf8);
#else
  return IconvToUtf8(name, bytes, utf8);
#endif
}

}  // namespace nimbrel

#endif  // !_WIN32
