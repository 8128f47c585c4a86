// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/collection/parts_pool.h"
#include "engine/commands/random_source.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

// A uniform sample without replacement of up to `size` items from a stream
// of unknown length, by Li's algorithm L: it draws a few random numbers per
// item kept, none for the items it passes over.
//
// With `distinct`, the items are texts, and a text offered twice is one
// item: each text gets a priority from its hash and a seed drawn once, the
// same for every offer of it, and the `size` texts of least priority are
// kept (a bottom-k sample), which is a uniform choice among the distinct
// texts and needs no table of the texts met.
class Reservoir {
 public:
  struct Item {
    std::string text;
    std::uint64_t hash = 0;
    std::uint64_t priority = 0;  // distinct only
  };

  Reservoir(std::size_t size, RandomSource& random, bool distinct = false);

  // Counts the next item and keeps it if it is to be kept. A text handed
  // over as a std::string is moved in when kept, not copied: an entry built
  // for the draw is then held once.
  void Offer(std::string_view text, std::uint64_t hash);
  void Offer(std::string&& text, std::uint64_t hash);
  // A text given by `take`, which is called once, only when the text is
  // kept: a long line its reader can hand over is then held once.
  void Offer(const std::function<std::string()>& take, std::uint64_t hash);

  // Counts the next item; true when it is to be kept, by Keep.
  bool Wants();
  // True when the next item counted will be kept.
  bool WouldKeepNext() const {
    return distinct_
               ? size_ > 0
               : items_.size() < size_ || (size_ > 0 && seen_ + 1 == next_);
  }
  void Keep(std::string_view text, std::uint64_t hash);
  void Keep(std::string&& text, std::uint64_t hash);

  // How many items can come before the next one kept; 0 while filling.
  std::int64_t Passable() const {
    return items_.size() < size_ ? 0 : next_ - seen_ - 1;
  }
  // Counts `n` items, n <= Passable(), none of which is kept.
  void Pass(std::int64_t n) { seen_ += n; }

  // The items kept, in random order.
  std::vector<Item> Take();
  // The items kept so far, in the order of their places.
  const std::vector<Item>& kept() const { return items_; }
  std::int64_t seen() const { return seen_; }

 private:
  void PlanNext();
  template <typename Text>
  void OfferText(Text&& text, std::uint64_t hash);
  template <typename Text>
  void OfferDistinct(Text&& text, std::uint64_t hash);
  template <typename Text>
  void KeepText(Text&& text, std::uint64_t hash);

  std::size_t size_;
  RandomSource* random_;
  bool distinct_;
  std::uint64_t seed_ = 0;
  // distinct: the hashes kept, and items_ as a heap of greatest priority on
  // top once full.
  std::unordered_set<std::uint64_t> kept_;
  std::vector<Item> items_;
  std::int64_t seen_ = 0;
  std::int64_t next_ = 0;  // the number of the next item to keep, once full
  double w_ = 1;
};

// Which taglines a draw takes.
struct DrawChoice {
  std::size_t count = 1;
  std::string match;          // only taglines holding it; empty: every one
  std::size_t max_width = 0;  // only taglines that fit it; 0: any width
  bool fortune = false;       // taglines are fortune entries
  // Lengths as fortune's -s and -l measure them: characters, each line's
  // end counted as one. 0: no bound.
  std::size_t max_length = 0;  // only taglines at most this long
  std::size_t min_length = 0;  // only taglines at least this long
  // The tagline of the day: the taglines of least keyed priority (see
  // TaglineSampler), so that an edit elsewhere in the files keeps it.
  bool daily = false;
};

// The choice as a text, to name a rotation by: a rotation draws from the
// taglines the choice takes (the count aside).
std::string DescribeChoice(const DrawChoice& choice);

// How often each of a stream of hashes was met, in an open-addressing
// table of their high halves and counts (8 bytes a slot, at most half of
// them used).
class OccurrenceCounter {
 public:
  // How many times `hash` was met before this time.
  std::uint32_t Next(std::uint64_t hash);

