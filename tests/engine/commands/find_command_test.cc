// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/find_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/text/line_ends.h"
#include "engine/text/text_finder.h"
#include "engine/text/utf8.h"
#include "tests/engine/command_test_support.h"

namespace nimbrel {
namespace {

using testing::CrLf;
using testing::Message;
using testing::Names;
using testing::ReadBytes;
using testing::SmallDisk;

const Message kSelect{"You must select a file!", 48, "Stupid!"};
const Message kNoText{"You must input the text to find!", 48, "Stupider!"};
const Message kMissing{"Input file doesn't exist!", 48, "Help!"};
const Message kSameFile{"Output file is input file!", 48, "Oops"};
const Message kExists{"Output file already exists!  Overwrite?", 4, "Uh, Oh"};
const Message kDone{"Done Finding!", 0, "Yaaaa!"};

const std::string kInput =
    "A Tagline here\r\nnothing\r\n\r\nTAGLINE shouting\r\nnothing\r"
    "last tagLine";
const std::string kFound =
    CrLf({"A Tagline here", "TAGLINE shouting", "last tagLine"});

class FindCommand : public testing::CommandTest {
 protected:
  FindCommand() {
    context_.find_text = "tagline";
    // When the editor starts, how often the file list had been refreshed.
    launcher_.on_launch = [this] {
      refreshes_at_launch_.push_back(context_.refresh_calls);
    };
  }
  void Find() { mnuFind_Click(env()); }
  // The bar's values after the first, which sets it to 0.
  std::vector<float> Progress() const {
    return {status_.values.begin() + 1, status_.values.end()};
  }

