// SPDX-License-Identifier: GPL-3.0-or-later
// The Sort, Find and Random commands end to end on a real file of arbitrary
// bytes, through the recording fakes: the output must be what the line
// rules and the command say, the input unchanged unless sorted in place,
// and every run must end with no file open, the status window hidden,
// Mainbox enabled and no temporary file left.
//
// Input: byte 0 picks the command (Sort to another file, Sort in place,
// Find, Random: its low two bits) and whether the file's bytes are repeated
// past the 1 MiB block size (bits 2 to 5 all set); byte 1 is Find's text
// length or Random's draw; then Find's text, then the file's bytes.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/text/text_finder.h"
#include "tests/fuzz/reference_lines.h"
#include "tests/fuzz/reference_utf8.h"
#include "tests/support/fakes.h"

namespace {

using nimbrel::testing::Message;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "commands: %s\n", what.c_str());
  std::abort();
}

// In memory where there is a tmpfs for it, so that the in-place sort's
// fsync costs nothing.
char scratch[] = "/dev/shm/nimbrel-fuzz-commands-XXXXXX";

const std::string& Folder() {
  static const std::string folder = [] {
    if (mkdtemp(scratch) == nullptr) Fail("scratch folder");
    std::atexit([] {
      const std::string base(scratch);
      unlink((base + "/in.txt").c_str());
      unlink((base + "/out.txt").c_str());
      rmdir(scratch);
    });
    return std::string(scratch);
  }();
  return folder;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CheckFolderHoldsOnly(const std::vector<std::string>& names) {
  DIR* dir = opendir(Folder().c_str());
  if (dir == nullptr) Fail("cannot list the folder");
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool known = false;
    for (const auto& n : names) known = known || n == name;
    if (!known) Fail("unexpected file left in the folder: " + name);
  }
  closedir(dir);
}

void CheckMessages(const std::vector<Message>& got,
                   const std::vector<Message>& want) {
  if (got == want) return;
  std::string text = "messages:";
  for (const auto& m : got) text += " [" + m.prompt.substr(0, 60) + "]";
  text += " expected:";
  for (const auto& m : want) text += " [" + m.prompt.substr(0, 60) + "]";
  Fail(text);
}

const Message kDoneSorting{"Done Sorting!", 0, "Yaaaa!"};
const Message kSameFile{"Output file is input file!  Overwrite?", 4, "Uh, Oh"};
const Message kTooMany{
    "The current maximum number of taglines is 65535.  Bug me if you want a "
    "new version.",
    64, "Sorry!"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  const int command = data[0] & 3;
  const bool repeat = (data[0] & 0x3C) == 0x3C;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string needle;
  if (command == 2) {
    needle.assign(rest.substr(0, std::min<std::size_t>(data[1], rest.size())));
    rest.remove_prefix(needle.size());
  }
  std::string bytes(rest);
  if (repeat && !bytes.empty()) {
    while (bytes.size() <= (1u << 20)) bytes += rest;
  }

  const std::string& folder = Folder();
  const std::string in = folder + "/in.txt";
  const std::string out = folder + "/out.txt";
  unlink(out.c_str());
  Write(in, bytes);
  const std::vector<std::string> lines = nimbrel::fuzz::ReferenceLines(bytes);

  nimbrel::testing::FakeEnv fake;
  fake.status.record_calls = false;
  fake.context.dir_path = folder;
  fake.context.file_name = "in.txt";
  fake.context.list_count = 1;
  fake.context.destination = command == 1 ? "in.txt" : "out.txt";
  fake.options.ActivateNP = false;

  std::vector<Message> want;
  std::string input_after = bytes;
  std::vector<std::string> names = {"in.txt"};
  std::size_t taglines = 0;
  for (const auto& line : lines) taglines += !line.empty();

  // Tens of thousands of copies of a few texts are the sorter's slowest
  // case, quadratic by its design (a run of equal texts shrinks by one entry
  // per partition); the engine's own tests time it. Repeated input is kept
  // for Sort only where it goes past the tagline limit.
  if (repeat && command <= 1 && taglines <= 65535) return 0;

  switch (command) {
    case 0:
    case 1: {
      nimbrel::mnuSort_Click(fake.env);
      if (command == 1) want.push_back(kSameFile);
      if (taglines > 65535) want.push_back(kTooMany);
      want.push_back(kDoneSorting);
      // Beyond the limit nothing is written, so no output is made.
      if (taglines <= 65535) {
        const std::string sorted = nimbrel::fuzz::ReferenceSorted(bytes);
        if (command == 1) {
          input_after = sorted;
        } else {
          names.push_back("out.txt");
          if (Read(out) != sorted) Fail("Sort wrote something else");
        }
      }
      break;
    }
    case 2: {
      fake.context.find_text = needle;
      nimbrel::mnuFind_Click(fake.env);
      if (needle.empty()) {
        want.push_back({"You must input the text to find!", 48, "Stupider!"});
        break;
      }
      want.push_back({"Done Finding!", 0, "Yaaaa!"});
      names.push_back("out.txt");
      std::string found;
      std::int64_t total = 0;
      // The bar after every line, as the command defines it; the window
      // may be spared settings that change nothing, so both sides are
      // compared without repeats.
      std::vector<float> bar = {0};
      const nimbrel::TextFinder finder(needle);
      for (const auto& line : lines) {
        if (finder.Contains(line)) {
          found += line + nimbrel::fuzz::ReferenceLineEnd(bytes);
        }
        total += static_cast<std::int64_t>(nimbrel::fuzz::CharacterCount(line));
        const auto percent = static_cast<float>(
            std::nearbyint(static_cast<double>(total) /
                           static_cast<double>(bytes.size()) * 100));
        if (percent != bar.back()) bar.push_back(percent);
      }
      if (Read(out) != found) Fail("Find wrote something else");
      std::vector<float> shown;
      for (float value : fake.status.values) {
        if (shown.empty() || value != shown.back()) shown.push_back(value);
      }
      if (shown != bar) {
        std::string text = "Find's bar went";
        for (float v : shown) text += " " + std::to_string(static_cast<int>(v));
        text += ", not";
        for (float v : bar) text += " " + std::to_string(static_cast<int>(v));
        Fail(text);
      }
      break;
    }
    case 3: {
      const double draw = data[1] / 256.0;
      fake.random.draws = {draw};
      nimbrel::mnuRandom_Click(fake.env);
      const auto k = static_cast<std::size_t>(
          std::floor(draw * static_cast<double>(lines.size())));
      const std::string line = lines.empty() ? ""
                               : k == 0      ? lines.back()
                                             : lines[k - 1];
      want.push_back({line, 0, "Your tagline:"});
      break;
    }
  }

  CheckMessages(fake.dialogs.messages, want);
  if (fake.files.OpenCount() != 0) Fail("a file stayed open");
  if (fake.status.shown) Fail("the status window stayed shown");
  if (!fake.context.enabled) Fail("Mainbox stayed disabled");
  if (Read(in) != input_after) Fail("the input is not as it should be");
  CheckFolderHoldsOnly(names);
  return 0;
}
