#include "engine/find_command.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/command_support.h"
#include "engine/commands.h"
#include "engine/text.h"

namespace nimbrel {

namespace {

// Rounds half to even without depending on the floating-point environment.
double RoundHalfEven(double x) {
  double floor = std::floor(x);
  double fraction = x - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Length of the valid UTF-8 sequence that starts at `p`, or 0 when the byte
// there begins none (no overlong forms, no surrogates, nothing above
// U+10FFFF).
std::size_t SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return length;
}

// The find text, read from the box for every line; the search prepared from
// it is rebuilt only when the box's text has changed.
class FindTextWatch {
 public:
  explicit FindTextWatch(CommandContext& context) : context_(context) {}

  const TextFinder& Current() {
    std::string_view text = context_.FindText();
    std::uint64_t generation = context_.FindTextGeneration();
    if (!prepared_ || generation != generation_) {
      finder_ = TextFinder(text);
      generation_ = generation;
      prepared_ = true;
    }
    return finder_;
  }

 private:
  CommandContext& context_;
  TextFinder finder_;
  std::uint64_t generation_ = 0;
  bool prepared_ = false;
};

}  // namespace

std::int64_t CharacterCount(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  std::int64_t count = 0;
  while (p != end) {
    // Plain ASCII, eight bytes at a time.
    std::uint64_t word;
    if (end - p >= 8 &&
        (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
      p += 8;
      count += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
    } else {
      std::size_t length = SequenceLength(p, end);
      p += length == 0 ? 1 : length;
    }
    ++count;
  }
  return count;
}

std::int16_t FindProgress(std::int64_t total, std::int64_t size) {
  if (size <= 0) return total > 0 ? 100 : 0;
  if (total >= size) return 100;
  double percentage =
      static_cast<double>(total) / static_cast<double>(size) * 100.0;
  return static_cast<std::int16_t>(RoundHalfEven(percentage));
}

void mnuFind_Click(CommandEnv& env) {
  CommandContext& context = env.context;
  const std::string folder = context.DirListPath();
  const std::string InFile = FullPath(folder, context.FileName());
  const std::string OutFile = FullPath(folder, context.DestinationText());

  if (context.FileListCount() == 0) {
    env.dialogs.MessageBox("You must select a file!", kMbWarning, "Stupid!");
    return;
  }
  if (context.FindText().empty()) {
    env.dialogs.MessageBox("You must input the text to find!", kMbWarning,
                           "Stupider!");
    return;
  }
  if (!FileExists(InFile)) {
    env.dialogs.MessageBox("Input file doesn't exist!", kMbWarning, "Help!");
    return;
  }
  // Find reads the input while it writes the output, so the two must be
  // different files under every spelling.
  if (NamesSameFile(InFile, OutFile)) {
    env.dialogs.MessageBox("Output file is input file!", kMbWarning, "Oops");
    return;
  }
  RunReported(env, InFile, [&] {
    if (!env.options.Nocnfdlg && OutputExists(OutFile)) {
      if (env.dialogs.MessageBox("Output file already exists!  Overwrite?",
                                 kMbYesNo, "Uh, Oh") == kIdNo) {
        return;
      }
      DeleteFile(OutFile);
    }
    FindInFile(env, InFile, OutFile);
  });
}

void FindInFile(CommandEnv& env, const std::string& InFile,
                const std::string& OutFile) {
  FileTable& files = env.files;
  StatusWindow& status = env.status;
  FilesAbandoned abandon_on_failure(files);

  files.CloseAll();
  files.OpenInput(InFile, 1);
  files.OpenOutput(OutFile, 2);

  MainboxDisabled disabled(env.context);
  status.SetMessage("Please Wait, Finding Text...");
  status.SetValue(0);
  status.SetMax(100);
  status.SetCaption("Finding Text");
  StatusShown shown(status);
  status.Show();
  status.Refresh();

  // 64-bit, so that files beyond 2 GiB neither overflow the total nor
  // show a wrong percentage.
  const std::int64_t size = files.FileSize(1);
  std::int64_t total = 0;
  std::int16_t shown_percentage = 0;
  FindTextWatch find_text(env.context);
  while (!files.AtEnd(1)) {
    std::string_view line = files.ReadLine(1);
    if (find_text.Current().Find(line) != 0) files.WriteLine(2, line);
    total += CharacterCount(line);
    // The bar shows the percentage after every line; setting it only when
    // it changes spares the repaints and shows the same.
    std::int16_t percentage = FindProgress(total, size);
    if (percentage != shown_percentage) {
      status.SetValue(static_cast<float>(percentage));
      shown_percentage = percentage;
    }
  }

  files.CloseAll();
  shown.Release();
  disabled.Release();
  if (env.options.ActivateNP) {
    StartEditor(env, OutFile);
  } else {
    env.dialogs.MessageBox("Done Finding!", kMbOkOnly, "Yaaaa!");
  }
  env.context.RefreshFileList();
  env.context.Repaint();
}

}  // namespace nimbrel
