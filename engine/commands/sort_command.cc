// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/byte_order_sort.h"
#include "engine/commands/command_support.h"
#include "engine/commands/commands.h"
#include "engine/commands/rounding.h"
#include "engine/commands/sorter.h"

namespace nimbrel {

namespace {

constexpr std::int32_t kMaxTaglines = 65535;

// A power of two worked out from the tagline count alone: 1 for up to 14
// taglines, doubling each time the halved count is still above 14.
void SetProgressRange(StatusWindow& status, std::int32_t n) {
  status.SetMax(1);
  std::int32_t halving = n;
  while (halving > 14) {
    status.SetMax(status.Max() * 2.0f);
    halving = HalfRoundedToEven(halving);
  }
}

// Counts the taglines of file 1 from where it stands, stopping right after
// the first one beyond the limit.
std::int32_t CountTaglines(FileTable& files) {
  std::int32_t count = 0;
  while (!files.AtEnd(1) && count <= kMaxTaglines) {
    if (!files.ReadLine(1).empty()) ++count;
  }
  return count;
}

// Reads the taglines of file 1 into SubTags[1..] and returns how many were
// read. The texts go one after another into `store`, which the entries view,
// so the list costs no allocation per tagline. The list was sized from the
// first reading; a tagline more means the file has grown since, and it is
// never stored past the list's end.
std::int32_t ReadTaglines(FileTable& files, TagViews& SubTags,
                          std::string& store, const std::string& InFile) {
  const auto n = static_cast<std::int32_t>(SubTags.size()) - 1;
  // Where each tagline ends in `store`; the views are made once it is full,
  // since appending may move it.
  std::vector<std::size_t> ends(SubTags.size(), 0);
  std::int32_t count = 0;
  while (!files.AtEnd(1) && count <= kMaxTaglines) {
    std::string_view line = files.ReadLine(1);
    if (line.empty()) continue;
    if (count == n) throw FileChangedError(InFile);
    ++count;
    store.append(line);
    ends[count] = store.size();
  }
  for (std::int32_t k = 1; k <= count; ++k) {
    SubTags[k] =
        std::string_view(store).substr(ends[k - 1], ends[k] - ends[k - 1]);
  }
  return count;
}

// Asks the processor to fetch the first bytes of `text` into its cache.
void Prefetch(std::string_view text) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(text.data());
  if (text.size() > 64) __builtin_prefetch(text.data() + 64);
#endif
}

// Asks before the output is overwritten, unless Nocnfdlg says not to;
// false when the user answers No. Nothing is deleted on Yes: the output is
// replaced only once the sorted taglines are complete, so a sort that is
// refused or fails later keeps the old file.
bool ConfirmOutput(CommandEnv& env, const std::string& InFile,
                   const std::string& OutFile) {
  if (env.options.Nocnfdlg) return true;
  if (NamesSameFile(InFile, OutFile)) {
    return env.dialogs.MessageBox({MessageId::kSortOverInput}) != Answer::kNo;
  }
  if (FileExists(OutFile)) {
    return env.dialogs.MessageBox({MessageId::kOutputExists}) != Answer::kNo;
  }
  return true;
}

// Sort without a limit: file 1 read once, whole, its lines sorted in
// memory and written to file 2 in the input's line end.
void SortAllTaglines(CommandEnv& env, StatusWindow& status,
                     const SortChoices& choices) {
  FileTable& files = env.files;
  std::string store;
  store.reserve(
      static_cast<std::size_t>(std::max<std::int64_t>(0, files.FileSize(1))));
  while (!files.AtEnd(1)) store.append(files.ReadBlock(1).bytes);
  const LineEnd line_end = files.InputLineEnd(1);
  files.CloseFile(1);
  status.SetMax(2);
  status.SetValue(1);
  const std::vector<SortedLine> lines = SortLinesByBytes(store);
  status.SetValue(2);

  files.SetLineEnd(2, line_end);
  constexpr std::size_t kAhead = 8;
  std::string_view written;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k + kAhead < lines.size()) Prefetch(lines[k + kAhead].text());
    const std::string_view tagline = lines[k].text();
    if (choices.drop_duplicates && k > 0 && tagline == written) continue;
    files.WriteLine(2, tagline);
    written = tagline;
  }
}

// Another program that opened the file for writing while it was sorted in
// place waits for the commit, which stops before it changes anything: once
// that program is done the file is read and sorted again, its change in.
void SortAgainAfterWriters(CommandEnv& env, const std::string& InFile,
                           const std::string& OutFile,
                           const SortChoices& choices) {
  constexpr int kAttempts = 16;
  for (int attempt = 1;; ++attempt) {
    try {
      SortFile(env, InFile, OutFile, choices);
      return;
    } catch (const WriterWaitingError&) {
      if (attempt == kAttempts) throw;
      env.files.AbandonAll();
    }
  }
}

}  // namespace

