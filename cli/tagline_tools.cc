// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/tagline_tools.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/tagline_draw.h"
#include "engine/collection/daily_draw.h"
#include "engine/collection/duplicates.h"
#include "engine/collection/fortune.h"
#include "engine/collection/rotation_store.h"
#include "engine/collection/sampling.h"
#include "engine/commands/command_env.h"
#include "engine/commands/commands.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/system/file_handle.h"
#include "engine/system/file_io.h"
#include "engine/text/line_ends.h"
#include "engine/text/tagline_text.h"
#include "engine/text/text.h"

namespace nimbrel::cli {

namespace {

// The entropy-seeded generator as the engine's random source.
class EntropySource : public RandomSource {
 public:
  void SeedRandom(float) override {}
  double NextRandom() override { return random_.Next(); }
  float SecondsSinceMidnight() override { return 0; }

 private:
  EntropyRandom random_;
};

// One input as the user named it and as it is read.
struct Source {
  std::string shown;
  std::string path;
};

bool IsFifo(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// The FIFO at `path` opened for reading, to be held for as long as it is
// read; none for a path that is no FIFO. Throws FileError when it cannot
// be opened.
FileHandle OpenFifo(const std::string& path) {
  if (!IsFifo(path)) return FileHandle();
  FileHandle fifo(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fifo.is_open()) ThrowFileError(errno, path);
  return fifo;
}

// Checks that every FILE is there (standard input always is; with
// --fortune a folder is too) and lists what is read: a folder of fortune
// databases stands for the databases in it. False, with every missing one
// reported, when one is not; the others are listed all the same.
bool ListSources(const Invocation& invocation, ConsoleDialogs& dialogs,
                 std::vector<Source>& sources) {
  bool all_there = true;
  std::set<std::pair<dev_t, ino_t>> databases;
  // As fortune takes its files: a strfile index is read only through its
  // database, and a database met again (NAME.u8, a link to NAME) counts
  // once.
  auto add = [&](const std::string& shown, const std::string& path) {
    struct stat info;
    if (invocation.fortune && path != kStandardInput) {
      if (IsFortuneIndex(path)) return;
      if (::stat(path.c_str(), &info) == 0 &&
          !databases.insert({info.st_dev, info.st_ino}).second) {
        return;
      }
    }
    sources.push_back({shown, path});
  };
  for (const std::string& file : invocation.files) {
    if (file == kStandardInput || FileExists(file) || IsFifo(file)) {
      add(file, file);
      continue;
    }
    if (invocation.fortune && IsFolder(file)) {
      try {
        for (const std::string& path : FortuneFiles(file)) add(path, path);
      } catch (const FileError& error) {
        ReportFileError(dialogs, error);
        all_there = false;
      }
      continue;
    }
    dialogs.SetInput(file, file);
    dialogs.MessageBox({MessageId::kInputMissing});
    all_there = false;
  }
  return all_there;
}

// The line end of the first input read, which every output takes.
class FirstLineEnd {
 public:
  // Notes what `files`' input 1 ends its lines with, when it is the first.
  void Note(FileTable& files) {
    if (!known_) text_ = LineEndText(files.InputLineEnd(1));
    known_ = true;
  }
  std::string_view text() const { return text_; }

 private:
  bool known_ = false;
  std::string_view text_ = LineEndText(kSystemLineEnd);
};

// Reads every source in turn with `read` (the file table and the source's
// number), which reads file 1 to its end; false when one fails, which is
// reported, and the others are read all the same.
template <typename Read>
bool ReadSources(const std::vector<Source>& sources, ConsoleDialogs& dialogs,
                 Read read) {
  FileTable files;
  files.BindStream(std::string(kStandardInput), STDIN_FILENO);
  bool all_read = true;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    dialogs.SetInput(sources[k].path, sources[k].shown);
    try {
      // A FIFO (a shell's <(...)) is read as it comes, as cat reads one.
      const FileHandle fifo = OpenFifo(sources[k].path);
      if (fifo.is_open()) files.BindStream(sources[k].path, fifo.get());
      files.OpenInput(sources[k].path, 1);
      read(files, k);
      files.CloseAll();
    } catch (const FileError& error) {
      files.AbandonAll();
      ReportFileError(dialogs, error);
      all_read = false;
    } catch (const std::bad_alloc&) {
      files.AbandonAll();
      ReportFileError(dialogs, OutOfMemoryError(sources[k].path));
      all_read = false;
    }
  }
  return all_read;
}

// The rotation of one draw: its state folder held locked, and the state.
class Rotation {
 public:
  Rotation(const Invocation& invocation, const DrawChoice& choice,
           ConsoleDialogs& dialogs)
      : dialogs_(dialogs) {
    const std::string folder = RotationFolder();
    if (folder.empty()) {
      dialogs_.Warn("--no-repeat",
                    "no home folder to keep the rotation in; "
                    "drawing without it");
      return;
    }
    std::vector<std::string> paths;
    for (const std::string& file : invocation.files) {
      char real[PATH_MAX];
      paths.push_back(::realpath(file.c_str(), real) ? real : file);
    }
    key_ = MakeRotationKey(std::move(paths), DescribeChoice(choice));
    try {
      store_.emplace(folder);
    } catch (const FileError& error) {
      dialogs_.Warn(error.path(),
                    error.reason() + "; drawing without a rotation");
      return;
    }
    std::string problem;
    drawn_ = store_->Load(key_, &problem);
    if (!problem.empty()) {
      dialogs_.Warn(store_->PathOf(key_), problem + "; a new cycle begins");
    }
  }

