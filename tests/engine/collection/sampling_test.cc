// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/sampling.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/collection/tagline_hash.h"
#include "gtest/gtest.h"
#include "tests/fuzz/reference_lines.h"
#include "tests/support/fakes.h"

namespace nimbrel {
namespace {

using Texts = std::vector<std::string>;

// Pearson's statistic of observed counts against equal expected ones.
double ChiSquare(const std::map<std::string, int>& counts, int categories,
                 int trials) {
  const double expected = static_cast<double>(trials) / categories;
  double sum = 0;
  for (const auto& [key, observed] : counts) {
    sum += (observed - expected) * (observed - expected) / expected;
  }
  // Categories never seen count too.
  sum += (categories - static_cast<int>(counts.size())) * expected;
  return sum;
}

Texts Draw(const DrawChoice& choice, const Texts& taglines,
           RandomSource& random) {
  TaglineSampler draw(choice, random, nullptr);
  for (const std::string& tagline : taglines) draw.Offer(tagline);
  return draw.Finish();
}

Texts Numbered(int count, const std::string& prefix = "t") {
  Texts texts;
  for (int k = 0; k < count; ++k) texts.push_back(prefix + std::to_string(k));
  return texts;
}

// Critical values of chi-square at the 0.1% level.
constexpr double kChi9 = 27.88, kChi11 = 31.26, kChi34 = 65.25, kChi99 = 148.23;

TEST(TaglineSampler, OneTaglineUniformly) {
  StandardRandom random;
  random.SeedRandom(1.5f);
  const Texts taglines = Numbered(10);
  std::map<std::string, int> counts;
  const int trials = 20000;
  for (int t = 0; t < trials; ++t) {
    const Texts drawn = Draw({}, taglines, random);
    ASSERT_EQ(drawn.size(), 1u);
    ++counts[drawn[0]];
  }
  EXPECT_LT(ChiSquare(counts, 10, trials), kChi9);
}

TEST(TaglineSampler, SetsAndOrdersUniformly) {
  StandardRandom random;
  random.SeedRandom(2.5f);
  DrawChoice choice;
  choice.count = 3;
  const Texts taglines = Numbered(7);
  std::map<std::string, int> sets;
  const int trials = 35000;
  for (int t = 0; t < trials; ++t) {
    Texts drawn = Draw(choice, taglines, random);
    ASSERT_EQ(drawn.size(), 3u);
    std::sort(drawn.begin(), drawn.end());
    ASSERT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
    ++sets[drawn[0] + drawn[1] + drawn[2]];
  }
  EXPECT_LT(ChiSquare(sets, 35, trials), kChi34);  // C(7, 3) sets

  choice.count = 2;
  std::map<std::string, int> orders;
  for (int t = 0; t < 12000; ++t) {
    const Texts drawn = Draw(choice, Numbered(4), random);
    ++orders[drawn[0] + "," + drawn[1]];
  }
  EXPECT_LT(ChiSquare(orders, 12, 12000), kChi11);  // 4 x 3 orders
}

// Over a long stream, where the reservoir passes most items over: each
// item's chance to be drawn, by hundreds.
TEST(TaglineSampler, LongStreamsUniformly) {
  StandardRandom random;
  random.SeedRandom(3.5f);
  DrawChoice choice;
  choice.count = 5;
  const Texts taglines = Numbered(10000);
  std::map<std::string, int> hundreds;
  const int trials = 4000;
  for (int t = 0; t < trials; ++t) {
    for (const std::string& text : Draw(choice, taglines, random)) {
      ++hundreds[std::to_string(std::stoi(text.substr(1)) / 100)];
    }
  }
  EXPECT_LT(ChiSquare(hundreds, 100, trials * 5), kChi99);
}

// Taglines passed over without being offered count as offered ones would:
// the draw stays uniform over all of them.
TEST(TaglineSampler, PassedTaglinesCount) {
  StandardRandom random;
  random.SeedRandom(10.5f);
  DrawChoice choice;
  choice.count = 2;
  std::map<std::string, int> hundreds;
  const int trials = 4000;
  for (int t = 0; t < trials; ++t) {
    TaglineSampler draw(choice, random, nullptr);
    for (int k = 0; k < 10000;) {
      const std::int64_t pass =
          std::min<std::int64_t>(draw.Passable(), 10000 - k);
      if (pass > 0) {
        draw.Pass(pass);
        k += static_cast<int>(pass);
        continue;
      }
      draw.OfferLine("t" + std::to_string(k++));
    }
    EXPECT_EQ(draw.eligible(), 10000);
    for (const std::string& text : draw.Finish()) {
      ++hundreds[std::to_string(std::stoi(text.substr(1)) / 100)];
    }
  }
  EXPECT_LT(ChiSquare(hundreds, 100, trials * 2), kChi99);
  DrawChoice narrow = choice;
  narrow.max_width = 10;
  TaglineSampler filtered(narrow, random, nullptr);
  for (int k = 0; k < 5; ++k) filtered.OfferLine("x");
  EXPECT_EQ(filtered.Passable(), 0);
}

TEST(TaglineSampler, FewerThanTheCountGivesEveryOne) {
  StandardRandom random;
  random.SeedRandom(4.5f);
  DrawChoice choice;
  choice.count = 5;
  Texts drawn = Draw(choice, {"a", "", "b", "c"}, random);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (Texts{"a", "b", "c"}));
  EXPECT_EQ(Draw(choice, {"", ""}, random), Texts{});
}

TEST(TaglineSampler, TheChoiceTakes) {
  struct Case {
    std::string match;
    std::size_t width;
    Texts taken;
  };
  const Texts taglines = {
      "The Cat sat",
      "CAT\xe2\x84\xaa",               // Kelvin sign
      "\xc3\x89t\xc3\xa9 chat",        // Été chat
      "\xe6\x97\xa5\xe6\x9c\xac cat",  // 日本 cat: 8 columns
      "cat on a very long line, far wider than the rest",
      "dog\ncat",  // an entry of two lines
      "",
  };
  const Case cases[] = {
      {"",
       0,
       {taglines[0], taglines[1], taglines[2], taglines[3], taglines[4],
        taglines[5]}},
      {"cat",
       0,
       {taglines[0], taglines[1], taglines[3], taglines[4], taglines[5]}},
      {"catk", 0, {taglines[1]}},
      {"\xc3\xa9T\xc3\x89", 0, {taglines[2]}},
      {"", 8, {taglines[1], taglines[2], taglines[3], taglines[5]}},
      {"", 7, {taglines[1], taglines[5]}},
      {"cat", 11, {taglines[0], taglines[1], taglines[3], taglines[5]}},
      {"mouse", 0, {}},
  };
  for (const Case& c : cases) {
    DrawChoice choice;
    choice.match = c.match;
    choice.max_width = c.width;
    choice.count = 100;
    StandardRandom random;
    random.SeedRandom(5.5f);
    Texts drawn = Draw(choice, taglines, random);
    Texts want = c.taken;
    std::sort(drawn.begin(), drawn.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn, want) << c.match << " " << c.width;
  }
}

// A run of whole lines offered at once takes the same taglines as its
// lines offered one by one, split here by the line rule.
TEST(TaglineSampler, RunsOfLinesAsLineByLine) {
  const std::string run =
      "cat one\r\ndog\rCAT two\n\n\r\nno\r\r\nlast cat\r\n"
      "a very long line with a cat far beyond twenty columns\ncat";
  const Texts lines = fuzz::ReferenceLines(run);
  for (const char* match : {"", "cat", "Cat t", "\r"}) {
    for (std::size_t width : {0, 20}) {
      DrawChoice choice;
      choice.count = 100;
      choice.match = match;
      choice.max_width = width;
      StandardRandom random;
      TaglineSampler whole(choice, random, nullptr);
      whole.OfferLines(run);
      TaglineSampler each(choice, random, nullptr);
      for (const std::string& line : lines) each.OfferLine(line);
      Texts a = whole.Finish(), b = each.Finish();
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << match << " " << width;
    }
  }
}

// Offers `runs` whole (OfferLines) to one sampler and line by line to
// another, `times` over, each from the same random numbers under `seed`:
// they must take as many taglines, draw the same and keep the same state.
void ExpectRunsDrawAsLines(const std::vector<std::string>& runs, int times,
                           const DrawChoice& choice,
                           const std::vector<std::uint64_t>* drawn,
                           float seed) {
  StandardRandom a, b;
  a.SeedRandom(seed);
  b.SeedRandom(seed);
  TaglineSampler whole(choice, a, drawn);
  TaglineSampler each(choice, b, drawn);
  for (int time = 0; time < times; ++time) {
    for (const std::string& run : runs) {
      whole.OfferLines(run);
      for (const std::string& line : fuzz::ReferenceLines(run)) {
        each.OfferLine(line);
      }
    }
  }
  const std::string name = std::to_string(seed) + " " +
                           std::to_string(choice.max_width) + " " +
                           std::to_string(drawn ? drawn->size() : 0);
  EXPECT_EQ(whole.eligible(), each.eligible()) << name;
  EXPECT_EQ(whole.Finish(), each.Finish()) << name;
  std::vector<std::uint64_t> x = whole.CycleState();
  std::vector<std::uint64_t> y = each.CycleState();
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  EXPECT_EQ(x, y) << name;
}

// A single draw by width counts the runs it keeps nothing of: with the
// same random numbers it draws what offering each line draws, from as
// many fitting lines, whatever the run holds (tabs, wide characters, CR LF,
// lines of exactly the width, empty lines).
TEST(TaglineSampler, RunsCountedByWidthDrawAsLineByLine) {
  // Each line gets a digit: the second is exactly the width.
  const Texts kinds = {
      "ok", std::string(19, 'w'), std::string(20, 'w'), "tab\tstop\tfar beyond",
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab",
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab",
      "\x1b[1mbold but narrow\x1b[0m and more", "",
      "a line far too long for twenty columns",
      // Around the wider widths: 70 bytes, in 66 columns and in 70.
      "caf\xc3\xa9 caf\xc3\xa9 caf\xc3\xa9 caf\xc3\xa9 " + std::string(46, 'x'),
      std::string(69, 'y') + "\t"};
  std::mt19937_64 engine(3);
  std::vector<std::string> runs;
  for (int r = 0; r < 60; ++r) {
    std::string run;
    // Some runs plain ASCII, some not.
    const std::size_t kinds_used = r % 3 == 0 ? 3 : kinds.size();
    for (int k = 0; k < 200; ++k) {
      run += kinds[engine() % kinds_used] + std::to_string(k % 10);
      run += r % 2 == 0 ? "\n" : "\r\n";
    }
    runs.push_back(run);
  }
  DrawChoice choice;
  for (std::size_t width : {20, 62, 63, 76}) {
    for (float seed : {1.5f, 2.5f, 3.5f, 4.5f, 5.5f}) {
      choice.max_width = width;
      ExpectRunsDrawAsLines(runs, 1, choice, nullptr, seed);
    }
  }
}

// A large run is worked on in parts on several threads: a draw by width
// and a single draw in a rotation must still draw what offering each line
// draws, from the same random numbers, whatever stands at the cuts (CR LF,
// empty lines, a line longer than a part, texts drawn in the cycle and
// standing more than once).
TEST(TaglineSampler, LargeRunsDrawAsLineByLine) {
  const Texts kinds = {
      "ok",
      std::string(19, 'w'),
      "tab\tstop",
      "",
      "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 "
      "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1",
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab",
      "a line far too long for twenty columns, and longer still",
      std::string(20000, 'z')};
  const char* const ends[] = {"\n", "\r\n", "\r"};
  std::mt19937_64 engine(11);
  std::string run;
  // Drawn in the cycle: many texts, one near the start, or none.
  std::vector<std::uint64_t> many, few, none;
  for (int k = 0; run.size() < 400 * 1024; ++k) {
    const std::string& kind = kinds[engine() % (k % 500 == 0 ? 8 : 7)];
    // Numbers repeat, so a drawn text stands in several places.
    const std::string line =
        kind.empty() ? kind : kind + " " + std::to_string(engine() % 3000);
    if (!line.empty() && engine() % 40 == 0) many.push_back(HashBytes(line));
    if (!line.empty() && k == 1) few.push_back(HashBytes(line));
    run += line;
    run += ends[(k / 7) % 3];
  }
  for (std::vector<std::uint64_t>* drawn : {&many, &few}) {
    drawn->push_back(HashBytes("no such tagline"));
    std::sort(drawn->begin(), drawn->end());
    drawn->erase(std::unique(drawn->begin(), drawn->end()), drawn->end());
  }
  for (const std::vector<std::uint64_t>* rotation :
       {static_cast<std::vector<std::uint64_t>*>(nullptr), &many, &few,
        &none}) {
    for (std::size_t width : rotation ? std::vector<std::size_t>{0}
                                      : std::vector<std::size_t>{20, 62, 63}) {
      for (float seed : {1.5f, 2.5f, 3.5f, 4.5f}) {
        DrawChoice choice;
        choice.max_width = width;
        // Twice, so that the second time most of the run is passed over.
        ExpectRunsDrawAsLines({run}, 2, choice, rotation, seed);
      }
    }
  }
}

// Draws from `taglines` in the rotation whose state is `state`, which it
// updates as the command does.
Texts RotationDraw(const Texts& taglines, std::size_t count,
                   std::vector<std::uint64_t>& state, RandomSource& random,
                   bool* began = nullptr) {
  DrawChoice choice;
  choice.count = count;
  TaglineSampler draw(choice, random, &state);
  for (const std::string& tagline : taglines) draw.Offer(tagline);
  Texts drawn = draw.Finish();
  state = draw.CycleState();
  std::sort(state.begin(), state.end());
  if (began) *began = draw.began_cycle();
  return drawn;
}

TEST(TaglineSampler, RotationDrawsEveryTaglineOnceACycle) {
  StandardRandom random;
  random.SeedRandom(6.5f);
  const Texts taglines = Numbered(7);
  std::vector<std::uint64_t> state;
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::set<std::string> seen;
    for (int k = 0; k < 7; ++k) {
      bool began = false;
      const Texts drawn = RotationDraw(taglines, 1, state, random, &began);
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_TRUE(seen.insert(drawn[0]).second) << drawn[0];
      EXPECT_EQ(began, cycle > 0 && k == 0);
    }
  }
}

