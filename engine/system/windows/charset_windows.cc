// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of charset.h: the code page a MIME charset name stands
// for, MultiByteToWideChar into UTF-16 (which puts U+FFFD for what the
// code page has no character for), then WideCharToMultiByte into UTF-8.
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

struct CodePage {
  std::string_view key;  // as Key() writes the name
  UINT page;
};

// The charsets mail is written in, by their IANA names and aliases.
constexpr std::array kCodePages = {
    CodePage{"utf8", CP_UTF8},     CodePage{"utf7", CP_UTF7},
    CodePage{"usascii", 20127},    CodePage{"ascii", 20127},
    CodePage{"iso88591", 28591},   CodePage{"latin1", 28591},
    CodePage{"iso88592", 28592},   CodePage{"latin2", 28592},
    CodePage{"iso88593", 28593},   CodePage{"iso88594", 28594},
    CodePage{"iso88595", 28595},   CodePage{"iso88596", 28596},
    CodePage{"iso88597", 28597},   CodePage{"iso88598", 28598},
    CodePage{"iso88599", 28599},   CodePage{"iso885913", 28603},
    CodePage{"iso885915", 28605},  CodePage{"latin9", 28605},
    CodePage{"windows1250", 1250}, CodePage{"windows1251", 1251},
    CodePage{"windows1252", 1252}, CodePage{"windows1253", 1253},
    CodePage{"windows1254", 1254}, CodePage{"windows1255", 1255},
    CodePage{"windows1256", 1256}, CodePage{"windows1257", 1257},
    CodePage{"windows1258", 1258}, CodePage{"cp1250", 1250},
    CodePage{"cp1251", 1251},      CodePage{"cp1252", 1252},
    CodePage{"koi8r", 20866},      CodePage{"koi8u", 21866},
    CodePage{"ibm866", 866},       CodePage{"cp866", 866},
    CodePage{"ibm850", 850},       CodePage{"cp850", 850},
    CodePage{"ibm437", 437},       CodePage{"cp437", 437},
    CodePage{"macintosh", 10000},  CodePage{"tis620", 874},
    CodePage{"windows874", 874},   CodePage{"shiftjis", 932},
    CodePage{"sjis", 932},         CodePage{"windows31j", 932},
    CodePage{"eucjp", 20932},      CodePage{"iso2022jp", 50220},
    CodePage{"gb2312", 936},       CodePage{"gbk", 936},
    CodePage{"gb18030", 54936},    CodePage{"big5", 950},
    CodePage{"euckr", 51949},      CodePage{"ksc56011987", 949},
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

}  // namespace

CharsetResult ConvertToUtf8(std::string_view name, std::string_view bytes,
                            std::string& utf8) {
  utf8.clear();
  const std::optional<UINT> page = CodePageOf(name);
  if (!page || !::IsValidCodePage(*page)) return CharsetResult::kUnknownCharset;
  if (bytes.empty()) return CharsetResult::kConverted;
  if (bytes.size() > INT_MAX / 2) return CharsetResult::kFailed;
  const int in = static_cast<int>(bytes.size());
  // UTF-7 and the ISO-2022 pages take no flags.
  const int wide_size =
      ::MultiByteToWideChar(*page, 0, bytes.data(), in, nullptr, 0);
  if (wide_size <= 0) return CharsetResult::kFailed;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  if (::MultiByteToWideChar(*page, 0, bytes.data(), in, wide.data(),
                            wide_size) != wide_size) {
    return CharsetResult::kFailed;
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size,
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return CharsetResult::kFailed;
  utf8.resize(static_cast<std::size_t>(size));
  if (::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(),
                            size, nullptr, nullptr) != size) {
    utf8.clear();
    return CharsetResult::kFailed;
  }
  return CharsetResult::kConverted;
}

}  // namespace nimbrel