void mnuSort_Click(CommandEnv& env) { mnuSort_Click(env, SortChoices{}); }

void mnuSort_Click(CommandEnv& env, const SortChoices& choices) {
  CommandContext& context = env.context;
  const std::string folder = context.DirListPath();
  const std::string destination = context.DestinationText();
  const std::string InFile = FullPath(folder, context.FileName());
  const std::string OutFile = FullPath(folder, destination);

  if (context.FileListCount() == 0) {
    env.dialogs.MessageBox({MessageId::kNoFileSelected});
    return;
  }
  if (destination.empty()) {
    env.dialogs.MessageBox({MessageId::kNoDestination});
    return;
  }
  if (!FileExists(InFile)) {
    env.dialogs.MessageBox({MessageId::kInputMissing});
    return;
  }
  bool confirmed = false;
  const bool sorted = RunGuarded(env.dialogs, env.files, InFile, [&] {
    confirmed = ConfirmOutput(env, InFile, OutFile);
    if (confirmed) SortAgainAfterWriters(env, InFile, OutFile, choices);
  });
  if (!sorted || !confirmed) return;
  if (env.options.ActivateNP) {
    StartEditor(env, OutFile);
  } else {
    env.dialogs.MessageBox({MessageId::kDoneSorting});
  }
}

void SortFile(CommandEnv& env, const std::string& InFile,
              const std::string& OutFile, const SortChoices& choices) {
  FileTable& files = env.files;
  StatusWindow& status = env.status;
  FilesAbandoned abandon_on_failure(files);

  files.CloseAll();
  // The output, the input itself or another file, is resolved now, once,
  // and replaced only when the sorted taglines are complete. A file sorted
  // in place must still be the file first read when that moment comes:
  // another program's change since is never overwritten.
  const bool same_file = NamesSameFile(InFile, OutFile);
  constexpr int out = 2;
  // Nimbrel's other writers of the file wait from the first reading to the
  // commit.
  std::optional<WriterLock> lock;
  if (same_file) lock.emplace(InFile);
  files.OpenInput(InFile, 1);
  const FileStamp first_reading = files.Stamp(1);
  files.OpenReplacement(OutFile, out, same_file ? &first_reading : nullptr);

  MainboxDisabled disabled(env.context);
  status.SetMessage(std::string(StatusTextOf(StatusId::kSorting).message));
  status.SetValue(0);
  status.SetCaption(std::string(StatusTextOf(StatusId::kSorting).caption));
  StatusShown shown(status);
  status.Show();
  status.Refresh();

  if (!choices.tagline_limit) {
    SortAllTaglines(env, status, choices);
    files.CloseAll();
    shown.Release();
    disabled.Release();
    env.context.RefreshFileList();
    return;
  }

  const std::int32_t n = CountTaglines(files);
  if (n > kMaxTaglines) {
    env.dialogs.MessageBox({MessageId::kTooManyTaglines});
    // Nothing is written: an existing output stays as it was.
    files.AbandonAll();
    shown.Release();
    disabled.Release();
    return;
  }

  TagViews SubTags(static_cast<std::size_t>(n) + 1);
  SetProgressRange(status, n);

  files.CloseFile(1);
  files.OpenInput(InFile, 1);
  // The taglines take at most the file's bytes (a file that grew since
  // only makes the store grow as well).
  std::string store;
  store.reserve(static_cast<std::size_t>(files.FileSize(1)));
  const std::int32_t m = ReadTaglines(files, SubTags, store, InFile);
  // The output ends its lines as the input's first line ends.
  const LineEnd line_end = files.InputLineEnd(1);

  QuickSort(SubTags, 0, m, status);

  files.CloseFile(1);
  files.SetLineEnd(out, line_end);
  // Sorted, equal taglines stand together: a duplicate equals the one
  // written last. In sorted order the texts lie all over the store: each
  // is fetched a few lines ahead of its turn, so that the fetches overlap.
  constexpr std::int32_t kAhead = 8;
  std::string_view written;
  for (std::int32_t index = 0; index <= m; ++index) {
    if (index + kAhead <= m) Prefetch(SubTags[index + kAhead]);
    const std::string_view tagline = SubTags[index];
    if (tagline.empty()) continue;
    if (choices.drop_duplicates && tagline == written) continue;
    files.WriteLine(out, tagline);
    written = tagline;
  }

  files.CloseAll();
  shown.Release();
  disabled.Release();
  env.context.RefreshFileList();
}

}  // namespace nimbrel
