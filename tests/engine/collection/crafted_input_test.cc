// SPDX-License-Identifier: GPL-3.0-or-later
// The collection's readers on inputs made to pass every check but one: a
// rotation state, a fortune index and a mail message each at the edge
// of what is taken; and the draws whose outcome a user relies on, pinned.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/collection/daily_draw.h"
#include "engine/collection/fortune.h"
#include "engine/collection/mail_message.h"
#include "engine/collection/rotation_store.h"
#include "engine/collection/sampling.h"
#include "engine/collection/tagline_hash.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nimbrel {
namespace {

using Hashes = std::vector<std::uint64_t>;
using Texts = std::vector<std::string>;

// --- rotation states ---------------------------------------------------------

void Put(std::string& out, std::uint64_t value) {
  for (int k = 0; k < 8; ++k) out += static_cast<char>(value >> (8 * k));
}

// A state file as the store writes one: magic, version 1, the key's check,
// `count`, the hashes as given, and (with `sum`) a checksum that matches.
std::string StateBytes(const RotationKey& key, std::uint64_t count,
                       const Hashes& hashes, bool sum = true) {
  std::string bytes = "NIMBRELR";
  Put(bytes, 1);
  Put(bytes, key.check);
  Put(bytes, count);
  for (std::uint64_t hash : hashes) Put(bytes, hash);
  Put(bytes, sum ? HashBytes(bytes) : 0);
  return bytes;
}

// Each state breaks one rule of the format alone, everything else (the
// checksum above all) right: each is damaged, and the draw starts a new
// cycle instead of trusting it.
TEST(CraftedRotationState, EachBrokenRuleAloneIsDamage) {
  testing::TempDir dir;
  const RotationKey key = MakeRotationKey({"/tags"}, "lines");
  RotationStore store(dir.str());
  std::string changed = StateBytes(key, 3, {10, 20, 30});
  changed[32 + 8] ^= 1;  // 20 becomes 21: still ascending, the sum now wrong
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"out of order", StateBytes(key, 3, {10, 30, 20})},
      {"a hash twice", StateBytes(key, 3, {10, 20, 20})},
      {"a hash twice at the start", StateBytes(key, 2, {7, 7})},
      {"one hash changed in the list", changed},
      // 8 * count wraps to 24: the size fits three hashes.
      {"a count that overflows",
       StateBytes(key, (std::uint64_t{1} << 61) + 3, {10, 20, 30})},
      {"a count past the bound",
       StateBytes(key, (std::uint64_t{1} << 22) + 1, Hashes(3, 1))},
  };
  for (const Case& c : cases) {
    dir.Write(key.name, c.bytes);
    std::string problem;
    Hashes loaded;
    ASSERT_NO_THROW(loaded = store.Load(key, &problem)) << c.what;
    EXPECT_EQ(loaded, Hashes{}) << c.what;
    EXPECT_EQ(problem, "damaged rotation state") << c.what;
  }
  // The same made right is a state.
  dir.Write(key.name, StateBytes(key, 3, {10, 20, 30}));
  std::string problem;
  EXPECT_EQ(store.Load(key, &problem), (Hashes{10, 20, 30}));
  EXPECT_EQ(problem, "");
}

// The largest cycle a state holds, four million taglines, is kept whole.
TEST(CraftedRotationState, TheLargestStateIsKept) {
  testing::TempDir dir;
  const RotationKey key = MakeRotationKey({"/tags"}, "lines");
  RotationStore store(dir.str());
  Hashes most(std::size_t{1} << 22);
  for (std::size_t k = 0; k < most.size(); ++k) most[k] = 2 * k + 1;
  store.Save(key, most);
  std::string problem;
  const Hashes loaded = store.Load(key, &problem);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(loaded == most) << loaded.size();
}

// --- fortune indexes ---------------------------------------------------------

std::string Word(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int k = 0; k < 4; ++k)
    bytes[3 - k] = static_cast<char>(value >> (8 * k));
  return bytes;
}

// A strfile index holding `count` and `places` as given.
std::string Index(std::uint32_t count,
                  const std::vector<std::uint32_t>& places) {
  std::string bytes = Word(2) + Word(count) + Word(0) + Word(0) + Word(0) +
                      std::string("%\0\0\0", 4);
  for (std::uint32_t place : places) bytes += Word(place);
  return bytes;
}

// An index is used only when its places lead to entries of this database:
// at each boundary of that, one place moved by a byte is not.
TEST(CraftedFortuneIndex, EachBoundary) {
  testing::TempDir dir;
  const std::string text = "one\n%\ntwo\n%\n";  // 12 bytes
  const std::string db = dir.Write("db", text);
  struct Case {
    const char* what;
    std::string index;
    bool used;
  };
  const Case cases[] = {
      {"the places of its entries", Index(2, {0, 6, 12}), true},
      {"an entry left out", Index(1, {6, 12}), false},
      {"the first place is the database's end", Index(1, {12, 12}), false},
      {"the last place past the end", Index(2, {0, 6, 13}), false},
      {"the last place before the end", Index(2, {0, 6, 11}), false},
      {"no entries", Index(0, {12}), false},
      {"fewer places than entries", Index(3, {0, 6, 12}), false},
  };
  for (const Case& c : cases) {
    dir.Write("db.dat", c.index);
    FortuneIndex index;
    EXPECT_EQ(index.Open(db), c.used) << c.what;
    if (c.used) {
      ASSERT_GT(index.size(), 0u) << c.what;
      EXPECT_EQ(index.Entry(index.size() - 1), "two") << c.what;
    } else {
      EXPECT_EQ(index.size(), 0u) << c.what;
    }
  }
}