TEST(TaglineSampler, RotationWithACountAcrossTheEndOfACycle) {
  StandardRandom random;
  random.SeedRandom(7.5f);
  const Texts taglines = Numbered(5);
  std::vector<std::uint64_t> state;
  const Texts first = RotationDraw(taglines, 2, state, random);
  const Texts second = RotationDraw(taglines, 2, state, random);
  bool began = false;
  const Texts third = RotationDraw(taglines, 2, state, random, &began);
  std::set<std::string> cycle(first.begin(), first.end());
  cycle.insert(second.begin(), second.end());
  ASSERT_EQ(cycle.size(), 4u);
  ASSERT_EQ(third.size(), 2u);
  EXPECT_TRUE(began);
  // The last of the old cycle first, then one of the new, which is all
  // that the state now holds.
  EXPECT_EQ(cycle.count(third[0]), 0u);
  EXPECT_NE(third[0], third[1]);
  EXPECT_EQ(state, std::vector<std::uint64_t>{HashBytes(third[1])});
}

// A text that stands twice is one tagline for a count: "x" twice and "y"
// give x and y every time, lines or entries, with or without a rotation,
// where a single draw still takes "x" two times in three.
TEST(TaglineSampler, ACountTakesEachTextOnce) {
  StandardRandom random;
  random.SeedRandom(3.5f);
  const Texts taglines = {"x", "x", "y", "x"};
  for (int k = 0; k < 200; ++k) {
    DrawChoice lines;
    lines.count = 2;
    Texts drawn = Draw(lines, taglines, random);
    std::sort(drawn.begin(), drawn.end());
    ASSERT_EQ(drawn, (Texts{"x", "y"}));
    TaglineSampler run(lines, random, nullptr);
    run.OfferLines("x\r\nx\ny\rx");
    drawn = run.Finish();
    std::sort(drawn.begin(), drawn.end());
    ASSERT_EQ(drawn, (Texts{"x", "y"}));
    DrawChoice entries = lines;
    entries.fortune = true;
    entries.count = 3;
    drawn = Draw(entries, {"a\nb", "c", "a\nb"}, random);
    std::sort(drawn.begin(), drawn.end());
    ASSERT_EQ(drawn, (Texts{"a\nb", "c"}));
  }
  std::vector<std::uint64_t> state;
  for (int k = 0; k < 50; ++k) {
    Texts drawn = RotationDraw(taglines, 2, state, random);
    std::sort(drawn.begin(), drawn.end());
    ASSERT_EQ(drawn, (Texts{"x", "y"})) << "draw " << k;
  }
  int x = 0;
  DrawChoice one;
  for (int k = 0; k < 3000; ++k) x += Draw(one, taglines, random)[0] == "x";
  EXPECT_NEAR(x, 2250, 120);
}

