// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/draw_command.h"

#include <errno.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/collection/daily_draw.h"
#include "engine/collection/draw_plan.h"
#include "engine/collection/fortune.h"
#include "engine/collection/rotation_store.h"
#include "engine/collection/sampling.h"
#include "engine/collection/tagline_draw.h"
#include "engine/collection/tagline_hash.h"
#include "engine/collection/tagline_sources.h"
#include "engine/commands/command_env.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/messages/message_table.h"
#include "engine/system/file_kind.h"
#include "engine/text/line_ends.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

namespace {

// The rotation of one draw: its state folder held locked, and the state.
class Rotation {
 public:
  Rotation(const std::vector<std::string>& files, const DrawChoice& choice,
           Dialogs& dialogs)
      : dialogs_(dialogs) {
    const std::string folder = RotationFolder();
    if (folder.empty()) {
      dialogs_.MessageBox({MessageId::kNoRotationFolder});
      return;
    }
    std::vector<std::string> paths;
    for (const std::string& file : files) {
      paths.push_back(RealPathOr(file));
    }
    key_ = MakeRotationKey(std::move(paths), DescribeChoice(choice));
    try {
      store_.emplace(folder);
    } catch (const FileError& error) {
      dialogs_.MessageBox({.id = MessageId::kNoRotation,
                           .file = error.path(),
                           .text = error.reason()});
      return;
    }
    std::string problem;
    drawn_ = store_->Load(key_, &problem);
    if (!problem.empty()) {
      dialogs_.MessageBox({.id = MessageId::kRotationDamaged,
                           .file = store_->PathOf(key_),
                           .text = problem});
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
      dialogs_.MessageBox({.id = MessageId::kRotationNotKept,
                           .file = error.path(),
                           .text = error.reason()});
    }
  }