  // The state to draw against; null without a rotation.
  const std::vector<std::uint64_t>* drawn() const {
    return store_ ? &drawn_ : nullptr;
  }

  void Save(const std::vector<std::uint64_t>& state) {
    if (!store_) return;
    try {
      store_->Save(key_, state);
    } catch (const FileError& error) {
      dialogs_.Warn(error.path(),
                    error.reason() + "; the rotation is not kept");
    }
  }

 private:
  ConsoleDialogs& dialogs_;
  RotationKey key_;
  std::optional<RotationStore> store_;
  std::vector<std::uint64_t> drawn_;
};

// "No tagline holding 'cat' of at most 76 columns in the file".
std::string NothingChosen(const Invocation& invocation, std::size_t files) {
  std::string text = invocation.fortune ? "No fortune entry" : "No tagline";
  if (invocation.match) text += " holding '" + *invocation.match + "'";
  if (invocation.max_width > 0) {
    text += " of at most " + std::to_string(invocation.max_width) + " columns";
  }
  return text + (files == 1
                     ? " in the file"
                     : " in any of the " + std::to_string(files) + " files");
}

// For the tagline of the day: puts the sources in the byte order of their
// real paths, so the order the FILEs are given in does not change the
// draw, and returns the key of the day's draw.
std::string ReadInDayOrder(std::vector<Source>& sources,
                           const DrawChoice& choice) {
  std::vector<std::string> real;
  for (const Source& source : sources) {
    char path[PATH_MAX];
    real.push_back(::realpath(source.path.c_str(), path) ? path : source.path);
  }
  std::vector<std::size_t> order(sources.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     return CompareBinary(real[a], real[b]) < 0;
                   });
  std::vector<Source> ordered;
  for (std::size_t k : order) ordered.push_back(std::move(sources[k]));
  sources = std::move(ordered);
  return DayKey(std::move(real), DescribeChoice(choice));
}

// One fortune entry, with nothing to choose by: what an index can serve.
// (The entry of the day is every entry's priority against the others'.)
bool IsPlainFortuneDraw(const Invocation& invocation) {
  return invocation.fortune && invocation.count == 1 && !invocation.match &&
         invocation.max_width == 0 && !invocation.no_repeat &&
         !invocation.daily;
}

// The databases whose strfile index matches them, taken out of the sources
// that are read whole.
class IndexedDatabases {
 public:
  void Take(std::vector<Source>& sources) {
    std::vector<Source> rest;
    for (Source& source : sources) {
      FortuneIndex index;
      if (source.path != kStandardInput && index.Open(source.path)) {
        total_ += index.size();
        databases_.push_back({std::move(source), std::move(index)});
      } else {
        rest.push_back(std::move(source));
      }
    }
    sources = std::move(rest);
  }

  std::size_t entries() const { return total_; }

  // Draws one of their entries into `drawn`, in place of what is there;
  // an entry of empty lines is none, and another is drawn. False when a
  // database cannot be read, which is reported.
  bool Draw(RandomSource& random, ConsoleDialogs& dialogs,
            std::vector<std::string>& drawn) {
    for (int attempt = 0; attempt < 64; ++attempt) {
      std::size_t k = DrawBelow(random, total_);
      std::size_t d = 0;
      while (k >= databases_[d].index.size()) k -= databases_[d++].index.size();
      const Database& database = databases_[d];
      std::string entry;
      try {
        entry = database.index.Entry(k);
      } catch (const FileError& error) {
        dialogs.SetInput(database.source.path, database.source.shown);
        ReportFileError(dialogs, error);
        return false;
      } catch (const std::bad_alloc&) {
        dialogs.SetInput(database.source.path, database.source.shown);
        ReportFileError(dialogs, OutOfMemoryError(database.source.path));
        return false;
      }
      if (entry.find_first_not_of('\n') == std::string::npos) continue;
      // Moved in, not copied (assign would copy it): held once.
      drawn.clear();
      drawn.push_back(std::move(entry));
      return true;
    }
    return true;
  }