TEST(TaglineSampler, RotationAcrossEdits) {
  StandardRandom random;
  random.SeedRandom(8.5f);
  Texts taglines = {"a", "b", "c", "d"};
  std::vector<std::uint64_t> state;
  std::set<std::string> seen;
  for (int k = 0; k < 2; ++k) {
    seen.insert(RotationDraw(taglines, 1, state, random).at(0));
  }
  // One drawn and one not removed, one added: the new one joins the
  // cycle, the removed ones leave it, the drawn one left stays drawn.
  const std::string drawn_gone = *seen.begin();
  const std::string drawn_kept = *seen.rbegin();
  std::erase(taglines, drawn_gone);
  for (const std::string& t : Texts{"a", "b", "c", "d"}) {
    if (!seen.count(t)) {
      std::erase(taglines, t);
      break;
    }
  }
  taglines.push_back("e");
  ASSERT_EQ(taglines.size(), 3u);
  EXPECT_EQ(state.size(), 2u);
  std::set<std::string> rest;
  for (int k = 0; k < 2; ++k) {
    rest.insert(RotationDraw(taglines, 1, state, random).at(0));
  }
  EXPECT_EQ(rest.count(drawn_kept), 0u);
  EXPECT_EQ(rest.count("e"), 1u);
  EXPECT_EQ(rest.size(), 2u);
  // The removed one has left the state; the cycle is complete.
  EXPECT_EQ(state.size(), 3u);
  bool began = false;
  RotationDraw(taglines, 1, state, random, &began);
  EXPECT_TRUE(began);
}