 private:
  // The slot a name begins looking in: its bits mixed, so the low ones of
  // any name spread.
  static std::size_t Spread(std::uint64_t name) {
    return static_cast<std::size_t>(name * 0x9E3779B97F4A7C15ULL >> 20);
  }
  std::vector<std::uint64_t> slots_;  // name << 32 | count; 0: empty
  std::size_t used_ = 0;
};

// One draw of `count` different taglines, each set of them equally likely,
// among the taglines offered that the choice takes. With a count above 1
// "different" is by text: a text offered twice is one tagline, so it is
// drawn at most once (a single draw keeps each line's own chance). In a
// rotation, only taglines not yet drawn in the current cycle are drawn; when
// fewer than `count` are left, all of them are, and the rest come from a new
// cycle.
//
// The tagline of the day (DrawChoice::daily) is drawn by priorities alone,
// from a key the random source gives once: each tagline's is a keyed hash
// of its text and, for a single draw, of its occurrence (the first, second
// ... line of that text), and the least win. So the day's tagline stays when
// other lines are added, removed or moved, unless an added one has a lower
// priority still (about 1 in N), and every line keeps its own chance.
class TaglineSampler {
 public:
  // `drawn`: the hashes drawn in the current cycle, ascending, for a
  // rotation; null for a plain draw.
  TaglineSampler(const DrawChoice& choice, RandomSource& random,
                 const std::vector<std::uint64_t>* drawn);
  ~TaglineSampler();
  TaglineSampler(const TaglineSampler&) = delete;
  TaglineSampler& operator=(const TaglineSampler&) = delete;

  // Offers one line as a tagline; an empty line is none.
  void OfferLine(std::string_view line);
  // OfferLine for a long line its reader can hand over (as
  // FileTable::TakeLine does): `take` gives the line, and is called once,
  // only when the line is kept, so a kept line is held once.
  void OfferLongLine(std::string_view line,
                     const std::function<std::string()>& take);
  // Offers every line of a run of whole lines (as FileTable::ReadBlock
  // gives them, split by the line rule of engine/text/line_ends.h). With a
  // match text the run is searched as a whole, and only the lines around its
  // hits are looked at.
  void OfferLines(std::string_view lines);

  // For a plain draw (no match text, no width, no rotation, lines): how
  // many taglines can come before the next one kept, which the caller may
  // then Pass without offering them (0 for other draws).
  std::int64_t Passable() const;
  void Pass(std::int64_t taglines) { fresh_.Pass(taglines); }

  // Offers the lines of a fortune database one by one, then says where
  // its end is. An entry's text is held only while it may be drawn, so
  // memory does not grow with the entries passed over.
  // `holds`, when given, says whether the line holds the match text.
  // Says whether the database whose lines come next is ROT13 text
  // (IsRotatedDatabase): its lines are then decoded before anything else.
  void BeginDatabase(bool rotated) { rotated_ = rotated; }
  void DatabaseLine(std::string_view line, const bool* holds = nullptr);
  // DatabaseLine for a long line handed over by `take` (see OfferLongLine).
  void DatabaseLongLine(std::string_view line,
                        const std::function<std::string()>& take);
  void EndDatabase();
  // The lines of a run of whole lines of a database, one by one.
  void DatabaseLines(std::string_view lines);

  // Offers one tagline of lines joined by LF, as an entry is.
  void Offer(std::string_view tagline);

  // The taglines drawn, in random order; once.
  std::vector<std::string> Finish();

  // After Finish, for a rotation: the hashes of the current cycle's drawn
  // taglines, those no longer offered left out.
  std::vector<std::uint64_t> CycleState() const { return next_state_; }
  // After Finish: true when a new cycle began.
  bool began_cycle() const { return began_cycle_; }
  // How many offered taglines the choice takes.
  std::int64_t eligible() const { return fresh_.seen() + old_.seen(); }