 private:
  Dialogs& dialogs_;
  RotationKey key_;
  std::optional<RotationStore> store_;
  std::vector<std::uint64_t> drawn_;
};

// "No tagline holding 'cat' of at most 76 columns", and where.
std::string NothingChosen(const DrawRequest& request) {
  std::string text = PhraseText(request.fortune ? PhraseId::kNoFortuneDrawn
                                                : PhraseId::kNoTaglineDrawn);
  if (request.match) text += PhraseText(PhraseId::kHolding, {*request.match});
  if (request.max_width > 0) {
    text += PhraseText(PhraseId::kOfAtMostColumns,
                       {std::to_string(request.max_width)});
  }
  if (request.max_length > 0) {
    text += PhraseText(PhraseId::kOfAtMostLength,
                       {std::to_string(request.max_length)});
  }
  if (request.min_length > 0) {
    text += PhraseText(PhraseId::kOfAtLeastLength,
                       {std::to_string(request.min_length)});
  }
  return text;
}

// Says that nothing could be drawn: in the file, or in any of the files.
void NothingDrawn(const DrawRequest& request, Dialogs& dialogs) {
  std::string text = NothingChosen(request);
  if (request.files.size() == 1) {
    dialogs.MessageBox({.id = MessageId::kNothingDrawnInFile,
                        .file = request.files.front(),
                        .text = std::move(text)});
    return;
  }
  text += PhraseText(PhraseId::kInAnyOfFiles,
                     {std::to_string(request.files.size())});
  dialogs.MessageBox(
      {.id = MessageId::kNothingDrawnInFiles, .text = std::move(text)});
}

// For the tagline of the day: puts the sources in the byte order of their
// real paths, so the order the FILEs are given in does not change the
// draw, and returns the key of the day's draw.
std::string ReadInDayOrder(std::vector<Source>& sources,
                           const DrawChoice& choice) {
  std::vector<std::string> real;
  for (const Source& source : sources) {
    real.push_back(RealPathOr(source.path));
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
bool IsPlainFortuneDraw(const DrawRequest& request) {
  return request.fortune && request.count == 1 && !request.match &&
         request.max_width == 0 && request.max_length == 0 &&
         request.min_length == 0 && !request.no_repeat && !request.daily;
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
  bool Draw(RandomSource& random, CollectionEnv& env,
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
        env.front.NameInput(database.source.path, database.source.shown);
        ReportFileError(env.dialogs, error);
        return false;
      } catch (const std::bad_alloc&) {
        env.front.NameInput(database.source.path, database.source.shown);
        ReportFileError(env.dialogs, OutOfMemoryError(database.source.path));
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

// How the taglines drawn are written besides their text.
struct Framing {
  bool fortune = false;    // "%" lines between them
  bool signature = false;  // "-- " before them, for a mail signature
  // With -c, where each came from, named before it as fortune -c names it.
  const std::vector<std::string>* sources = nullptr;
};

// Writes the taglines drawn out, each ended by `line_end`;
// false when a write fails. Short ones are gathered into few writes, and a
// long one is written from where it is, never copied.
bool WriteTaglines(const std::vector<std::string>& drawn,
                   const Framing& framing, std::string_view line_end,
                   CollectionFront& front) {
  const bool fortune = framing.fortune;
  constexpr std::size_t kGathered = 1 << 16;
  std::string out;
  auto put = [&](std::string_view bytes) {
    if (out.size() + bytes.size() > kGathered) {
      if (!front.WriteOut(out)) return false;
      out.clear();
    }
    if (bytes.size() > kGathered) return front.WriteOut(bytes);
    out += bytes;
    return true;
  };
  if (framing.signature && (!put("-- ") || !put(line_end))) return false;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    // Fortune entries are printed as a database holds them.
    if (fortune && k > 0 && (!put("%") || !put(line_end))) return false;
    if (framing.sources != nullptr &&
        (!put("(") || !put((*framing.sources)[k]) || !put(")") ||
         !put(line_end) || !put("%") || !put(line_end))) {
      return false;
    }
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
  return front.WriteOut(out);
}

// True when random is asked for more than one plain draw: a count, a
// text, a width, a rotation or fortune databases.
bool IsChosenDraw(const DrawRequest& request) {
  return request.count != 1 || request.match || request.max_width > 0 ||
         request.no_repeat || request.fortune || request.daily ||
         request.max_length > 0 || request.min_length > 0;
}

// A draw that takes from each source by its chance, or names the source.
bool IsSharedDraw(const DrawRequest& request) {
  return !request.percents.empty() || request.equal || request.list_chances ||
         request.name_source;
}

DrawChoice ChoiceOf(const DrawRequest& request) {
  DrawChoice choice;
  choice.count = request.count;
  choice.match = request.match.value_or("");
  choice.max_width = request.max_width;
  choice.fortune = request.fortune;
  choice.daily = request.daily;
  choice.max_length = request.max_length;
  choice.min_length = request.min_length;
  return choice;
}

// Offers every tagline of the source open as file 1 to `sampler`, and
// notes its line end.
void SampleSource(const Source& source, bool fortune, FileTable& files,
                  TaglineSampler& sampler, FirstLineEnd& line_end) {
  // A long line is handed over by the file table only if it is kept.
  std::string_view line;
  const std::function<std::string()> take = [&] {
    return files.TakeLine(1, line);
  };
  if (!fortune) {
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
  sampler.BeginDatabase(source.path != kStandardInput &&
                        IsRotatedDatabase(source.path));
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
}

// A draw with any of the choices.
Outcome ChosenDraw(const DrawRequest& request, CollectionEnv& env,
                   RandomSource& entropy) {
  std::vector<Source> sources;
  const bool listed = ListSources(request.files, request.fortune, env, sources,
                                  request.offensive);

  const DrawChoice choice = ChoiceOf(request);
  std::optional<Rotation> rotation;
  if (request.no_repeat) rotation.emplace(request.files, choice, env.dialogs);

  std::optional<DailyRandom> daily;
  if (request.daily) {
    daily.emplace(LocalDay(::time(nullptr)), ReadInDayOrder(sources, choice));
  }
  RandomSource& random = daily ? static_cast<RandomSource&>(*daily) : entropy;
  // A plain draw of one entry reaches it through the databases' indexes,
  // where they match; the others are read whole.
  IndexedDatabases indexed;
  if (IsPlainFortuneDraw(request)) indexed.Take(sources);
  TaglineSampler sampler(choice, random,
                         rotation ? rotation->drawn() : nullptr);
  FirstLineEnd line_end;
  const auto read_source = [&](FileTable& files, std::size_t k) {
    SampleSource(sources[k], request.fortune, files, sampler, line_end);
  };
  bool read = ReadSources(sources, env, read_source);
  std::vector<std::string> drawn = sampler.Finish();
  if (indexed.entries() > 0) {
    // Every entry has the same chance: one of the indexed ones in
    // proportion to their number.
    const std::size_t all =
        indexed.entries() + static_cast<std::size_t>(sampler.eligible());
    if (DrawBelow(random, all) < indexed.entries()) {
      read &= indexed.Draw(random, env, drawn);
    }
  }
  const bool any_failed = !listed || !read;
  if (drawn.empty()) {
    if (any_failed) return Outcome::kTrouble;
    NothingDrawn(request, env.dialogs);
    return Outcome::kNone;
  }
  const Framing framing{.fortune = request.fortune,
                        .signature = request.signature};
  if (!WriteTaglines(drawn, framing, line_end.text(), env.front)) {
    OutputFailed(env.dialogs, errno);
    return Outcome::kTrouble;
  }
  // Only taglines that were shown count as drawn.
  if (rotation) rotation->Save(sampler.CycleState());
  return any_failed ? Outcome::kTrouble : Outcome::kDone;
}

// One tagline drawn from all the files' taglines in one pass, each file
// read as it comes.
Outcome PlainDraw(const DrawRequest& request, CollectionEnv& env,
                  RandomSource& entropy) {
  Dialogs& dialogs = env.dialogs;
  FileTable files;
  // "-" is standard input; a FIFO (a shell's <(...)) is opened as cat
  // opens one, and held until the draw is done.
  std::vector<FileHandle> fifos;
  TaglineDraw draw([&entropy] { return entropy.NextRandom(); });
  std::string_view line_end = LineEndText(kSystemLineEnd);
  bool any_failed = false;
  bool line_end_known = false;  // the first file read gives the line end
  for (const std::string& file : request.files) {
    env.front.NameInput(file, file);
    int fd = -1;
    if (!RunGuarded(dialogs, files, file, [&] {
          if (file == kStandardInput) {
            fd = STDIN_FILENO;
            return;
          }
          fifos.push_back(OpenFifo(file));
          fd = fifos.back().get();
        })) {
      any_failed = true;
      continue;
    }
    if (fd >= 0) {
      files.BindStream(file, fd);
    } else if (!FileExists(file)) {
      dialogs.MessageBox({MessageId::kInputMissing});
      any_failed = true;
      continue;
    }
    any_failed |= !RunGuarded(dialogs, files, file, [&] {
      files.OpenInput(file, 1);
      while (!files.AtEnd(1)) {
        const LineBlock block = files.ReadBlock(1);
        if (!block.one_long_line) {
          draw.AddLines(block.bytes);
          continue;
        }
        const std::string_view line = block.line();
        draw.AddLongLine(line, [&] { return files.TakeLine(1, line); });
      }
      if (!std::exchange(line_end_known, true)) {
        line_end = LineEndText(files.InputLineEnd(1));
      }
      files.CloseAll();
    });
  }
  if (draw.count() == 0) {
    if (any_failed) return Outcome::kTrouble;
    NothingDrawn(request, dialogs);
    return Outcome::kNone;
  }
  // The tagline's bytes exactly as the file holds them, and its line end
  // written apart: a line of any length is never copied.
  if ((request.signature &&
       (!env.front.WriteOut("-- ") || !env.front.WriteOut(line_end))) ||
      !env.front.WriteOut(draw.TakeTagline()) ||
      !env.front.WriteOut(line_end)) {
    OutputFailed(dialogs, errno);
    return Outcome::kTrouble;
  }
  return any_failed ? Outcome::kTrouble : Outcome::kDone;
}

// The sources of a shared draw, each with the FILE it belongs to.
struct SharedSources {
  std::vector<SharedFile> files;
  std::vector<Source> sources;
  std::vector<std::pair<std::size_t, std::size_t>> owner;  // FILE, member
  bool listed = true;
};

SharedSources ListShared(const DrawRequest& request, CollectionEnv& env) {
  SharedSources shared;
  for (std::size_t f = 0; f < request.files.size(); ++f) {
    const std::string& file = request.files[f];
    SharedFile entry;
    entry.shown = file;
    if (f < request.percents.size()) entry.percent = request.percents[f];
    entry.folder = request.fortune && file != kStandardInput &&
                   !FileExists(file) && IsFolder(file);
    std::vector<Source> own;
    shared.listed &=
        ListSources({file}, request.fortune, env, own, request.offensive);
    const std::string prefix = file.ends_with('/') ? file : file + "/";
    for (Source& source : own) {
      const bool inside = entry.folder && source.shown.starts_with(prefix);
      entry.members.push_back(inside ? source.shown.substr(prefix.size())
                                     : source.shown);
      entry.taglines.push_back(0);
      shared.owner.push_back({f, entry.members.size() - 1});
      shared.sources.push_back(std::move(source));
    }
    shared.files.push_back(std::move(entry));
  }
  return shared;
}

// The hash a rotation keeps for a tagline drawn (TaglineSampler's): a
// line's own, an entry's chained line by line.
std::uint64_t RotationHashOf(std::string_view text, bool fortune) {
  if (!fortune) return HashBytes(text);
  std::uint64_t hash = 0;
  bool first = true;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find('\n', from);
    const std::string_view line = text.substr(from, end - from);
    hash = first ? HashBytes(line) : HashBytes(line, hash);
    first = false;
    if (end == std::string_view::npos) return hash;
    from = end + 1;
  }
}

// Which of each source's drawn taglines are shown: `count` drawn one by
// one, each from a source by its chance among those with taglines left;
// a text another source gave already is passed over, as a text that
// stands twice is one.
std::vector<std::vector<bool>> Allocate(
    const std::vector<double>& chances,
    const std::vector<std::vector<std::string>>& drawn,
    const std::vector<std::size_t>& held, std::size_t count,
    RandomSource& random) {
  std::vector<std::vector<bool>> shown;
  for (const std::vector<std::string>& texts : drawn) {
    shown.emplace_back(texts.size(), false);
  }
  std::vector<std::size_t> taken(chances.size(), 0);
  std::unordered_set<std::string_view> seen;
  for (std::size_t n = 0; n < count;) {
    std::vector<double> weights(chances.size(), 0.0);
    double total = 0;
    for (std::size_t k = 0; k < chances.size(); ++k) {
      if (taken[k] < held[k]) total += weights[k] = chances[k];
    }
    if (total <= 0) break;
    const std::size_t k = DrawWeighted(random, weights);
    const std::size_t at = taken[k]++;
    if (!seen.insert(drawn[k][at]).second) continue;
    shown[k][at] = true;
    ++n;
  }
  return shown;
}

// A draw that samples each source on its own in one pass and then takes
// from the sources by their chances, as fortune shares them.
Outcome SharedDraw(const DrawRequest& request, CollectionEnv& env,
                   RandomSource& entropy) {
  SharedSources shared = ListShared(request, env);
  const std::vector<Source>& sources = shared.sources;
  const DrawChoice choice = ChoiceOf(request);
  std::optional<Rotation> rotation;
  if (request.no_repeat) rotation.emplace(request.files, choice, env.dialogs);
  // The tagline of the day: each source's numbers, and the shares', the
  // day's own.
  const std::int64_t day = request.daily ? LocalDay(::time(nullptr)) : 0;
  std::vector<std::unique_ptr<DailyRandom>> days;
  std::vector<std::unique_ptr<TaglineSampler>> samplers;
  std::vector<std::string> real;
  for (const Source& source : sources) {
    real.push_back(RealPathOr(source.path));
    RandomSource* random = &entropy;
    if (request.daily) {
      days.push_back(std::make_unique<DailyRandom>(
          day, DayKey({real.back()}, DescribeChoice(choice))));
      random = days.back().get();
    }
    samplers.push_back(std::make_unique<TaglineSampler>(
        choice, *random, rotation ? rotation->drawn() : nullptr));
  }
  FirstLineEnd line_end;
  bool read = ReadSources(sources, env, [&](FileTable& files, std::size_t k) {
    SampleSource(sources[k], request.fortune, files, *samplers[k], line_end);
  });
  std::vector<std::vector<std::string>> drawn;
  std::vector<std::size_t> held;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    drawn.push_back(samplers[k]->Finish());
    held.push_back(drawn.back().size());
    const auto [f, m] = shared.owner[k];
    shared.files[f].taglines[m] = samplers[k]->eligible();
  }
  // The rotation is one for all the FILEs: a source whose taglines were
  // all drawn in it gives none until every source's were, and the cycle's
  // hashes of it are kept meanwhile.
  bool cycle_over = true;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (samplers[k]->eligible() > 0) cycle_over &= samplers[k]->began_cycle();
  }
  const bool keep_cycle =
      rotation && rotation->drawn() != nullptr && !cycle_over;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (keep_cycle && samplers[k]->began_cycle()) held[k] = 0;
  }
  const std::vector<std::vector<double>> chances =
      ShareChances(shared.files, request.equal);
  const bool any_failed = !shared.listed || !read;
  if (request.list_chances) {
    std::vector<SharedFile> listed = shared.files;
    for (SharedFile& file : listed) {
      file.shown = env.front.ShownName(file.shown);
      for (std::string& member : file.members) {
        member = env.front.ShownName(member);
      }
    }
    if (!env.front.WriteOut(ChancesListing(listed, chances, line_end.text()))) {
      OutputFailed(env.dialogs, errno);
      return Outcome::kTrouble;
    }
    return any_failed ? Outcome::kTrouble : Outcome::kDone;
  }
  std::vector<double> flat;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const auto [f, m] = shared.owner[k];
    flat.push_back(chances[f][m]);
  }
  std::optional<DailyRandom> share_day;
  if (request.daily) {
    std::string shares = DescribeChoice(choice) + "\nshares";
    for (const std::optional<double>& percent : request.percents) {
      shares += ' ';
      if (percent) {
        shares += std::to_string(*percent);
      } else {
        shares += '-';
      }
    }
    if (request.equal) shares += "\nequal";
    share_day.emplace(day, DayKey(real, shares));
  }
  RandomSource& random = share_day ? *share_day : entropy;
  const std::vector<std::vector<bool>> shown =
      Allocate(flat, drawn, held, request.count, random);
  std::vector<std::string> picked;
  std::vector<std::string> names;
  std::vector<std::uint64_t> state;
  if (keep_cycle) state = *rotation->drawn();
  for (std::size_t k = 0; k < sources.size(); ++k) {
    std::vector<std::uint64_t> kept;
    if (rotation && held[k] > 0) kept = samplers[k]->CycleState();
    for (std::size_t n = 0; n < drawn[k].size(); ++n) {
      if (shown[k][n]) {
        picked.push_back(std::move(drawn[k][n]));
        names.push_back(env.front.ShownName(sources[k].shown));
      } else if (rotation) {
        // Not shown, so not drawn for the rotation.
        const std::uint64_t hash = RotationHashOf(drawn[k][n], request.fortune);
        kept.erase(std::remove(kept.begin(), kept.end(), hash), kept.end());
      }
    }
    state.insert(state.end(), kept.begin(), kept.end());
  }
  if (picked.empty()) {
    if (any_failed) return Outcome::kTrouble;
    NothingDrawn(request, env.dialogs);
    return Outcome::kNone;
  }
  // In random order, as the draws of one source are.
  for (std::size_t k = picked.size(); k > 1; --k) {
    const std::size_t j = DrawBelow(random, k);
    std::swap(picked[k - 1], picked[j]);
    std::swap(names[k - 1], names[j]);
  }
  const Framing framing{.fortune = request.fortune,
                        .signature = request.signature,
                        .sources = request.name_source ? &names : nullptr};
  if (!WriteTaglines(picked, framing, line_end.text(), env.front)) {
    OutputFailed(env.dialogs, errno);
    return Outcome::kTrouble;
  }
  if (rotation) rotation->Save(state);
  return any_failed ? Outcome::kTrouble : Outcome::kDone;
}

}  // namespace

Outcome DrawTaglines(const DrawRequest& request, CollectionEnv& env,
                     RandomSource& entropy) {
  if (IsSharedDraw(request)) return SharedDraw(request, env, entropy);
  return IsChosenDraw(request) ? ChosenDraw(request, env, entropy)
                               : PlainDraw(request, env, entropy);
}

}  // namespace nimbrel
