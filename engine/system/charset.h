// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Text in a named charset (a MIME charset name, as mail gives it) to
// UTF-8, through the system's converters:
//
//   POSIX    charset_posix.cc: ICU's converters when the engine is built
//            with ICU (NIMBREL_ICU), else iconv (glibc's);
//   Windows  windows/charset_windows.cc: MultiByteToWideChar over the code page
//            the name stands for, then WideCharToMultiByte(CP_UTF8).
//
// Each side gives the functions below and nothing else; the callers (grab's
// mail messages) decide which charset a text is in.

namespace nimbrel {

enum class CharsetResult {
  kConverted,
  kUnknownCharset,  // no converter by that name
  kFailed,          // the converter stopped; `utf8` holds nothing useful
};

// Puts into `utf8` the text `bytes` in the charset `name`, every byte or
// sequence the charset has no character for as U+FFFD (never a control
// character such as SUB).
CharsetResult ConvertToUtf8(std::string_view name, std::string_view bytes,
                            std::string& utf8);

// True when `name` is US-ASCII by any of its names (US-ASCII, ASCII,
// ANSI_X3.4-1968, ISO646-US, cp367, ...), compared as charset names are:
// without case and punctuation. The same on every side.
bool NamesUsAscii(std::string_view name);

#if !defined(_WIN32)
// The two POSIX converters by themselves, to compare them: iconv always;
// ICU only when the engine is built with it.
CharsetResult IconvToUtf8(std::string_view name, std::string_view bytes,
                          std::string& utf8);
#if NIMBREL_ICU
CharsetResult IcuToUtf8(std::string_view name, std::string_view bytes,
                        std::string& utf8);
#endif
#endif

}  // namespace nimbrel