TEST(TaglineSampler, ChoiceNamesTheRotation) {
  DrawChoice a, b;
  b.match = "cat";
  EXPECT_NE(DescribeChoice(a), DescribeChoice(b));
  b = a;
  b.count = 3;
  EXPECT_EQ(DescribeChoice(a), DescribeChoice(b));
  b.max_width = 76;
  EXPECT_NE(DescribeChoice(a), DescribeChoice(b));
  b = a;
  b.fortune = true;
  EXPECT_NE(DescribeChoice(a), DescribeChoice(b));
  // The match ignores case, and so does the rotation it names.
  DrawChoice lower, upper;
  lower.match = "\xC3\xA9t\xC3\xA9 cat";
  upper.match = "\xC3\x89T\xC3\x89 CaT";
  EXPECT_EQ(DescribeChoice(lower), DescribeChoice(upper));
  upper.match = "\xC3\x89T\xC3\x89 dog";
  EXPECT_NE(DescribeChoice(lower), DescribeChoice(upper));
}

// The draws under a fixed seed, pinned: a faster way of counting, hashing
// or measuring the lines must draw exactly what it drew before.
TEST(TaglineSampler, FixedSeedDrawsArePinned) {
  const Texts kinds = {"short",
                       "a cat of the station, far longer than twenty",
                       "tab\there",
                       "\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat",
                       "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
                       "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
                       "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab",
                       "\x1b[1mbold\x1b[0m cat",
                       "",
                       std::string(20, 'w')};
  std::mt19937_64 engine(7);
  std::vector<std::string> runs;
  std::vector<std::uint64_t> drawn;
  int number = 0;
  for (int r = 0; r < 40; ++r) {
    std::string run;
    const std::size_t kinds_used = r % 4 == 0 ? 2 : kinds.size();
    for (int k = 0; k < 150; ++k, ++number) {
      const std::string& kind = kinds[engine() % kinds_used];
      const std::string line =
          kind.empty() ? kind : kind + " " + std::to_string(number);
      if (number % 7 == 0 && !line.empty()) drawn.push_back(HashBytes(line));
      run += line;
      run += r % 3 == 0 ? "\r\n" : r % 3 == 1 ? "\n" : "\r";
    }
    runs.push_back(run);
  }
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  struct Case {
    std::size_t count;
    std::size_t width;
    std::string match;
    bool rotation;
  };
  const Case cases[] = {{1, 0, "", false},    {3, 0, "", false},
                        {1, 20, "", false},   {3, 20, "", false},
                        {1, 0, "", true},     {3, 0, "", true},
                        {1, 0, "CAT", false}, {2, 20, "cat", true}};
  std::vector<std::string> got;
  for (const Case& c : cases) {
    for (float seed : {1.5f, 2.5f}) {
      DrawChoice choice;
      choice.count = c.count;
      choice.max_width = c.width;
      choice.match = c.match;
      StandardRandom random;
      random.SeedRandom(seed);
      TaglineSampler draw(choice, random, c.rotation ? &drawn : nullptr);
      for (const std::string& run : runs) draw.OfferLines(run);
      std::string drawn_texts = std::to_string(draw.eligible());
      for (const std::string& text : draw.Finish()) drawn_texts += "|" + text;
      if (c.rotation) {
        drawn_texts += "|" + std::to_string(draw.CycleState().size());
      }
      got.push_back(drawn_texts);
    }
  }
  // Each: the taglines the choice takes, those drawn, and for a rotation
  // the hashes its state keeps.
  const std::vector<std::string> want = {
      "5466|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 773",
      "5466|a cat of the station, far longer than twenty 140",
      "5466|"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab "
      "5720|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 1532|a cat of the station, far "
      "longer than twenty 2848",
      "5466|"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab "
      "3811|wwwwwwwwwwwwwwwwwwww 2375|wwwwwwwwwwwwwwwwwwww 2747",
      "3064|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 1438",
      "3064|\x1b[1mbold\x1b[0m cat 269",
      "3064|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 2162|tab\x09here "
      "5798|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 1532",
      "3064|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 5597|\xc3\xa9t\xc3\xa9 "
      "caf\xc3\xa9 cat 289|short 5282",
      "5466|tab\x09here 5328|787",
      "5466|"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab 2397|787",
      "5466|"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab "
      "5720|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 1532|a cat of the station, far "
      "longer than twenty 2848|789",
      "5466|"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab"
      "\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab\xe7\x8c\xab "
      "3811|wwwwwwwwwwwwwwwwwwww 2375|wwwwwwwwwwwwwwwwwwww 2747|789",
      "2429|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 1767",
      "2429|\x1b[1mbold\x1b[0m cat 347",
      "1165|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 2162|\xc3\xa9t\xc3\xa9 "
      "caf\xc3\xa9 cat 1532|165",
      "1165|\xc3\xa9t\xc3\xa9 caf\xc3\xa9 cat 289|\xc3\xa9t\xc3\xa9 "
      "caf\xc3\xa9 cat 5597|165",
  };
  EXPECT_EQ(got, want);
}

TEST(DrawBelow, EdgesOfTheUnitInterval) {
  testing::ScriptedRandom random;
  random.draws = {0.0, 0.999999999, 1.0 - 0x1.0p-53, 0.5};
  EXPECT_EQ(DrawBelow(random, 3), 0u);
  EXPECT_EQ(DrawBelow(random, 3), 2u);
  EXPECT_EQ(DrawBelow(random, 1u << 30), (1u << 30) - 1);
  EXPECT_EQ(DrawBelow(random, 1), 0u);
}

}  // namespace
}  // namespace nimbrel