// --- mail messages -----------------------------------------------------------

// The text "Hi" in multiparts nested `depth` deep.
std::string Nested(int depth) {
  std::string message;
  for (int k = 0; k < depth; ++k) {
    const std::string boundary = "b" + std::to_string(k);
    message += "Content-Type: multipart/mixed; boundary=" + boundary +
               "\n\n--" + boundary + "\n";
  }
  return message + "\nHi\n";
}

TEST(CraftedMessage, NestedToTheLimitAndOnePast) {
  EXPECT_EQ(MailPlainText(Nested(32)), "Hi\n");
  EXPECT_EQ(MailPlainText(Nested(33)), std::nullopt);
}

// An RFC 2231 boundary cut at every place of its value: the message is
// read to its end without reading past the value, and where the value
// ends on a whole escape its text is found.
TEST(CraftedMessage, AnEncodedValueCutAnywhere) {
  struct Case {
    std::string value;
    std::string boundary;  // the value decoded
    bool whole;            // no escape cut
  };
  const Case cases[] = {
      {"c", "c", true},         {"c%", "c%", false},
      {"c%4", "c%4", false},    {"c%41", "cA", true},
      {"c%41%", "cA%", false},  {"c%41%4", "cA%4", false},
      {"c%41%42", "cAB", true},
  };
  for (const Case& c : cases) {
    for (const char* prefix : {"*=us-ascii'en'", "*=''", "*0*=''"}) {
      const std::string message =
          "Content-Type: multipart/mixed; boundary" + std::string(prefix) +
          c.value + "\n\n--" + c.boundary + "\n\nHi\n--" + c.boundary + "--\n";
      const std::optional<std::string> text = MailPlainText(message);
      if (c.whole) {
        EXPECT_EQ(text, "Hi") << c.value;
      } else {
        EXPECT_TRUE(!text || *text == "Hi") << c.value;
      }
    }
  }
}

// A header field's name is printable ASCII without blanks: at both ends of
// that range a first line is a field (and the header is read), just past
// them it is text (and the message is a note without a header).
TEST(CraftedMessage, FieldNamesAtTheEdgesOfPrintableAscii) {
  struct Case {
    std::string first_line;
    bool field;
  };
  const Case cases[] = {
      {"!: a", true},       {"~: a", true},     {"X-~!: a", true},
      {"X Y: a", false},    {"X\tY: a", false}, {"X\x7fY: a", false},
      {"X\x1fY: a", false},
  };
  for (const Case& c : cases) {
    const std::string message = c.first_line + "\nSubject: x\n\nHi\n";
    EXPECT_EQ(MailPlainText(message), c.field ? "Hi\n" : message)
        << c.first_line;
  }
}

// --- pinned draws ------------------------------------------------------------

// The day's tagline for a fixed set of files, choice and day: a change of
// the seeding (which changes every user's tagline of the day) shows here.
TEST(PinnedDraw, TheDaysTagline) {
  Texts taglines;
  for (int k = 0; k < 1000; ++k) taglines.push_back("t" + std::to_string(k));
  const std::string key = DayKey({"/home/a/tags.txt"}, "lines");
  std::vector<std::string> days;
  for (std::int64_t day : {20541, 20542, 20543}) {
    DailyRandom random(day, key);
    TaglineSampler sampler(DrawChoice{}, random, nullptr);
    for (const std::string& tagline : taglines) sampler.OfferLine(tagline);
    days.push_back(sampler.Finish().at(0));
  }
  EXPECT_EQ(days, (Texts{"t983", "t504", "t552"}));
}

// A rotation over one tagline gives it every time, each a new cycle; over
// two, each cycle gives both.
TEST(PinnedDraw, RotationsOverOneAndTwoTaglines) {
  StandardRandom random;
  random.SeedRandom(3.5f);
  for (const Texts& taglines : {Texts{"only"}, Texts{"x", "y"}}) {
    Hashes state;
    for (int cycle = 0; cycle < 3; ++cycle) {
      Texts seen;
      for (std::size_t k = 0; k < taglines.size(); ++k) {
        DrawChoice choice;
        TaglineSampler draw(choice, random, &state);
        for (const std::string& tagline : taglines) draw.Offer(tagline);
        const Texts drawn = draw.Finish();
        ASSERT_EQ(drawn.size(), 1u) << taglines.size() << " cycle " << cycle;
        seen.push_back(drawn[0]);
        EXPECT_EQ(draw.began_cycle(), cycle > 0 && k == 0);
        state = draw.CycleState();
        std::sort(state.begin(), state.end());
      }
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(seen, taglines) << "cycle " << cycle;
    }
  }
}

}  // namespace
}  // namespace nimbrel