  testing::FakeContext& context_ = fx_.context;
  testing::RecordingLauncher& launcher_ = fx_.launcher;
  std::vector<int> refreshes_at_launch_;
};

TEST_F(FindCommand, RefusesInOrder) {
  struct Case {
    const char* name;
    std::int16_t list_count;
    std::string file_name;
    std::string find_text;
    std::string destination;
    bool nocnfdlg;
    Message refusal;
  };
  dir_.Write("in.txt", kInput);
  std::filesystem::create_symlink("in.txt", dir_.File("link.txt"));
  std::filesystem::create_hard_link(In(), dir_.File("hard.txt"));
  const std::vector<Case> cases = {
      {"no file listed", 0, "in.txt", "", "in.txt", false, kSelect},
      {"no find text", 2, "gone.txt", "", "in.txt", false, kNoText},
      {"input missing", 2, "gone.txt", "x", "gone.txt", false, kMissing},
      {"nothing selected", 2, "", "x", "", false, kMissing},
      {"same name", 2, "in.txt", "x", "in.txt", false, kSameFile},
      {"same name, no questions", 2, "in.txt", "x", "in.txt", true, kSameFile},
      {"dot path", 2, "in.txt", "x", "./in.txt", true, kSameFile},
      {"symlink", 2, "in.txt", "x", "link.txt", false, kSameFile},
      {"hard link", 2, "in.txt", "x", "hard.txt", true, kSameFile},
      {"link as input", 2, "link.txt", "x", "in.txt", true, kSameFile},
  };
  for (const Case& c : cases) {
    testing::FakeEnv fx;
    fx.context.dir_path = dir_.str();
    fx.context.list_count = c.list_count;
    fx.context.file_name = c.file_name;
    fx.context.find_text = c.find_text;
    fx.context.destination = c.destination;
    fx.options.Nocnfdlg = c.nocnfdlg;
    mnuFind_Click(fx.env);
    EXPECT_EQ(fx.dialogs.messages, std::vector<Message>{c.refusal}) << c.name;
    EXPECT_TRUE(fx.launcher.launches.empty()) << c.name;
    EXPECT_TRUE(fx.context.enable_calls.empty()) << c.name;
    EXPECT_TRUE(fx.status.calls.empty()) << c.name;
    EXPECT_EQ(ReadBytes(In()), kInput) << c.name;
  }
  EXPECT_EQ(Names(dir_.path()),
            (std::set<std::string>{"in.txt", "link.txt", "hard.txt"}));
}

// The same checks over several inputs, as nimbrel-cli runs them: every
// missing input is named, a pipe is always there and never the output.
TEST_F(FindCommand, ChecksOfSeveralInputsNameEachRefusedOne) {
  dir_.Write("in.txt", kInput);
  dir_.Write("b.txt", kInput);
  struct Case {
    const char* name;
    std::string find_text;
    std::vector<FindInput> inputs;
    bool to_file;  // the output is Out(), else standard output
    std::vector<Message> refusals;
    std::vector<std::size_t> named;
  };
  const std::vector<Case> cases = {
      {"no find text", "", {{dir_.File("gone")}}, true, {kNoText}, {}},
      {"two missing",
       "x",
       {{dir_.File("gone")}, {In()}, {dir_.File("lost")}},
       true,
       {kMissing, kMissing},
       {0, 2}},
      {"a pipe is there", "x", {{dir_.File("-"), true}}, true, {}, {}},
      {"the output is one of them",
       "x",
       {{In()}, {Out()}},
       true,
       {kSameFile},
       {1}},
      {"a pipe is never the output", "x", {{Out(), true}}, true, {}, {}},
      {"standard output", "x", {{In()}, {In()}}, false, {}, {}},
  };
  dir_.Write("tag_outp.txt", "old\r\n");
  for (const Case& c : cases) {
    testing::FakeEnv fx;
    fx.context.find_text = c.find_text;
    std::vector<std::size_t> named;
    const std::string out = Out();
    const bool pass =
        FindChecksPass(fx.env, c.inputs, c.to_file ? &out : nullptr,
                       [&](std::size_t k) { named.push_back(k); });
    EXPECT_EQ(pass, c.refusals.empty()) << c.name;
    EXPECT_EQ(fx.dialogs.messages, c.refusals) << c.name;
    EXPECT_EQ(named, c.named) << c.name;
  }
}

TEST_F(FindCommand, CopiesMatchingLinesAndOpensTheEditor) {
  dir_.Write("in.txt", kInput);
  Find();
  EXPECT_EQ(ReadBytes(Out()), kFound);
  EXPECT_EQ(ReadBytes(In()), kInput);
  EXPECT_TRUE(messages().empty());
  const std::vector<testing::RecordingLauncher::Launch_> editor = {
      {fx_.options.TextEditor, Out()}};
  EXPECT_EQ(launcher_.launches, editor);
  // The editor starts before the list is refreshed.
  EXPECT_EQ(refreshes_at_launch_, std::vector<int>{0});
  EXPECT_EQ(context_.refresh_calls, 1);
  EXPECT_EQ(context_.repaint_calls, 1);
  EXPECT_EQ(context_.enable_calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(status_.message, "Please Wait, Finding Text...");
  EXPECT_EQ(status_.caption, "Finding Text");
  EXPECT_EQ(status_.max, 100);
  ASSERT_GE(status_.calls.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(status_.calls.begin(),
                                     status_.calls.begin() + 6),
            (std::vector<std::string>{"message", "value", "max", "caption",
                                      "show", "refresh"}));
  EXPECT_EQ(status_.calls.back(), "hide");
  // The handler's reading of the box, then one per block of lines: the
  // whole file here.
  EXPECT_EQ(context_.find_text_reads, 1 + 1);
  ExpectUndone();
}

TEST_F(FindCommand, SaysDoneWhenTheEditorIsOff) {
  dir_.Write("in.txt", kInput);
  fx_.options.ActivateNP = false;
  Find();
  EXPECT_EQ(ReadBytes(Out()), kFound);
  EXPECT_EQ(messages(), std::vector<Message>{kDone});
  EXPECT_TRUE(launcher_.launches.empty());
  EXPECT_EQ(context_.refresh_calls, 1);
}

// A bar that is never shown gets no values past the first, and the lines
// found are the same.
TEST_F(FindCommand, BarNotDrawnIsNotWorkedOut) {
  std::string input;
  for (int k = 0; k < 5000; ++k) input += kInput + "\r\n";
  dir_.Write("in.txt", input);
  status_.draws = false;
  Find();
  std::string found;
  for (int k = 0; k < 5000; ++k) found += kFound;
  EXPECT_EQ(ReadBytes(Out()), found);
  EXPECT_EQ(status_.values, std::vector<float>{0});
  EXPECT_EQ(status_.calls.back(), "hide");
}

// Lines of Russian, many blocks of them, so that the search is planned
// for Cyrillic text: each line holding the word in any case is found, as
// line by line.
TEST_F(FindCommand, CyrillicTextFindsEveryLineThatHoldsTheWord) {
  const std::vector<std::string> lines = {
      "\xd0\xa9\xd1\x83\xd0\xba\xd0\xb0 \xd0\xb2 "
      "\xd1\x80\xd0\xb5\xd0\xba\xd0\xb5",
      "\xd0\xbd\xd0\xb5\xd1\x82 \xd1\x89\xd1\x83\xd0\xba\xd0\xb8",
      "\xd0\x92\xd0\xa9\xd0\xa3\xd0\x9a\xd0\x90\xd0\xa5!",
      "\xd1\x89\xd1\x83\xd0\xba",
      "\xd1\x83\xd0\xba\xd0\xb0 \xd1\x89",
  };
  std::string input, found;
  for (int k = 0; k < 40000; ++k) {
    const std::string& line = lines[(k * 7) % lines.size()];
    input += line + "\r\n";
    if (FindText(line, "\xd1\x89\xd1\x83\xd0\xba\xd0\xb0") != 0) {
      found += line + "\r\n";
    }
  }
  ASSERT_FALSE(found.empty());
  dir_.Write("in.txt", input);
  context_.find_text = "\xd0\xa9\xd1\x83\xd0\x9a\xd0\xb0";  // ЩуКа
  Find();
  EXPECT_EQ(ReadBytes(Out()), found);
}

TEST_F(FindCommand, IgnoresCaseBeyondAscii) {
  dir_.Write("in.txt", "\xc3\x89T\xc3\x89\r\n\xc3\xa9t\xc3\xa9\r\nete\r\n");
  context_.find_text = "\xc3\xa9t\xc3\xa9";  // été
  Find();
  EXPECT_EQ(ReadBytes(Out()), "\xc3\x89T\xc3\x89\r\n\xc3\xa9t\xc3\xa9\r\n");
}

TEST_F(FindCommand, ExistingHiddenOutputIsAskedAbout) {
  context_.destination = ".hidden.txt";
  dir_.Write("in.txt", kInput);
  dir_.Write(".hidden.txt", "precious\r\n");
  fx_.dialogs.answers = {kIdNo};
  Find();
  EXPECT_EQ(messages(), std::vector<Message>{kExists});
  EXPECT_EQ(ReadBytes(dir_.File(".hidden.txt")), "precious\r\n");
  ExpectUntouched();
}

TEST_F(FindCommand, ProgressFigures) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<float> progress;  // every value after the initial 0
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"ten lines of eight",
       CrLf(std::vector<std::string>(10, "12345678")),
       {8, 16, 24, 32, 40, 48, 56, 64, 72, 80}},
      {"12.5 rounds to 12", "a\r\nbcd\r\n", {12, 50}},
      {"37.5 rounds to 38", "abc\r\nd\r\n", {38, 50}},
      {"no terminator", "tagline", {100}},
      {"unchanged values are not set again", "\r\n\r\nab\r\n", {25}},
      {"two-byte letters count once", "\xc3\xa9\r\n", {25}},
      {"invalid bytes count one each", "\xff\xfe\r\n", {50}},
  };
  fx_.options.ActivateNP = false;
  for (const Case& c : cases) {
    status_.values.clear();
    dir_.Write("in.txt", c.input);
    Find();
    ASSERT_FALSE(status_.values.empty()) << c.name;
    EXPECT_EQ(status_.values.front(), 0) << c.name;
    EXPECT_EQ(Progress(), c.progress) << c.name;
    ExpectUndone();
  }
  // The empty file still gives an (empty) output and the usual end.
  dir_.Write("in.txt", "");
  std::filesystem::remove(Out());
  fx_.dialogs.messages.clear();
  Find();
  EXPECT_EQ(ReadBytes(Out()), "");
  EXPECT_EQ(messages(), std::vector<Message>{kDone});
}

