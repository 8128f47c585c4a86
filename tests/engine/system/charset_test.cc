// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/system/charset.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nimbrel {
namespace {

using namespace std::string_literals;

// The converters this build has: the one ConvertToUtf8 uses, and on POSIX
// each of the two by itself.
struct Converter {
  const char* name;
  CharsetResult (*convert)(std::string_view, std::string_view, std::string&);
};
std::vector<Converter> Converters() {
  std::vector<Converter> converters = {{"ConvertToUtf8", ConvertToUtf8}};
#if !defined(_WIN32)
  converters.push_back({"iconv", IconvToUtf8});
#if NIMBREL_ICU
  converters.push_back({"ICU", IcuToUtf8});
#endif
#endif
  return converters;
}

// Text of each charset mail brings (encoded by a third converter,
// Python's codecs), to the same UTF-8 by every converter.
TEST(ConvertToUtf8, TextOfEveryCommonCharset) {
  struct Case {
    std::string charset, bytes, utf8;
  };
  const Case cases[] = {
      {"ISO-8859-2", "P\xf8\xedli\xb9 \xbelu\xbbou\xe8k\xfd k\xf9\xf2"s,
       "Příliš žluťoučký kůň"},
      {"windows-1250", "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1"s,
       "Zażółć gęślą jaźń"},
      {"ISO-8859-5", "\xc1\xea\xd5\xe8\xec \xd6\xd5 \xd5\xe9\xf1"s,
       "Съешь же ещё"},
      {"windows-1251",
       "\xd1\xfa\xe5\xf8\xfc \xe6\xe5 \xe5\xf9\xb8 \xfd\xf2\xe8\xf5 \xe1\xf3\xeb\xee\xea"s,
       "Съешь же ещё этих булок"},
      {"KOI8-R", "\xf3\xdf\xc5\xdb\xd8 \xd6\xc5 \xc5\xdd\xa3"s, "Съешь же ещё"},
      {"KOI8-U", "\xb7\xd6\xc1\xcb \xad\xc1\xd7\xc1 \xa4"s, "Їжак ґава є"},
      {"ISO-8859-7",
       "\xce\xe5\xf3\xea\xe5\xf0\xdc\xe6\xf9 \xf4\xe7\xed \xf8\xf5\xf7\xef\xf6\xe8\xfc\xf1\xe1"s,
       "Ξεσκεπάζω την ψυχοφθόρα"},
      {"windows-1253", "\xce\xe5\xf3\xea\xe5\xf0\xdc\xe6\xf9"s, "Ξεσκεπάζω"},
      {"ISO-8859-8", "\xe3\xe2 \xf1\xf7\xf8\xef \xf9\xe8"s, "דג סקרן שט"},
      {"windows-1255", "\xe3\xe2 \xf1\xf7\xf8\xef"s, "דג סקרן"},
      {"ISO-8859-9", "Pijamal\xfd hasta ya\xf0\xfdz \xfeof\xf6re"s,
       "Pijamalı hasta yağız şoföre"},
      {"windows-1254", "Pijamal\xfd \xfeof\xf6re"s, "Pijamalı şoföre"},
      {"ISO-8859-15", "\xbcuvre \xe0 5 \xa4"s, "Œuvre à 5 €"},
      {"windows-1252", "\x8cuvre \x93\xe0\x94 5 \x80"s, "Œuvre “à” 5 €"},
      {"windows-1257", "\xc1linkdama fechtuotojo"s, "Įlinkdama fechtuotojo"},
      {"ISO-8859-13", "\xc1linkdama"s, "Įlinkdama"},
      {"windows-1256", "\xd5\xf6\xdd \xce\xf3\xe1\xde\xf3"s, "صِف خَلقَ"},
      {"ISO-8859-6", "\xd5\xe1 \xce\xe4\xe2"s, "صف خلق"},
      {"Shift_JIS",
       "\x82\xa2\x82\xeb\x82\xcd\x82\xc9\x82\xd9\x82\xd6\x82\xc6 \x93\xfa\x96{\x8c\xea"s,
       "いろはにほへと 日本語"},
      {"EUC-JP",
       "\xa4\xa4\xa4\xed\xa4\xcf\xa4\xcb\xa4\xdb\xa4\xd8\xa4\xc8 \xc6\xfc\xcb\xdc\xb8\xec"s,
       "いろはにほへと 日本語"},
      {"GB2312", "\xce\xd2\xc4\xdc\xcd\xcc\xcf\xc2\xb2\xa3\xc1\xa7"s,
       "我能吞下玻璃"},
      {"GBK",
       "\xce\xd2\xc4\xdc\xcd\xcc\xcf\xc2\xb2\xa3\xc1\xa7\xb6\xf8\xb2\xbb\xc9\xcb\xc9\xed\xcc\xe5"s,
       "我能吞下玻璃而不伤身体"},
      {"Big5",
       "\xa7\xda\xaf\xe0\xa7]\xa4U\xac\xc1\xbc\xfe\xa6\xd3\xa4\xa3\xb6\xcb\xa8\xad\xc5\xe9"s,
       "我能吞下玻璃而不傷身體"},
      {"UTF-16",
       "\x00G\x00r\x00\xfc\x00\xdf\x00"
       "e\x00 \xd8=\xde\x00"s,
       "Grüße 😀"},
      {"UTF-16LE",
       "G\x00r\x00\xfc\x00\xdf\x00"
       "e\x00 \x00=\xd8\x00\xde"s,
       "Grüße 😀"},
      {"ISO-2022-JP",
       "\x1b$BF|K\x5c"
       "8l%F%-%9%H\x1b(B"s,
       "日本語テキスト"},
      {"EUC-KR", "\xb4\xd9\xb6\xf7\xc1\xe3 \xc7\xe5 \xc3\xc2\xb9\xd9\xc4\xfb"s,
       "다람쥐 헌 쳇바퀴"},
      // Without a byte order mark UTF-16 is big-endian; a mark chooses.
      {"utf-16",
       "\xff\xfe"
       "a\x00"s,
       "a"},
      {"UTF-16",
       "\xfe\xff\x00"
       "a"s,
       "a"},
      {"UTF-16",
       "\x00"
       "a"s,
       "a"},
      // What has no character is U+FFFD, once for a unit of UTF-16 ...
      {"ISO-8859-3",
       "a\xa5"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"UTF-16BE",
       "\xdc\x00\x00"
       "a"s,
       "\xef\xbf\xbd"
       "a"},
      {"Shift_JIS", "a\x93", "a\xef\xbf\xbd"},  // cut inside a character
      // ... but a byte of a Windows code page that has none is the C1
      // control of its value, as Windows itself takes it.
      {"windows-1252", "\x81", "\xc2\x81"},
      {"cp1250", "\x83", "\xc2\x83"},
      {"ISO-8859-1", "", ""},
  };
  for (const Converter& converter : Converters()) {
    for (const Case& c : cases) {
      std::string utf8;
      EXPECT_EQ(converter.convert(c.charset, c.bytes, utf8),
                CharsetResult::kConverted)
          << converter.name << " " << c.charset;
      EXPECT_EQ(utf8, c.utf8) << converter.name << " " << c.charset;
    }
  }
}

// A name no converter has is unknown, also where it would change what
// iconv does ("//IGNORE", "//TRANSLIT") or looks like a path.
TEST(ConvertToUtf8, UnknownNames) {
  for (const Converter& converter : Converters()) {
    for (const char* name : {"x-no-such-charset", "UTF-8//IGNORE",
                             "ISO-8859-1//TRANSLIT", "../../tmp/x", ""}) {
      std::string utf8;
      EXPECT_EQ(converter.convert(name, "abc", utf8),
                CharsetResult::kUnknownCharset)
          << converter.name << " " << name;
    }
  }
}

TEST(NamesUsAscii, EveryNameOfUsAsciiAndNoOther) {
  for (const char* name :
       {"US-ASCII", "us-ascii", "ASCII", "ANSI_X3.4-1968", "ansi_x3.4-1986",
        "ISO646-US", "iso-ir-6", "us", "IBM367", "ibm-367", "cp367", "csASCII",
        "windows-20127", "646", "ISO_646.irv:1991"}) {
    EXPECT_TRUE(NamesUsAscii(name)) << name;
  }
  for (const char* name : {"ISO-8859-1", "utf-8", "usa", "ascii8", "6460",
                           "us-ascii-x", "", "iso-ir-60"}) {
    EXPECT_FALSE(NamesUsAscii(name)) << name;
  }
}

#if !defined(_WIN32) && NIMBREL_ICU

// iconv and ICU give every byte of the single-byte charsets the same
// character, but one.
TEST(ConvertToUtf8, IconvAsIcuOnEveryByteOfSingleByteCharsets) {
  for (const char* charset :
       {"ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
        "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",
        "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",
        "windows-1250", "windows-1251", "windows-1252", "windows-1253",
        "windows-1254", "windows-1255", "windows-1256", "windows-1257",
        "windows-1258", "KOI8-R",       "KOI8-U"}) {
    for (int byte = 0; byte < 256; ++byte) {
      if (std::string_view(charset) == "windows-1253" && byte == 0xAA) {
        continue;  // below
      }
      const std::string bytes(1, static_cast<char>(byte));
      std::string by_iconv, by_icu;
      ASSERT_EQ(IconvToUtf8(charset, bytes, by_iconv),
                CharsetResult::kConverted);
      ASSERT_EQ(IcuToUtf8(charset, bytes, by_icu), CharsetResult::kConverted);
      EXPECT_EQ(by_iconv, by_icu) << charset << " " << byte;
    }
  }
}

// Where the two differ, each case as it stands, so a change shows: vendor
// extensions and bytes with no character in the standard (iconv follows
// the standard, ICU IBM's and Microsoft's tables), and how many U+FFFD an
// invalid sequence of two bytes gives (iconv: one a byte; ICU: one).
TEST(ConvertToUtf8, WhereIconvAndIcuDiffer) {
  struct Case {
    std::string charset, bytes, by_iconv, by_icu;
  };
  const std::string kFffd = "\xef\xbf\xbd";
  const Case cases[] = {
      // Microsoft's best fit: an undefined Greek byte as Latin-1's.
      {"windows-1253", "\xaa", kFffd, "\xc2\xaa"},
      // JIS X 0201 Roman (yen sign, overline) against ASCII; IBM's
      // table swaps controls.
      {"Shift_JIS", "\x5c\x7e", "\xc2\xa5\xe2\x80\xbe", "\\~"},
      {"Shift_JIS", "\x1a", "\x1a", "\x1c"},
      {"EUC-JP", "\x8e\xe0", kFffd + kFffd, "\xc2\xa2"},
      {"GB2312", "\x80", kFffd, "\xc2\x80"},
      {"GBK", "\xff", kFffd, "\xef\xa3\xb5"},  // U+F8F5, private use
      {"Big5", "\xff", kFffd, "\xef\xa3\xb8"},
      {"GB18030", "\x81\xff", kFffd + kFffd, kFffd},
      {"EUC-KR", "\x8e", "\xc2\x8e", kFffd},
      {"ISO-2022-JP", "\x0e", "\x0e", kFffd},
  };
  for (const Case& c : cases) {
    std::string by_iconv, by_icu;
    ASSERT_EQ(IconvToUtf8(c.charset, c.bytes, by_iconv),
              CharsetResult::kConverted);
    ASSERT_EQ(IcuToUtf8(c.charset, c.bytes, by_icu), CharsetResult::kConverted);
    EXPECT_EQ(by_iconv, c.by_iconv) << c.charset;
    EXPECT_EQ(by_icu, c.by_icu) << c.charset;
  }
  // ICU has no ISO-8859-16 (Romanian), glibc has.
  std::string utf8;
  EXPECT_EQ(IcuToUtf8("ISO-8859-16", "\xaa", utf8),
            CharsetResult::kUnknownCharset);
  EXPECT_EQ(IconvToUtf8("ISO-8859-16", "\xaa", utf8),
            CharsetResult::kConverted);
  EXPECT_EQ(utf8, "\xc8\x98");  // Ș
}

#endif

}  // namespace
}  // namespace nimbrel
