// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of charset.h: the code page a MIME charset name stands
// for, MultiByteToWideChar into UTF-16, then WideCharToMultiByte into
// UTF-8. What the code page has no character for is U+FFFD, one for each
// character's bytes, where Windows would put its best fit or the code
// page's default character. UTF-16 (which has no code page for this call)
// and ISO-2022-JP (which Wine has none for) are read here.
#include <windows.h>

#include <array>
#include <climits>
#include <optional>

#include "engine/system/charset.h"

namespace nimbrel {

namespace {

// A charset name's letters and digits, in lower case.
std::string Key(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key += c;
    } else if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c | 0x20);
    }
  }
  return key;
}

// Read here, not by the system: numbers no code page has.
constexpr UINT kUtf16 = 0x10000;
constexpr UINT kUtf16Be = 0x10001;
constexpr UINT kUtf16Le = 0x10002;
constexpr UINT kIso2022Jp = 0x10003;
constexpr UINT kEucJp = 20932;
constexpr wchar_t kReplacement = 0xFFFD;

struct CodePage {
  std::string_view key;  // as Key() writes the name
  UINT page;
};

// The charsets mail is written in, by their IANA names and aliases.
constexpr std::array kCodePages = {
    CodePage{"utf8", CP_UTF8},
    CodePage{"utf7", CP_UTF7},
    CodePage{"usascii", 20127},
    CodePage{"ascii", 20127},
    CodePage{"iso88591", 28591},
    CodePage{"latin1", 28591},
    CodePage{"iso88592", 28592},
    CodePage{"latin2", 28592},
    CodePage{"iso88593", 28593},
    CodePage{"iso88594", 28594},
    CodePage{"iso88595", 28595},
    CodePage{"iso88596", 28596},
    CodePage{"iso88597", 28597},
    CodePage{"iso88598", 28598},
    CodePage{"iso88599", 28599},
    CodePage{"iso885913", 28603},
    CodePage{"iso885915", 28605},
    CodePage{"latin9", 28605},
    CodePage{"windows1250", 1250},
    CodePage{"windows1251", 1251},
    CodePage{"windows1252", 1252},
    CodePage{"windows1253", 1253},
    CodePage{"windows1254", 1254},
    CodePage{"windows1255", 1255},
    CodePage{"windows1256", 1256},
    CodePage{"windows1257", 1257},
    CodePage{"windows1258", 1258},
    CodePage{"cp1250", 1250},
    CodePage{"cp1251", 1251},
    CodePage{"cp1252", 1252},
    CodePage{"koi8r", 20866},
    CodePage{"koi8u", 21866},
    CodePage{"ibm866", 866},
    CodePage{"cp866", 866},
    CodePage{"ibm850", 850},
    CodePage{"cp850", 850},
    CodePage{"ibm437", 437},
    CodePage{"cp437", 437},
    CodePage{"macintosh", 10000},
    CodePage{"tis620", 874},
    CodePage{"windows874", 874},
    CodePage{"shiftjis", 932},
    CodePage{"sjis", 932},
    CodePage{"windows31j", 932},
    CodePage{"eucjp", 20932},
    CodePage{"iso2022jp", kIso2022Jp},
    CodePage{"gb2312", 936},
    CodePage{"gbk", 936},
    CodePage{"gb18030", 54936},
    CodePage{"big5", 950},
    // UHC, the code page Windows reads EUC-KR by, holds all of it.
    CodePage{"euckr", 949},
    CodePage{"ksc56011987", 949},
    CodePage{"utf16", kUtf16},
    CodePage{"utf16be", kUtf16Be},
    CodePage{"utf16le", kUtf16Le},
};

std::optional<UINT> CodePageOf(std::string_view name) {
  if (name.empty() || name.size() > 64) return std::nullopt;
  // Only what a charset name holds: a "//" suffix or a path is none.
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return std::nullopt;
    }
  }
  const std::string key = Key(name);
  for (const CodePage& known : kCodePages) {
    if (known.key == key) return known.page;
  }
  return std::nullopt;
}

// UTF-16 in the byte order given, or for kUtf16 by its byte order mark
// (big-endian without one, the mark dropped); a lone surrogate or a last
// odd byte is U+FFFD.
std::wstring Utf16(UINT page, std::string_view bytes) {
  bool big = page != kUtf16Le;
  if (page == kUtf16 && bytes.size() >= 2) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    if ((first == 0xFE && second == 0xFF) ||
        (first == 0xFF && second == 0xFE)) {
      big = first == 0xFE;
      bytes.remove_prefix(2);
    }
  }
  std::wstring units;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
    const auto high = static_cast<unsigned char>(bytes[big ? k : k + 1]);
    const auto low = static_cast<unsigned char>(bytes[big ? k + 1 : k]);
    units += static_cast<wchar_t>(high << 8 | low);
  }
  if (bytes.size() % 2 != 0) units += kReplacement;
  for (std::size_t k = 0; k < units.size(); ++k) {
    const bool lead = units[k] >= 0xD800 && units[k] < 0xDC00;
    const bool trail = units[k] >= 0xDC00 && units[k] < 0xE000;
    if (lead && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] < 0xE000) {
      ++k;
    } else if (lead || trail) {
      units[k] = kReplacement;
    }
  }
  return units;
}