// What a bar set after every line shows, worked out line by line from the
// file's bytes: the values the command sets must be exactly its changes.
TEST_F(FindCommand, BarShowsWhatAPerLineUpdateShows) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> length(0, 40);
  std::vector<std::string> lines;
  std::string input;
  for (int k = 0; k < 3000; ++k) {
    lines.push_back(std::string(static_cast<std::size_t>(length(rng)), 'x'));
    input += lines.back() + (k % 3 == 0 ? "\r" : "\r\n");
  }
  dir_.Write("in.txt", input);
  fx_.options.ActivateNP = false;
  Find();

  std::vector<float> per_line;
  double total = 0;
  for (const std::string& line : lines) {
    total += static_cast<double>(line.size());
    per_line.push_back(static_cast<float>(
        std::nearbyint(total / static_cast<double>(input.size()) * 100)));
  }
  std::vector<float> changes;
  float last = 0;
  for (float value : per_line) {
    if (value != last) changes.push_back(value);
    last = value;
  }
  EXPECT_EQ(Progress(), changes);
}

// The box is read again for every block of lines, so a new text applies
// from the next block on (in the program nothing can change it meanwhile).
// The file takes two blocks or more: 300000 lines, "apple" and "pear" in
// turn.
TEST_F(FindCommand, FindTextIsReadForEveryBlock) {
  std::vector<std::string> lines;
  for (int k = 0; k < 150000; ++k) {
    lines.push_back("apple");
    lines.push_back("pear");
  }
  dir_.Write("in.txt", CrLf(lines));
  // Splits the output into its leading run of `first` and the rest.
  auto runs = [&](const std::string& first) {
    std::istringstream out(ReadBytes(Out()));
    std::size_t leading = 0;
    std::vector<std::string> rest;
    for (std::string line; std::getline(out, line);) {
      line.pop_back();  // the CR of CR LF
      if (rest.empty() && line == first) {
        ++leading;
      } else {
        rest.push_back(line);
      }
    }
    return std::make_pair(leading, rest);
  };

  // The first reading is the handler's check, the second for block 1.
  context_.find_text = "apple";
  context_.on_find_text = [&](int reads) {
    if (reads == 3) context_.SetFindText("PEAR");
  };
  Find();
  auto [apples, pears] = runs("apple");
  EXPECT_GE(apples, 1u);
  EXPECT_LT(apples, 150000u);
  ASSERT_FALSE(pears.empty());
  EXPECT_EQ(pears, std::vector<std::string>(pears.size(), "pear"));
  // Every line lies in one block: an apple of the first, a pear of a later.
  EXPECT_GE(apples + pears.size(), 150000u);
  EXPECT_LE(apples + pears.size(), 150001u);

  context_.find_text = "apple";
  const int before = context_.find_text_reads;
  context_.on_find_text = [&](int reads) {
    if (reads == before + 3) context_.SetFindText("zzz");
  };
  Find();
  auto [only_apples, nothing] = runs("apple");
  EXPECT_GE(only_apples, 1u);
  EXPECT_LT(only_apples, 150000u);
  EXPECT_TRUE(nothing.empty());
}

