// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/lines/file_error.h"
#include "tests/engine/command_test_support.h"

namespace nimbrel {
namespace {

using testing::CrLf;
using testing::Message;

const Message kSelect{"You must select a file!", 48, "Stupid!"};
const Message kMissing{"Input file doesn't exist!", 48, "Oh, No!"};

Message Tagline(const std::string& text) { return {text, 0, "Your tagline:"}; }

class RandomCommand : public testing::CommandTest {
 protected:
  RandomCommand() = default;
  // Draws once with NextRandom returning `draw` and returns what was shown.
  std::vector<Message> Draw(double draw) {
    fx_.dialogs.messages.clear();
    random_.draws = {draw};
    mnuRandom_Click(env());
    return fx_.dialogs.messages;
  }

  testing::FakeContext& context_ = fx_.context;
  testing::ScriptedRandom& random_ = fx_.random;
};

TEST_F(RandomCommand, RefusesInOrder) {
  struct Case {
    const char* name;
    std::int16_t list_count;
    std::string file_name;
    Message refusal;
  };
  dir_.Write("in.txt", "one\r\n");
  for (const Case& c : {Case{"no file listed", 0, "in.txt", kSelect},
                        Case{"input missing", 1, "gone.txt", kMissing},
                        Case{"nothing selected", 1, "", kMissing}}) {
    context_.list_count = c.list_count;
    context_.file_name = c.file_name;
    EXPECT_EQ(Draw(0.5), std::vector<Message>{c.refusal}) << c.name;
    EXPECT_TRUE(context_.enable_calls.empty()) << c.name;
    EXPECT_TRUE(random_.seeds.empty()) << c.name;
    EXPECT_EQ(fx_.files.OpenCount(), 0);
  }
}

TEST_F(RandomCommand, DrawNumberPicksTheLine) {
  struct Case {
    std::string input;
    double random;
    std::string tagline;
  };
  const std::string three = CrLf({"one", "two", "three"});
  const std::vector<Case> cases = {
      // Draw 0 keeps the last line of the count, draw k reads to line k.
      {three, 0.0, "three"},
      {three, 0.34, "one"},
      {three, 0.67, "two"},
      {three, 0.999999, "two"},
      {"only\r\n", 0.99, "only"},
      // Empty lines are lines; a last line without terminator is whole.
      {"a\r\n\r\nlast one", 0.7, ""},
      {"a\r\n\r\nlast one", 0.1, "last one"},
      // A final CR LF adds no empty line: two lines, so 0.99 draws 1.
      {"a\r\nb\r\n", 0.99, "a"},
      // Unix lines and lone CRs.
      {"x\ny\nz", 0.5, "x"},
      {"x\ry\r\nz\n", 0.5, "x"},
      {"x\ry\r\nz\n", 0.0, "z"},
      {"x\ny\r\nz\n", 0.7, "y"},
      {"x\n\ry", 0.4, "x"},
      {"x\n\ry", 0.7, ""},
      {"", 0.5, ""},
  };
  for (const Case& c : cases) {
    dir_.Write("in.txt", c.input);
    EXPECT_EQ(Draw(c.random), std::vector<Message>{Tagline(c.tagline)})
        << c.input << " at " << c.random;
  }
  // Seeded anew each time, from the time of day.
  EXPECT_EQ(random_.seeds, std::vector<float>(cases.size(), random_.now));
  EXPECT_EQ(context_.enable_calls.size(), 2 * cases.size());
  EXPECT_EQ(context_.enable_calls[0], false);
  EXPECT_EQ(context_.enable_calls[1], true);
  EXPECT_TRUE(status_.calls.empty());
  EXPECT_EQ(context_.refresh_calls, 0);
  EXPECT_EQ(fx_.files.OpenCount(), 0);
}

TEST_F(RandomCommand, IntoTheFindBox) {
  fx_.options.RandInText = true;
  dir_.Write("in.txt", CrLf({"one", "two", "three"}));
  EXPECT_TRUE(Draw(0.7).empty());
  EXPECT_EQ(context_.find_text, "two");

  // An empty file empties the box, and Find then wants a text.
  dir_.Write("in.txt", "");
  EXPECT_TRUE(Draw(0.5).empty());
  EXPECT_EQ(context_.find_text, "");
  mnuFind_Click(env());
  EXPECT_EQ(fx_.dialogs.messages,
            (std::vector<Message>{
                {"You must input the text to find!", 48, "Stupider!"}}));
}

// The file loses lines between the count and the draw.
TEST_F(RandomCommand, FileThatShrinksStopsAtItsEnd) {
  dir_.Write("in.txt", CrLf({"1", "2", "3", "4", "5"}));
  random_.on_seed = [&] { dir_.Write("in.txt", CrLf({"one", "two"})); };
  EXPECT_EQ(Draw(0.9), std::vector<Message>{Tagline("two")});  // draw 4

  // Emptied: the last line the count read.
  dir_.Write("in.txt", CrLf({"1", "2", "3", "4", "5"}));
  random_.on_seed = [&] { dir_.Write("in.txt", ""); };
  EXPECT_EQ(Draw(0.5), std::vector<Message>{Tagline("5")});
  ExpectUndone();
}

TEST_F(RandomCommand, FileGoneBeforeTheSecondReadingIsReported) {
  dir_.Write("in.txt", CrLf({"one", "two"}));
  context_.on_disable = [&] { std::filesystem::remove(In()); };
  std::vector<Message> shown = Draw(0.5);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].flags, 48);
  EXPECT_NE(shown[0].prompt.find(In()), std::string::npos);
  EXPECT_NE(shown[0].prompt.find("(Error 53)"), std::string::npos);
  EXPECT_EQ(context_.enable_calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(fx_.files.OpenCount(), 0);
  EXPECT_TRUE(context_.enabled);
}

// ---- Counting by blocks against reading line by line ----

struct Counted {
  std::int64_t count = 0;
  std::string last = "(none)";
  bool operator==(const Counted&) const = default;
};

void PrintTo(const Counted& c, std::ostream* os) {
  *os << c.count << " lines, last of " << c.last.size() << " bytes";
}

// Opens `path`, reads `skip` lines, then counts the rest both ways.
std::pair<Counted, Counted> BothWays(const std::string& path, int skip) {
  Counted by_blocks;
  Counted by_lines;
  FileTable files;
  files.OpenInput(path, 1);
  for (int k = 0; k < skip && !files.AtEnd(1); ++k) files.ReadLine(1);
  by_blocks.count = files.CountLines(1, by_blocks.last);
  EXPECT_TRUE(files.AtEnd(1));
  files.CloseAll();
  files.OpenInput(path, 1);
  for (int k = 0; k < skip && !files.AtEnd(1); ++k) files.ReadLine(1);
  while (!files.AtEnd(1)) {
    by_lines.last.assign(files.ReadLine(1));
    ++by_lines.count;
  }
  return {by_blocks, by_lines};
}

TEST(CountLines, AgreesWithReadLine) {
  testing::TempDir dir;
  constexpr std::size_t kBlock = 1 << 20;
  auto around_block = [&](std::string at_end, std::string after) {
    return std::string(kBlock - at_end.size(), 'x') + at_end + after;
  };
  std::vector<std::string> inputs = {
      "",
      "one",
      "a\r\nb\r\n",
      "a\r\n\r\n",
      "a\rb\r\nc",
      "a\nb\rc",
      "\n\r",
      "a\nb\n\n",
      "unix\nlast",
      // Terminators right at the end of the first block.
      around_block("\r", "\nnext\r\n"),
      around_block("\r", "next"),
      around_block("\r", ""),
      around_block("\r", "\n"),
      around_block("\n", "next\n"),
      around_block("a\r\n", "b"),
      // A line longer than a block, and one with the last line spanning.
      std::string(3 * kBlock, 'y') + "\r\nend",
      "first\r\n" + std::string(kBlock + 7, 'z'),
  };
  std::mt19937 rng(3);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '\xff'};
  for (int k = 0; k < 40; ++k) {
    std::size_t size = std::uniform_int_distribution<std::size_t>(
        0, k < 30 ? 200 : 3 * kBlock)(rng);
    std::string text(size, 'a');
    for (char& c : text) c = alphabet[rng() % sizeof alphabet];
    inputs.push_back(text);
  }
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::string path = dir.Write("input.txt", inputs[k]);
    for (int skip : {0, 1, 3}) {
      auto [by_blocks, by_lines] = BothWays(path, skip);
      EXPECT_EQ(by_blocks, by_lines) << "input " << k << " skip " << skip;
    }
  }
}

}  // namespace
}  // namespace nimbrel