// ISO-2022-JP as EUC-JP: JIS X 0208 in its two-byte mode (ESC $ B, ESC $ @)
// is EUC-JP's bytes less 0x80, JIS X 0201 katakana (ESC ( I) its bytes
// after 0x8E; ASCII and JIS Roman (ESC ( B, ESC ( J) stand as they are.
std::string EucJpOfIso2022Jp(std::string_view bytes) {
  enum class Mode { kAscii, kKanji, kKana } mode = Mode::kAscii;
  std::string euc;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const std::string_view rest = bytes.substr(k);
    if (rest.starts_with("\x1b$B") || rest.starts_with("\x1b$@")) {
      mode = Mode::kKanji, k += 2;
    } else if (rest.starts_with("\x1b(B") || rest.starts_with("\x1b(J")) {
      mode = Mode::kAscii, k += 2;
    } else if (rest.starts_with("\x1b(I")) {
      mode = Mode::kKana, k += 2;
    } else if (mode == Mode::kAscii || bytes[k] < 0x21 || bytes[k] > 0x7E) {
      euc += bytes[k];
    } else if (mode == Mode::kKana) {
      euc += '\x8e';
      euc += static_cast<char>(bytes[k] | 0x80);
    } else if (k + 1 < bytes.size()) {
      euc += static_cast<char>(bytes[k] | 0x80);
      euc += static_cast<char>(bytes[++k] | 0x80);
    } else {
      euc += '\xff';  // half a character: none
    }
  }
  return euc;
}

bool IsDoubleBytePage(UINT page) {
  return page == 932 || page == 936 || page == 949 || page == 950;
}

bool IsPrivateUse(wchar_t unit) { return unit >= 0xE000 && unit < 0xF900; }

// One character at a time, each that the page has none for U+FFFD: the
// reading when the whole text is refused.
std::wstring ByCharacter(UINT page, std::string_view bytes) {
  std::wstring wide;
  for (std::size_t k = 0; k < bytes.size();) {
    const std::size_t size =
        IsDBCSLeadByteEx(page, static_cast<BYTE>(bytes[k])) ? 2 : 1;
    wchar_t units[2];
    const int got = k + size <= bytes.size()
                        ? ::MultiByteToWideChar(
                              page, MB_ERR_INVALID_CHARS, bytes.data() + k,
                              static_cast<int>(size), units, 2)
                        : 0;
    wide.append(units, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got <= 0) wide += kReplacement;
    k += size;
  }
  return wide;
}

std::optional<std::wstring> Wide(UINT page, std::string_view bytes) {
  if (page == kUtf16 || page == kUtf16Be || page == kUtf16Le) {
    return Utf16(page, bytes);
  }
  std::string euc;
  if (page == kIso2022Jp) {
    euc = EucJpOfIso2022Jp(bytes);
    bytes = euc;
    page = kEucJp;
  }
  if (!::IsValidCodePage(page)) return std::nullopt;
  const int in = static_cast<int>(bytes.size());
  // UTF-7 takes no flags.
  const DWORD strict = page == CP_UTF7 ? 0 : MB_ERR_INVALID_CHARS;
  int size = ::MultiByteToWideChar(page, strict, bytes.data(), in, nullptr, 0);
  if (size <= 0 && IsDoubleBytePage(page)) return ByCharacter(page, bytes);
  // Elsewhere the system's own U+FFFD for what it cannot read.
  if (size <= 0) {
    size = ::MultiByteToWideChar(page, 0, bytes.data(), in, nullptr, 0);
  }
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (::MultiByteToWideChar(page, size == 0 ? 0 : 0, bytes.data(), in,
                            wide.data(), size) != size) {
    return std::wstring();
  }
  // A single-byte page's byte without a character comes as a private-use
  // character (Windows' best fit); a mail's text holds none.
  if (!IsDoubleBytePage(page) && page != CP_UTF8 && page != CP_UTF7 &&
      page != 10000) {
    for (wchar_t& unit : wide) {
      if (IsPrivateUse(unit)) unit = kReplacement;
    }
  }
  return wide;
}

}  // namespace

CharsetResult ConvertToUtf8(std::string_view name, std::string_view bytes,
                            std::string& utf8) {
  utf8.clear();
  const std::optional<UINT> page = CodePageOf(name);
  if (!page) return CharsetResult::kUnknownCharset;
  if (bytes.size() > INT_MAX / 2) return CharsetResult::kFailed;
  const std::optional<std::wstring> wide = Wide(*page, bytes);
  if (!wide) return CharsetResult::kUnknownCharset;
  if (wide->empty()) {
    return bytes.empty() ? CharsetResult::kConverted : CharsetResult::kFailed;
  }
  const int units = static_cast<int>(wide->size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide->data(), units,
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return CharsetResult::kFailed;
  utf8.resize(static_cast<std::size_t>(size));
  if (::WideCharToMultiByte(CP_UTF8, 0, wide->data(), units, utf8.data(), size,
                            nullptr, nullptr) != size) {
    utf8.clear();
    return CharsetResult::kFailed;
  }
  return CharsetResult::kConverted;
}

}  // namespace nimbrel