// The definition, line by line: the lines as the line reader splits them,
// each one searched on its own, the bar after each one.
struct PerLine {
  std::string output;
  std::vector<float> changes;  // the bar's changes after the initial 0
};

PerLine FindLineByLine(const std::string& input, const std::string& part) {
  // CR LF, a lone CR and a lone LF each end a line; the output takes LF
  // when the first line end is a lone LF.
  std::vector<std::string> lines;
  std::string line;
  std::string line_end;
  for (std::size_t k = 0; k < input.size(); ++k) {
    const char c = input[k];
    if (c == '\r' || c == '\n') {
      if (line_end.empty()) line_end = c == '\n' ? "\n" : "\r\n";
      lines.push_back(line);
      line.clear();
      if (c == '\r' && k + 1 < input.size() && input[k + 1] == '\n') ++k;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (line_end.empty()) line_end = LineEndText(kSystemLineEnd);

  PerLine expected;
  std::int64_t total = 0;
  std::int16_t shown = 0;
  const auto size = static_cast<std::int64_t>(input.size());
  const TextFinder finder(part);  // FindText(text, part), prepared once
  for (const std::string& text : lines) {
    if (finder.Find(text) != 0) expected.output += text + line_end;
    total += CharacterCount(text);
    std::int16_t percentage = FindProgress(total, size);
    if (percentage != shown) expected.changes.push_back(percentage);
    shown = percentage;
  }
  return expected;
}

// Random files of a small alphabet: letters of both cases, letters that
// fold beyond ASCII (É é, Σ σ ς, the Kelvin sign), stray bytes, and every
// kind of line end; parts drawn from the same pieces, CR and LF included.
// Some files are large enough for several blocks.
TEST_F(FindCommand, BlockSearchAgreesWithTheLineByLineDefinition) {
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "b",
                                           "B",
                                           "k",
                                           "K",
                                           "s",
                                           "S",
                                           "x",
                                           " ",
                                           "-",
                                           "ab",
                                           "AB",
                                           "\xc3\xa9",
                                           "\xc3\x89",
                                           "\xcf\x83",
                                           "\xce\xa3",
                                           "\xcf\x82",
                                           "\xe2\x84\xaa",
                                           "\xc5\xbf",
                                           "\xff",
                                           "\x80",
                                           "\xc3",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "\r\n",
                                           "\n"};
  std::mt19937 rng(1222);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  auto valid = [](const std::string& piece) {
    return piece != "\xff" && piece != "\x80" && piece != "\xc3";
  };
  // `ascii`: ASCII pieces only; `utf8`: valid UTF-8 only.
  auto draw = [&](std::size_t count, bool line_ends, bool ascii = false,
                  bool utf8 = false) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& piece = pieces[pick(pieces.size())];
      if (!line_ends && (piece.find_first_of("\r\n") != std::string::npos)) {
        continue;
      }
      if (ascii && static_cast<unsigned char>(piece[0]) >= 0x80) continue;
      if (utf8 && !valid(piece)) continue;
      text += piece;
    }
    return text;
  };
  fx_.options.ActivateNP = false;
  fx_.options.Nocnfdlg = true;
  for (int round = 0; round < 300; ++round) {
    // Large files span several blocks; a plain ASCII one is counted a
    // stretch at a time up to the one other character put into it, valid
    // UTF-8 a vector at a time.
    // Sparse: mostly ASCII with a character beyond it, or a stray byte,
    // every few hundred bytes, as in a text in English: counted by
    // stretches, and by pieces around those.
    const bool large = round % 25 == 0 || round % 50 == 10 || round % 50 == 40;
    const bool sparse = round % 50 == 40;
    const bool ascii = round % 50 == 25 || sparse;
    const bool utf8 = round % 50 == 10;
    std::string input = draw(large ? 400000 : pick(400), true, ascii, utf8);
    if (ascii && !sparse) input.insert(pick(input.size()), "\xce\xa3");
    for (std::size_t k = 0; sparse && k < input.size() / 700; ++k) {
      const std::string& piece = pieces[13 + pick(10)];  // é .. \xc3
      input.insert(pick(input.size()), piece);
    }
    if (round % 3 == 0) {  // a Unix file: no CR at all
      std::erase(input, '\r');
    } else if (round % 3 == 1) {  // the first line ends in LF, others mixed
      input.insert(pick(input.size() + 1) / 8, "\n");
    }
    std::string part = draw(1 + pick(4), round % 7 == 0);
    if (part.empty()) part = "a";
    if (round % 4 == 1 && !input.empty()) {
      // A piece of the file itself, in other letter case.
      std::size_t at = pick(input.size());
      part = input.substr(at, 1 + pick(20));
      for (char& c : part) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
    }
    dir_.Write("in.txt", input);
    context_.find_text = part;
    status_.values.clear();
    Find();
    const PerLine expected = FindLineByLine(input, part);
    ASSERT_EQ(ReadBytes(Out()), expected.output) << "round " << round;
    ASSERT_EQ(Progress(), expected.changes) << "round " << round;
  }
}