 private:
  template <typename Text>
  void Classify(Text&& text, std::uint64_t hash);
  // Offers a tagline the choice takes to the reservoir it belongs in (a
  // std::string is moved there when kept).
  template <typename Text>
  void Take(Text&& text, std::uint64_t hash);
  static constexpr std::size_t kNotDrawn = static_cast<std::size_t>(-1);
  void IndexDrawn();
  // Where `hash` stands in *drawn_; kNotDrawn when it does not.
  std::size_t DrawnIndex(std::uint64_t hash) const {
    const std::size_t mask = drawn_slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::size_t held = drawn_slots_[slot];
      if (held == 0) return kNotDrawn;
      if ((*drawn_)[held - 1] == hash) return held - 1;
    }
  }
  // OfferLine for a line known to hold the match text, if there is one:
  // `text` is the line itself, or what gives it (see OfferLongLine).
  template <typename Text>
  void OfferMatched(std::string_view line, Text&& text);
  // A single draw by width alone: runs of lines none of which is kept are
  // only counted.
  bool PassesFitting() const;
  // Whether `line` fits the width, if there is one; `tabless`: the run it
  // stands in holds no tab.
  bool Fits(std::string_view line, bool tabless) const;
  // Whether a tagline of `length` characters is within the length bounds.
  bool LengthFits(std::int64_t length) const;
  bool MeasuresLength() const {
    return choice_.max_length > 0 || choice_.min_length > 0;
  }
  // The non-empty lines of a run that fit the width.
  std::int64_t FittingLinesIn(std::string_view lines);
  // How many parts a run is worked on in at once: 1 for a small one.
  std::size_t PartsFor(std::string_view lines);
  // A single draw in a rotation, of lines: each is hashed to tell whether
  // it was drawn in this cycle (on several threads for a large run), and
  // the runs of lines between those that were are only counted, unless
  // one of them is kept.
  bool RotatesLines() const;
  void OfferRotationLines(std::string_view lines);
  // A line drawn in this cycle, in a part of a run of lines.
  struct DrawnLine {
    std::size_t start;     // in the run
    std::size_t size;      // its bytes, without its line end
    std::size_t drawn;     // its place in *drawn_
    std::int64_t ordinal;  // the part's non-empty lines before it
  };
  struct PartTally {
    std::int64_t taglines = 0;  // the part's non-empty lines
    std::vector<DrawnLine> drawn;
  };
  void TallyDrawn(std::string_view lines, std::size_t from, std::size_t to,
                  PartTally& tally) const;
  // Offers the non-empty lines of `run`, `count` of them, none drawn in
  // this cycle.
  void OfferFresh(std::string_view run, std::int64_t count);
  // The hash a reservoir keeps with `line`: 0 where none is needed.
  std::uint64_t HashOf(std::string_view line) const;
  // DatabaseLine for a line decoded already.
  void DecodedDatabaseLine(std::string_view line, const bool* holds);
  void BeginEntry();
  // `take`, when given, hands the line over (see OfferLongLine).
  void EntryLine(std::string_view line, const bool* holds,
                 const std::function<std::string()>* take = nullptr);
  void EndEntry();

  DrawChoice choice_;
  TextFinder finder_;
  const std::vector<std::uint64_t>* drawn_;
  std::vector<bool> still_there_;         // per hash of *drawn_
  std::vector<std::size_t> drawn_slots_;  // index + 1 into *drawn_, or 0
  Reservoir fresh_;                       // taglines not drawn in this cycle
  Reservoir old_;                         // drawn in this cycle (rotation only)
  std::vector<std::uint64_t> next_state_;
  bool began_cycle_ = false;
  bool distinct_;                    // count above 1: texts once each
  OccurrenceCounter occurrences_;    // a single draw of the day's
  bool rotated_ = false;             // the database's lines are ROT13
  std::string decoded_;              // a rotated database's lines, decoded
  std::unique_ptr<PartsPool> pool_;  // made for the first large run
  std::vector<PartTally> tallies_;   // one a part
  // The entry being read.
  struct Entry {
    bool open = false;
    bool keep_text = false;  // a reservoir takes the next tagline
    bool fits = true;        // every line so far fits the width
    bool matched = false;    // a line holds the match text
    bool has_text = false;   // a line is not empty
    std::size_t lines = 0;
    std::int64_t length = 0;  // characters, each line's end one
    std::uint64_t hash = 0;
    std::string text;
  } entry_;
};

// Whole number in [0, n), n > 0, from the source's uniform number.
std::size_t DrawBelow(RandomSource& random, std::size_t n);

}  // namespace nimbrel