 private:
  struct Database {
    Source source;
    FortuneIndex index;
  };
  std::vector<Database> databases_;
  std::size_t total_ = 0;
};

// Writes the taglines drawn to standard output, each ended by `line_end`;
// false when a write fails. Short ones are gathered into few writes, and a
// long one is written from where it is, never copied.
bool WriteTaglines(const std::vector<std::string>& drawn, bool fortune,
                   std::string_view line_end) {
  constexpr std::size_t kGathered = 1 << 16;
  std::string out;
  auto put = [&](std::string_view bytes) {
    if (out.size() + bytes.size() > kGathered) {
      if (!WriteShown(STDOUT_FILENO, out)) return false;
      out.clear();
    }
    if (bytes.size() > kGathered) return WriteShown(STDOUT_FILENO, bytes);
    out += bytes;
    return true;
  };
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    // Fortune entries are printed as a database holds them.
    if (fortune && k > 0 && (!put("%") || !put(line_end))) return false;
    // An entry's lines are held joined by LF; printed, they end as the
    // output's lines do.
    std::string_view entry = drawn[k];
    if (fortune && line_end != "\n") {
      for (std::size_t cut; (cut = entry.find('\n')) != entry.npos;) {
        if (!put(entry.substr(0, cut)) || !put(line_end)) return false;
        entry.remove_prefix(cut + 1);
      }
    }
    if (!put(entry) || !put(line_end)) return false;
  }
  return WriteShown(STDOUT_FILENO, out);
}

// Fails the run over a write to standard output that failed with `error`.
int OutputFailed(ConsoleDialogs& dialogs, int error) {
  dialogs.Fail("standard output", ::strerror(error));
  return kExitTrouble;
}

}  // namespace

bool IsChosenDraw(const Invocation& invocation) {
  return invocation.count != 1 || invocation.match ||
         invocation.max_width > 0 || invocation.no_repeat ||
         invocation.fortune || invocation.daily;
}

int RunChosenRandom(const Invocation& invocation, ConsoleDialogs& dialogs) {
  std::vector<Source> sources;
  const bool listed = ListSources(invocation, dialogs, sources);

  DrawChoice choice;
  choice.count = invocation.count;
  choice.match = invocation.match.value_or("");
  choice.max_width = invocation.max_width;
  choice.fortune = invocation.fortune;
  choice.daily = invocation.daily;
  std::optional<Rotation> rotation;
  if (invocation.no_repeat) rotation.emplace(invocation, choice, dialogs);

  EntropySource entropy;
  std::optional<DailyRandom> daily;
  if (invocation.daily) {
    daily.emplace(LocalDay(::time(nullptr)), ReadInDayOrder(sources, choice));
  }
  RandomSource& random = daily ? static_cast<RandomSource&>(*daily) : entropy;
  // A plain draw of one entry reaches it through the databases' indexes,
  // where they match; the others are read whole.
  IndexedDatabases indexed;
  if (IsPlainFortuneDraw(invocation)) indexed.Take(sources);
  TaglineSampler sampler(choice, random,
                         rotation ? rotation->drawn() : nullptr);
  FirstLineEnd line_end;
  const auto read_source = [&](FileTable& files, std::size_t k) {
    // A long line is handed over by the file table only if it is kept.
    std::string_view line;
    const std::function<std::string()> take = [&] {
      return files.TakeLine(1, line);
    };
    if (!invocation.fortune) {
      while (!files.AtEnd(1)) {
        const LineBlock block = files.ReadBlock(1);
        if (block.one_long_line) {
          line = block.line();
          sampler.OfferLongLine(line, take);
          continue;
        }
        const std::string_view lines = block.bytes;
        // Runs of lines the draw keeps none of are only counted.
        const std::int64_t taglines =
            sampler.Passable() > 0 ? NonEmptyLinesIn(lines) : -1;
        if (taglines >= 0 && taglines <= sampler.Passable()) {
          sampler.Pass(taglines);
        } else {
          sampler.OfferLines(lines);
        }
      }
      line_end.Note(files);
      return;
    }
    // As fortune reads a database strfile -x marked: ROT13 undone.
    sampler.BeginDatabase(sources[k].path != kStandardInput &&
                          IsRotatedDatabase(sources[k].path));
    while (!files.AtEnd(1)) {
      const LineBlock block = files.ReadBlock(1);
      if (block.one_long_line) {
        line = block.line();
        sampler.DatabaseLongLine(line, take);
      } else {
        sampler.DatabaseLines(block.bytes);
      }
    }
    sampler.EndDatabase();
    line_end.Note(files);
  };
  bool read = ReadSources(sources, dialogs, read_source);
  std::vector<std::string> drawn = sampler.Finish();
  if (indexed.entries() > 0) {
    // Every entry has the same chance: one of the indexed ones in
    // proportion to their number.
    const std::size_t all =
        indexed.entries() + static_cast<std::size_t>(sampler.eligible());
    if (DrawBelow(random, all) < indexed.entries()) {
      read &= indexed.Draw(random, dialogs, drawn);
    }
  }
  const bool any_failed = !listed || !read;
  if (drawn.empty()) {
    if (any_failed) return kExitTrouble;
    dialogs.Fail(invocation.files.size() == 1 ? invocation.files.front() : "",
                 NothingChosen(invocation, invocation.files.size()));
    return kExitFailure;
  }
  if (!WriteTaglines(drawn, invocation.fortune, line_end.text())) {
    return OutputFailed(dialogs, errno);
  }
  // Only taglines that were shown count as drawn.
  if (rotation) rotation->Save(sampler.CycleState());
  return any_failed ? kExitTrouble : kExitSuccess;
}