TEST(FindProgress, HalfToEvenAndBeyondTwoGigabytes) {
  EXPECT_EQ(FindProgress(1, 8), 12);
  EXPECT_EQ(FindProgress(3, 8), 38);
  EXPECT_EQ(FindProgress(5, 8), 62);
  EXPECT_EQ(FindProgress(1, 200), 0);  // 0.5
  EXPECT_EQ(FindProgress(3, 200), 2);  // 1.5
  EXPECT_EQ(FindProgress(0, 0), 0);
  EXPECT_EQ(FindProgress(3'000'000'000, 4'000'000'000), 75);
  EXPECT_EQ(FindProgress(int64_t{5} << 32, int64_t{10} << 32), 50);
  // A file that grew while it was read keeps the bar full.
  EXPECT_EQ(FindProgress(120, 100), 100);
  EXPECT_EQ(FindProgress(5, 0), 100);
}

// ---- Failures ----

TEST_F(FindCommand, DestinationThatIsAFolderIsReported) {
  dir_.Write("in.txt", kInput);
  for (const char* destination : {"folder", ""}) {
    fx_.dialogs.messages.clear();
    context_.destination = destination;
    std::filesystem::create_directories(dir_.File("folder"));
    Find();
    ASSERT_EQ(messages().size(), 1u) << destination;
    EXPECT_EQ(messages()[0].flags, 48);
    EXPECT_NE(messages()[0].prompt.find("(Error 75)"), std::string::npos)
        << messages()[0].prompt;
    EXPECT_EQ(ReadBytes(In()), kInput);
    ExpectUntouched();
  }
}

