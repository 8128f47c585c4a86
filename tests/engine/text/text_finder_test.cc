// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/text_finder.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#if NIMBREL_TEST_ENGINE_ICU
#include "unicode/uchar.h"
#endif

namespace nimbrel {
namespace {

using namespace std::string_literals;

TEST(CompareBinary, UnsignedByteOrderWithPrefixFirst) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const Case cases[] = {
      {"B", "a", -1},       {"a", "B", 1},          {"abc", "abc", 0},
      {"ab", "abc", -1},    {"", "a", -1},          {"", "", 0},
      {" z", "a", -1},      {"\x7f", "\x80", -1},  // unsigned
      {"\xc3\xa9", "z", 1}, {"a\0b"s, "a\0c"s, -1}, {"a\0"s, "a", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareBinary(c.a, c.b), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(FindText, PositionsAndFolding) {
  struct Case {
    std::string text, part;
    std::size_t position;
  };
  const Case cases[] = {
      {"Hello tagline", "TAGLINE", 7},
      {"hello", "xyz", 0},
      {"aaab", "aab", 2},
      {"abc", "abcd", 0},
      {"abc", "", 1},
      {"", "a", 0},
      {"ActivateNP = FALSE", "activatenp = false", 1},
      {"ActivateNP=False", "ActivateNP = False", 0},
      // Non-ASCII letters fold by Unicode simple case folding.
      {"Caf\xc3\x89 noir", "caf\xc3\xa9", 1},  // CAFÉ / café
      {"x \xce\xa3\xce\xb9\xcf\x82", "\xcf\x83\xce\x99\xcf\x83",
       3},                                                  // Σις / σΙσ
      {"\xd0\x96\xd1\x83\xd0\xba", "\xd0\xb6\xd0\xa3", 1},  // Жук / жУ
      // The Kelvin sign folds to k, the long s to s.
      {"5 \xe2\x84\xaa", "k", 3},
      {"Me\xc5\xbfs", "SS", 3},
      // Positions count bytes of the text.
      {"\xc3\xa9\xc3\xa9x", "X", 5},
      // Invalid bytes match only themselves.
      {"caf\xe9 au lait", "CAF\xe9", 1},
      {"caf\xe9", "caf\xc3\xa9", 0},
      {"caf\xc3\xa9", "caf\xe9", 0},
      {"\xe9\x80\x80", "\xe9", 0},  // a valid 3-byte character
      {"a\xff"
       "b",
       "\xff"
       "B",
       2},
      {"nul\0here"s, "\0H"s, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.part), c.position)
        << "'" << c.text << "' / '" << c.part << "'";
  }
}

TEST(FindText, ManyCandidatesBeforeTheMatch) {
  std::string text(100000, 'a');
  text += "ab";
  EXPECT_EQ(FindText(text, "AB"), 100001u);
  EXPECT_EQ(FindText(text, "aC"), 0u);
}

// A part, the spellings of it that must match, and near misses that must
// not.
struct SpellingCase {
  std::string part;
  std::vector<std::string> spellings;  // each matches the part
  std::string miss;                    // near misses, no match
};

// Every spelling after near misses at places that put it in either half
// of the search's vector steps and at the text's end: FindFrom finds the
// three spellings and nothing else.
void ExpectEverySpellingFound(const TextFinder& finder, const SpellingCase& c) {
  for (std::size_t lead = 0; lead < 70; lead += 3) {
    for (const std::string& spelling : c.spellings) {
      // Near misses, then the spelling after `lead` bytes of them, at
      // once again (the two may fall in the two halves of one step),
      // then more misses and the spelling once more, at the very end.
      std::string misses;
      while (misses.size() < lead) misses += c.miss;
      misses.resize(lead);
      // A cut near miss may end in part of a character: an x follows.
      std::string text = misses + "x" + spelling + " " + spelling + " " +
                         c.miss + c.miss + "x" + spelling;
      const std::size_t first = misses.size() + 1;
      const std::size_t second = first + spelling.size() + 1;
      const std::size_t third = text.size() - spelling.size();
      std::size_t from = 0;
      for (std::size_t want : {first, second, third}) {
        const std::size_t got = finder.FindFrom(text, from);
        ASSERT_EQ(got, want) << c.part << " / " << text << " from " << from;
        from = got + 1;
        while (from < text.size() && (text[from] & 0xC0) == 0x80) ++from;
      }
      if (from <= text.size()) {
        EXPECT_EQ(finder.FindFrom(text, from), std::string::npos);
      }
    }
  }
}

// How often bytes stand in three texts: English, Russian, and one of the
// cases' own letters (so that the rarest bytes are others than in either).
// They choose where the search looks first, never what it finds.
std::vector<ByteFrequencies> Frequencies() {
  std::string russian, parts;
  while (russian.size() < ByteFrequencies::kLeast) {
    russian +=
        "\xd0\x9c\xd0\xbe\xd1\x80\xd0\xbe\xd0\xb7 \xd0\xb8 "
        "\xd1\x81\r\n";
    parts += "stationthanksask\xcf\x86\xce\xb9\xd1\x81\xd0\xbf\xd0\xb0";
  }
  return {ByteFrequencies(), ByteFrequencies::Of(russian),
          ByteFrequencies::Of(parts)};
}

// Needles whose letters other characters fold to (the long s, the Kelvin
// sign) or beyond ASCII, in every spelling, among near misses ("ation",
// "stat", "as", "sk"), with the search planned for each of three texts.
TEST(TextFinder, GeneralSearchFindsEverySpelling) {
  const std::vector<SpellingCase> cases = {
      {"station",
       {"station", "STATION", "\xc5\xbftation", "St\x41tIoN"},
       "nation stat ation sation tation st\xc5\xbf "},
      {"thanks",
       {"thanks", "THANKS", "than\xe2\x84\xaas", "than\xe2\x84\xaa\xc5\xbf"},
       "thank than hanks tanks thinks "},
      {"ask",
       {"ask", "ASK", "a\xc5\xbfk", "a\xc5\xbf\xe2\x84\xaa", "As\xe2\x84\xaa"},
       "as sk a s k \xc5\xbf"
       "a "},
      {"\xc5\xbfs",  // the part itself spelt with the long s
       {"ss", "SS", "s\xc5\xbf", "\xc5\xbf\xc5\xbf"},
       "s\xc3\x9f s-s "},
      {"\xcf\x86\xce\xb9\xce\xbb\xce\xbf\xce\xbe\xce\xb5\xce\xbd\xce\xaf\xce"
       "\xb1",
       {"\xcf\x86\xce\xb9\xce\xbb\xce\xbf\xce\xbe\xce\xb5\xce\xbd\xce\xaf\xce"
        "\xb1",
        "\xce\xa6\xce\x99\xce\x9b\xce\x9f\xce\x9e\xce\x95\xce\x9d\xce\x8a\xce"
        "\x91",
        "\xcf\x95\xe1\xbe\xbe\xce\xbb\xce\xbf\xce\xbe\xcf\xb5\xce\xbd\xce\xaf"
        "\xce\xb1"},
       "\xcf\x86\xce\xb9\xce\xbb\xce\xbf\xcf\x82 "
       "\xce\xbe\xce\xb5\xce\xbd\xce\xaf\xce\xb1 "},
      {"\xd1\x81\xd0\xbf\xd0\xb0\xd1\x81\xd0\xb8\xd0\xb1\xd0\xbe",
       {"\xd1\x81\xd0\xbf\xd0\xb0\xd1\x81\xd0\xb8\xd0\xb1\xd0\xbe",
        "\xd0\xa1\xd0\x9f\xd0\x90\xd0\xa1\xd0\x98\xd0\x91\xd0\x9e"},
       "\xd1\x81\xd0\xbf\xd0\xb0\xd1\x81 \xd1\x81\xd0\xb8\xd0\xb1\xd0\xbe "},
      // щука, ЩУКА, Щука
      {"\xd1\x89\xd1\x83\xd0\xba\xd0\xb0",
       {"\xd1\x89\xd1\x83\xd0\xba\xd0\xb0", "\xd0\xa9\xd0\xa3\xd0\x9a\xd0\x90",
        "\xd0\xa9\xd1\x83\xd0\xba\xd0\xb0"},
       "\xd1\x89\xd1\x83\xd0\xba \xd1\x83\xd0\xba\xd0\xb0 "},
      // über, ÜBER
      {"\xc3\xbc"
       "ber",
       {"\xc3\xbc"
        "ber",
        "\xc3\x9c"
        "BER"},
       "uber \xc3\xbc"
       "be ber "},
      {"quiz", {"quiz", "QUIZ", "qUiZ"}, "qui uiz quix "},
  };
  for (const SpellingCase& c : cases) {
    for (const ByteFrequencies& frequencies : Frequencies()) {
      ExpectEverySpellingFound(TextFinder(c.part, frequencies), c);
    }
  }
}

// The simple case folding the engine's is checked against: ICU's where
// the engine folds with ICU, else CaseFolding.txt itself (statuses C and
// S), the tables' own data, read here on its own. The system's ICU may
// have a newer Unicode than its unicode-data (Debian 13: 16.0 and 15.1).
char32_t ReferenceFold(char32_t cp) {
#if NIMBREL_TEST_ENGINE_ICU
  return static_cast<char32_t>(
      u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
#else
  static const std::map<char32_t, char32_t> folds = [] {
    std::map<char32_t, char32_t> read;
    std::ifstream file(NIMBREL_TEST_CASE_FOLDING);
    EXPECT_TRUE(file) << NIMBREL_TEST_CASE_FOLDING;
    for (std::string line; std::getline(file, line);) {
      std::istringstream fields(line.substr(0, line.find('#')));
      std::string from, status, to;
      std::getline(fields, from, ';');
      std::getline(fields >> std::ws, status, ';');
      std::getline(fields >> std::ws, to, ';');
      if (status == "C" || status == "S") {
        read[std::stoul(from, nullptr, 16)] = std::stoul(to, nullptr, 16);
      }
    }
    return read;
  }();
  const auto found = folds.find(cp);
  return found == folds.end() ? cp : found->second;
#endif
}

// Every character of Unicode grouped by its simple case folding, as the
// reference folds: the groups of more than one.
std::map<char32_t, std::vector<char32_t>> FoldingGroups() {
  std::map<char32_t, std::vector<char32_t>> groups;
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    groups[ReferenceFold(cp)].push_back(cp);
  }
  std::erase_if(groups, [](const auto& g) { return g.second.size() < 2; });
  return groups;
}

// One- and two-letter parts of every group of the folding table, each
// spelling of the group in the part: a text of every spelling among
// characters that share a lead or a tail byte with them (the code points
// one and 64 away) gives every spelling's place, in order, and nothing
// else, with the search planned for English, Russian and the group's own
// bytes (which makes its lead bytes common).
TEST(TextFinder, ShortPartsFindEverySpellingOfTheFoldingTable) {
  const auto groups = FoldingGroups();
  ASSERT_GT(groups.size(), 1000u);
  auto folds_to = ReferenceFold;
  std::vector<ByteFrequencies> frequencies = Frequencies();
  frequencies.resize(2);
  for (const auto& [folded, members] : groups) {
    std::string misses;
    for (char32_t cp : members) {
      for (char32_t near : {cp - 1, cp + 1, cp - 64, cp + 64, cp ^ 0x20}) {
        if (near < 0x110000 && (near < 0xD800 || near >= 0xE000) &&
            folds_to(near) != folded) {
          misses += EncodeUtf8(near);
        }
      }
    }
    std::string own;
    while (own.size() < ByteFrequencies::kLeast) {
      for (char32_t cp : members) own += EncodeUtf8(cp) + " ";
    }
    // The second letter: the group's own, or an ASCII one.
    for (int second = 0; second < 3; ++second) {
      const std::string after = second == 0   ? ""
                                : second == 1 ? "n"
                                              : EncodeUtf8(members.back());
      // In the text in another spelling than the part's.
      const std::string after_in_text = second == 0   ? ""
                                        : second == 1 ? "N"
                                                      : EncodeUtf8(members[0]);
      // The text, and where each spelling stands in it.
      std::string text;
      std::vector<std::size_t> places;
      for (std::size_t round = 0; round < 4; ++round) {
        for (char32_t cp : members) {
          text += misses.substr(0, (round * 29 + text.size()) % 61);
          // A cut miss may end in part of a character: a space follows.
          text += ' ';
          places.push_back(text.size());
          text += EncodeUtf8(cp);
          text += after_in_text;
        }
      }
      std::vector<ByteFrequencies> plans = frequencies;
      plans.push_back(ByteFrequencies::Of(own));
      for (const ByteFrequencies& plan : plans) {
        for (char32_t cp : members) {
          const std::string part = EncodeUtf8(cp) + after;
          const TextFinder finder(part, plan);
          std::vector<std::size_t> found;
          for (std::size_t at = finder.FindFrom(text, 0);
               at != std::string::npos; at = finder.FindFrom(text, at + 1)) {
            found.push_back(at);
            while (at + 1 < text.size() && (text[at + 1] & 0xC0) == 0x80) {
              ++at;
            }
          }
          ASSERT_EQ(found, places)
              << "U+" << std::hex << std::uint32_t(cp) << " then " << after;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nimbrel