int RunDups(const Invocation& invocation, ConsoleDialogs& dialogs) {
  std::vector<Source> sources;
  const bool listed = ListSources(invocation, dialogs, sources);
  DuplicateFinder finder(invocation.fold);
  FirstLineEnd line_end;
  const bool read =
      ReadSources(sources, dialogs, [&](FileTable& files, std::size_t file) {
        for (std::int64_t line = 1; !files.AtEnd(1); ++line) {
          finder.Add(files.ReadLine(1),
                     {static_cast<std::uint32_t>(file), line});
        }
        line_end.Note(files);
      });
  const bool any_failed = !listed || !read;

  // COUNT TAB tagline, then TAB FILE:LINE for every place it stands.
  std::string out;
  bool written = true;
  int write_error = 0;
  bool any = false;
  auto flush = [&] {
    if (written && out.size() >= (1 << 16)) {
      written = WriteShown(STDOUT_FILENO, out);
      if (!written) write_error = errno;
      out.clear();
    }
  };
  try {
    finder.VisitGroups(
        [&](std::string_view text, std::uint64_t count) {
          any = true;
          out += std::to_string(count);
          out += '\t';
          out += text;
          out += line_end.text();
          flush();
        },
        [&](const TaglinePlace& place) {
          out += '\t';
          out += sources[place.file].shown;
          out += ':';
          out += std::to_string(place.line);
          out += line_end.text();
          flush();
        });
  } catch (const FileError& error) {
    // The repeats put aside could not be read back.
    dialogs.Fail(error.path(), error.reason());
    return kExitFailure;
  }
  if (!written) return OutputFailed(dialogs, write_error);
  if (!out.empty() && !WriteShown(STDOUT_FILENO, out)) {
    return OutputFailed(dialogs, errno);
  }
  // As grep: 1 when there are none.
  if (any_failed) return kExitTrouble;
  return any ? kExitSuccess : kExitFailure;
}

namespace {

// How often add reads the file again after another program changed it
// between the reading and the commit.
constexpr int kAddAttempts = 16;

// Why a TEXT cannot be a tagline; empty when it can. (The message does not
// quote a text with a line break, which would break the message's line.)
std::string Unfit(const std::string& text) {
  if (text.empty()) return "an empty TEXT is no tagline";
  if (text.find_first_not_of(" \t") == std::string::npos) {
    return "a TEXT of blanks only is no tagline";
  }
  if (HoldsLineEnd(text)) {
    return "a TEXT holds a line break, and a tagline is one line";
  }
  return {};
}

// The TEXTs that are new to the file, by their indices in order: not there
// already and not one given before (compared by their keys). Every other
// one gets a note in `notes`, told once the add is done (a retry reads the
// file again). `stamp` gets what the file was when it was read.
std::vector<std::size_t> NewTaglines(const Invocation& invocation,
                                     FileTable& files, bool exists,
                                     std::vector<std::string>& notes,
                                     FileStamp& stamp) {
  const std::string& file = invocation.files.front();
  const std::vector<std::string>& texts = invocation.texts;
  const TaglineKeys keys(texts);
  std::vector<bool> there(texts.size(), false);
  if (exists) {
    files.OpenInput(file, 1);
    stamp = files.Stamp(1);
    std::string key;
    while (!files.AtEnd(1)) {
      const std::string_view line = files.ReadLine(1);
      if (line.empty()) continue;
      TaglineKey(line, key);
      const std::size_t k = keys.Find(key);
      if (k != TaglineKeys::npos) there[k] = true;
    }
    files.CloseAll();
  }
  std::vector<std::size_t> added;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::size_t first = keys.FirstLike(k);
    // A text there already is what the user wanted: a note, no failure.
    if (there[first]) {
      notes.push_back("already holds '" + texts[k] + "'");
    } else if (first != k) {
      notes.push_back("'" + texts[k] + "' is given twice, and added once");
    } else {
      added.push_back(k);
    }
  }
  return added;
}

