// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/commands/find_command.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/command_support.h"
#include "engine/commands/commands.h"
#include "engine/commands/rounding.h"
#include "engine/text/line_ends.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

namespace {

// The find text, read from the box for every block of lines (nothing can
// change it between two lines of a block: the main window is disabled and
// no events are processed); the search prepared from it is rebuilt only
// when the box's text has changed. Which of its bytes the search tests
// first comes from the bytes of the file's first block.
class FindTextWatch {
 public:
  explicit FindTextWatch(CommandContext& context) : context_(context) {}

  // Reads the box; called before each block is read.
  void Read() {
    text_ = context_.FindText();
    const std::uint64_t generation = context_.FindTextGeneration();
    if (!prepared_ || generation != generation_) {
      stale_ = true;
      generation_ = generation;
      prepared_ = true;
    }
  }

  // The search for the text last read, planned for the bytes of the
  // first block it is given.
  const TextFinder& Current(std::string_view block) {
    if (!sampled_) {
      frequencies_ =
          ByteFrequencies::Of(block.substr(0, ByteFrequencies::kSample));
      sampled_ = true;
    }
    if (stale_) {
      finder_ = TextFinder(text_, frequencies_);
      stale_ = false;
    }
    return finder_;
  }

 private:
  CommandContext& context_;
  ByteFrequencies frequencies_;
  bool sampled_ = false;
  std::string_view text_;
  TextFinder finder_;
  std::uint64_t generation_ = 0;
  bool prepared_ = false;
  bool stale_ = false;
};

// Writes every line of the block that holds the find text, with the
// output's line end; returns how many.
std::int64_t CopyMatchingLines(const LineBlock& block, const TextFinder& finder,
                               FileTable& files) {
  std::int64_t written = 0;
  ForEachMatchingLine(block.bytes, finder, [&](std::string_view line) {
    files.WriteLine(2, line);
    ++written;
  });
  return written;
}

// The progress bar, set as it would be after every line, but worked out a
// block at a time: the percentage only grows, so when it is the same after
// a run of lines as it was before, no line of the run changed it. Only a
// run that does change it is split, at a line end near its middle, down to
// the single lines where it changes.
class FindBar {
 public:
  FindBar(StatusWindow& status, std::int64_t size)
      : status_(status), size_(size) {}

  // A bar that is not drawn (nimbrel-cli's, off a terminal) shows
  // nothing, so its values are not worked out.
  void Advance(const LineBlock& block) {
    if (!status_.Draws()) return;
    AdvanceRun(block.bytes, LineCharacters(block.bytes));
  }

 private:
  void AdvanceRun(std::string_view run, std::int64_t characters) {
    const std::int64_t after = total_ + characters;
    const std::int16_t percentage = FindProgress(after, size_);
    if (percentage == shown_) {
      total_ = after;
      return;
    }
    const std::size_t cut = MiddleLineEnd(run);
    if (cut == 0) {  // one line: the bar changes after it
      total_ = after;
      shown_ = percentage;
      status_.SetValue(static_cast<float>(percentage));
      return;
    }
    const std::int64_t first = LineCharacters(run.substr(0, cut));
    AdvanceRun(run.substr(0, cut), first);
    AdvanceRun(run.substr(cut), characters - first);
  }

  // Where a line of the run ends near its middle (after the terminator),
  // never at the run's end; 0 when the run is one line.
  std::size_t MiddleLineEnd(std::string_view run) const {
    return LineBoundaryNear(run, run.size() / 2);
  }

  StatusWindow& status_;
  const std::int64_t size_;
  std::int64_t total_ = 0;
  std::int16_t shown_ = 0;
};

}  // namespace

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
    env.dialogs.MessageBox({MessageId::kNoFileSelected});
    return;
  }
  const FindInput input{InFile};
  if (!FindChecksPass(env, {&input, 1}, &OutFile)) return;
  RunGuarded(env.dialogs, env.files, InFile, [&] {
    if (ConfirmFindOutput(env, OutFile)) FindInFile(env, InFile, OutFile);
  });
}

bool FindChecksPass(CommandEnv& env, std::span<const FindInput> inputs,
                    const std::string* OutFile,
                    const std::function<void(std::size_t)>& naming) {
  auto refuse = [&](std::size_t k, MessageId id) {
    if (naming) naming(k);
    env.dialogs.MessageBox({id});
  };
  if (env.context.FindText().empty()) {
    env.dialogs.MessageBox({MessageId::kNoFindText});
    return false;
  }
  bool all_there = true;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (inputs[k].pipe || inputs[k].seen || FileExists(inputs[k].path)) {
      continue;
    }
    refuse(k, MessageId::kFindInputMissing);
    all_there = false;
  }
  if (!all_there || OutFile == nullptr) return all_there;
  // Find reads the input while it writes the output, so the two must be
  // different files under every spelling.
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (!inputs[k].pipe && NamesSameFile(inputs[k].path, *OutFile)) {
      refuse(k, MessageId::kFindIntoInput);
      return false;
    }
  }
  return true;
}

bool ConfirmFindOutput(CommandEnv& env, const std::string& OutFile) {
  // Nothing is deleted on Yes: the output is replaced once it is complete,
  // so a Find that fails keeps the old file.
  return env.options.Nocnfdlg || !FileExists(OutFile) ||
         env.dialogs.MessageBox({MessageId::kOutputExists}) != Answer::kNo;
}

std::int64_t FindInFile(CommandEnv& env, const std::string& InFile,
                        const std::string& OutFile,
                        std::optional<LineEnd>* line_end) {
  FileTable& files = env.files;
  StatusWindow& status = env.status;
  FilesAbandoned abandon_on_failure(files);

  files.CloseAll();
  files.OpenInput(InFile, 1);
  files.OpenReplacement(OutFile, 2);

  MainboxDisabled disabled(env.context);
  status.SetMessage(std::string(StatusTextOf(StatusId::kFinding).message));
  status.SetValue(0);
  status.SetMax(100);
  status.SetCaption(std::string(StatusTextOf(StatusId::kFinding).caption));
  StatusShown shown(status);
  status.Show();
  status.Refresh();

  // 64-bit, so that files beyond 2 GiB neither overflow the total nor
  // show a wrong percentage.
  FindBar bar(status, files.FileSize(1));
  FindTextWatch find_text(env.context);
  std::int64_t written = 0;
  const bool shared = line_end != nullptr && line_end->has_value();
  while (!files.AtEnd(1)) {
    find_text.Read();
    const LineBlock block = files.ReadBlock(1);
    const TextFinder& finder = find_text.Current(block.bytes);
    files.SetLineEnd(2, shared ? **line_end : files.InputLineEnd(1));
    written += CopyMatchingLines(block, finder, files);
    bar.Advance(block);
  }
  // The first input decides the output's line end.
  if (line_end != nullptr && !shared) *line_end = files.InputLineEnd(1);

  files.CloseAll();
  shown.Release();
  disabled.Release();
  if (env.options.ActivateNP) {
    StartEditor(env, OutFile);
  } else {
    env.dialogs.MessageBox({MessageId::kDoneFinding});
  }
  env.context.RefreshFileList();
  env.context.Repaint();
  return written;
}

}  // namespace nimbrel