TEST_F(FindCommand, FullDiskIsReportedAndTheRunEnds) {
  SmallDisk disk(dir_.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  context_.dir_path = (dir_.path() / "disk").string();
  std::string input;
  for (int k = 0; k < 1000; ++k) input += std::string(38, 't') + "agline\r\n";
  dir_.Write("disk/in.txt", input);
  Find();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].prompt.find("(Error 61)"), std::string::npos);
  EXPECT_EQ(ReadBytes((dir_.path() / "disk" / "in.txt").string()), input);
  EXPECT_TRUE(launcher_.launches.empty());
  EXPECT_EQ(context_.enable_calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(status_.calls.back(), "hide");
  EXPECT_EQ(context_.refresh_calls, 0);
  ExpectUndone();
}

TEST_F(FindCommand, FileThatGrowsWhileReadKeepsTheBarInRange) {
  dir_.Write("in.txt", CrLf({"tagline one", "tagline two"}));
  context_.on_find_text = [&](int reads) {
    if (reads == 2) {
      std::ofstream(In(), std::ios::app)
          << CrLf(std::vector<std::string>(1000, "tagline more"));
    }
  };
  Find();
  ASSERT_FALSE(status_.values.empty());
  for (float value : status_.values) {
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 100);
  }
  EXPECT_EQ(status_.values.back(), 100);
  ExpectUndone();
}

}  // namespace
}  // namespace nimbrel