// Replaces the file with its own bytes and the new taglines after them,
// each ended as the file's first line is (CR LF, a lone CR or LF; the
// system's own when it has none, as in a new file), after a line end for a
// last line that lacks one. The replacement is made as an in-place sort makes
// it: only if the file is still the one `stamp` describes.
void AppendTaglines(const std::string& file, bool exists,
                    const FileStamp& stamp,
                    const std::vector<std::string>& texts,
                    const std::vector<std::size_t>& added, FileTable& files) {
  std::string line_end;
  bool ended = true;  // the last byte copied ends a line
  // A file that was not there must still not be there at the commit (the
  // absent stamp); one another add made meanwhile is read again.
  files.OpenReplacement(file, 2, &stamp);
  if (exists) {
    files.OpenInput(file, 1);
    while (!files.AtEnd(1)) {
      const std::string_view bytes = files.ReadBlock(1).bytes;
      if (bytes.empty()) continue;
      if (line_end.empty()) line_end = FirstLineEndText(bytes);
      files.WriteText(2, bytes);
      ended = IsLineEndByte(bytes.back());
    }
  }
  if (line_end.empty()) line_end = LineEndText(kSystemLineEnd);
  if (!ended) files.WriteText(2, line_end);
  for (std::size_t k : added) {
    files.WriteText(2, texts[k]);
    files.WriteText(2, line_end);
  }
  files.CloseAll();
}

}  // namespace

std::optional<Notice> WhyNotText(std::string_view tagline) {
  const TextFault fault = FindTextFault(tagline);
  if (!fault) return std::nullopt;
  return Notice{.id = fault.kind == TextFault::Kind::kControl
                          ? MessageId::kTaglineControl
                          : MessageId::kTaglineNotUtf8,
                .reason = DescribeTextFault(fault)};
}

int RunAdd(const Invocation& invocation, ConsoleDialogs& dialogs) {
  const std::string& file = invocation.files.front();
  for (const std::string& text : invocation.texts) {
    const std::string why = Unfit(text);
    if (!why.empty()) {
      dialogs.Fail("", why + "; nothing added");
      return kExitFailure;
    }
    if (const std::optional<Notice> why = WhyNotText(text)) {
      dialogs.MessageBox(*why);
      return kExitFailure;
    }
  }
  if (file == kStandardInput) {
    dialogs.Fail("", "add writes into a file, not standard input");
    return kExitFailure;
  }
  dialogs.SetInput(file, file);
  dialogs.SetOutput(file, file);
  // Another add (or another writer) that commits first makes this one
  // read the file again and add to what that one left: several at once all
  // land, in some order, each once.
  std::vector<std::string> notes;  // of the last reading only
  for (int attempt = 1;; ++attempt) {
    // A dot-file is a file like any other here, as FileExists counts it.
    const bool exists = FileExists(file);
    if (!exists) {
      const std::string reason = NotAFileReason(file);
      if (!reason.empty()) {
        dialogs.Fail(file, reason);
        return kExitFailure;
      }
    }
    bool changed = false;
    FileTable files;
    notes.clear();
    RunGuarded(dialogs, files, file, [&] {
      // Nimbrel's other writers wait from this reading to the commit.
      WriterLock lock(file);
      FileStamp stamp;
      const std::vector<std::size_t> added =
          NewTaglines(invocation, files, exists, notes, stamp);
      if (added.empty()) return;
      try {
        AppendTaglines(file, exists, stamp, invocation.texts, added, files);
      } catch (const FileChangedError&) {
        if (attempt == kAddAttempts) throw;
        files.AbandonAll();
        changed = true;
      }
    });
    if (!changed) break;
  }
  for (const std::string& note : notes) dialogs.Warn(file, note);
  return dialogs.failed() ? kExitFailure : kExitSuccess;
}

}  // namespace nimbrel::cli
