// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/sampling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/collection/fortune.h"
#include "engine/collection/tagline_hash.h"
#include "engine/text/display_width.h"
#include "engine/text/line_ends.h"
#include "engine/text/utf8.h"
#include "engine/text/vector_code.h"

namespace nimbrel {

std::size_t DrawBelow(RandomSource& random, std::size_t n) {
  auto k = static_cast<std::size_t>(
      std::floor(random.NextRandom() * static_cast<double>(n)));
  // A product that rounds up to n itself would be out of range.
  return std::min(k, n - 1);
}

namespace {

// Uniform in (0, 1], so that its logarithm is finite.
double OpenUniform(RandomSource& random) { return 1.0 - random.NextRandom(); }

}  // namespace

Reservoir::Reservoir(std::size_t size, RandomSource& random, bool distinct)
    : size_(size), random_(&random), distinct_(distinct) {
  if (distinct_) {
    // 64 random bits from two uniform numbers of 53.
    const auto high = static_cast<std::uint64_t>(random.NextRandom() * 0x1p32);
    const auto low = static_cast<std::uint64_t>(random.NextRandom() * 0x1p32);
    seed_ = (high << 32) | low;
  }
}

void Reservoir::Offer(std::string_view text, std::uint64_t hash) {
  OfferText(text, hash);
}

void Reservoir::Offer(std::string&& text, std::uint64_t hash) {
  OfferText(std::move(text), hash);
}

void Reservoir::Offer(const std::function<std::string()>& take,
                      std::uint64_t hash) {
  OfferText(take, hash);
}

template <typename Text>
void Reservoir::OfferText(Text&& text, std::uint64_t hash) {
  if (distinct_) {
    OfferDistinct(std::forward<Text>(text), hash);
  } else if (Wants()) {
    KeepText(std::forward<Text>(text), hash);
  }
}

namespace {

// The kept text, copied from a view, moved from a string, or handed over.
void PutText(std::string& into, std::string_view text) { into.assign(text); }
void PutText(std::string& into, std::string&& text) { into = std::move(text); }
void PutText(std::string& into, const std::function<std::string()>& take) {
  into = take();
}

// SplitMix64's finaliser: every bit of the result depends on every bit of
// `x`, so priorities of different hashes are as if drawn independently.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

bool LessPriority(const Reservoir::Item& a, const Reservoir::Item& b) {
  return a.priority < b.priority;
}

// Bit k set when byte k of the 64 from `p` is neither printable ASCII nor
// a CR or a LF: a tab, an escape, a byte of a character beyond ASCII.
[[gnu::always_inline]] inline std::uint64_t OtherBytes64(
    const unsigned char* p) {
#if defined(__SSE2__)
  std::uint64_t plain = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // Adding 1 puts printable ASCII, as signed bytes, above 20 alone.
    const __m128i printable =
        _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
    const __m128i line_end =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    plain |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                 _mm_movemask_epi8(_mm_or_si128(printable, line_end))))
             << (16 * k);
  }
  return ~plain;
#else
  std::uint64_t other = 0;
  for (int k = 0; k < 64; ++k) {
    const unsigned char byte = p[k];
    const bool plain =
        (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n';
    other |= static_cast<std::uint64_t>(!plain) << k;
  }
  return other;
#endif
}

// The lines of 64 words of a run from `word` on that hold a byte other
// than printable ASCII, each given once to `line(from, end)` (its bytes
// [from, end), which may reach past the 64 words); `*measured` is where
// the last line given ended, so a line that spans words is given once.
template <typename Line>
[[gnu::always_inline]] inline void ForEachOtherLine(std::string_view lines,
                                                    std::size_t word,
                                                    std::size_t count,
                                                    std::size_t* measured,
                                                    Line&& line) {
  const auto* p = reinterpret_cast<const unsigned char*>(lines.data());
  const std::size_t size = lines.size();
  for (std::size_t base = 64 * word; base < 64 * (word + count); base += 64) {
    if (base + 64 <= *measured) continue;
    std::uint64_t other;
    if (base + 64 <= size) {
      other = OtherBytes64(p + base);
    } else {
      unsigned char tail[64] = {};
      std::memcpy(tail, p + base, size - base);
      other = OtherBytes64(tail) & ((std::uint64_t{1} << (size - base)) - 1);
    }
    if (*measured > base) other &= ~std::uint64_t{0} << (*measured - base);
    while (other != 0) {
      const std::size_t at =
          base + static_cast<std::size_t>(std::countr_zero(other));
      const std::size_t end = NextLineEnd(lines, at);
      line(LineStart(lines, 0, at), end);
      *measured = end;
      if (end >= base + 64) break;
      other &= ~std::uint64_t{0} << (end - base);
    }
  }
}

// The non-empty lines of a run of whole lines that fit `width` columns.
// Every line is counted by its length first, its line ends listed a few
// per 64 bytes without a branch per line (ListLineEnds): a line of
// printable ASCII takes a column a byte. The lines holding any other byte,
// found over masks of 64 bytes, are then counted by their columns in
// place of their length.
std::int64_t CountFittingLines(std::string_view lines, std::size_t width) {
  constexpr std::size_t kWords = 64;
  std::uint32_t ends[kWords * 64 + 4];
  const std::size_t words = (lines.size() + 63) / 64;
  std::int64_t fitting = 0;
  std::size_t start = 0;
  std::size_t measured = 0;
  for (std::size_t word = 0; word < words; word += kWords) {
    const std::size_t count = std::min(kWords, words - word);
    const std::size_t listed = ListLineEnds(lines, word, count, ends);
    for (std::size_t k = 0; k < listed; ++k) {
      const std::size_t end = 64 * word + ends[k];
      // As ForEachLine: the CR of a CR LF ends the line too.
      const std::size_t pair =
          static_cast<std::size_t>(lines[end] == '\n') &
          static_cast<std::size_t>(lines[end - (end > start ? 1 : 0)] == '\r');
      // An empty line's length wraps around, beyond any width.
      fitting += end - start - pair - 1 < width;
      start = end + 1;
    }
    if (word + count == words && start < lines.size()) {
      fitting += lines.size() - start <= width;
    }
    ForEachOtherLine(
        lines, word, count, &measured, [&](std::size_t from, std::size_t end) {
          const std::string_view held = lines.substr(from, end - from);
          fitting += static_cast<std::int64_t>(FitsWidth(held, width)) -
                     static_cast<std::int64_t>(held.size() <= width);
        });
  }
  return fitting;
}
}  // namespace

template <typename Text>
void Reservoir::OfferDistinct(Text&& text, std::uint64_t hash) {
  ++seen_;
  if (size_ == 0) return;
  const std::uint64_t priority = Mix(hash ^ seed_);
  const bool full = items_.size() == size_;
  // Most offers end here: not below the greatest priority kept.
  if (full && priority >= items_.front().priority) return;
  if (!kept_.insert(hash).second) return;  // the same text again
  if (full) {
    std::pop_heap(items_.begin(), items_.end(), LessPriority);
    kept_.erase(items_.back().hash);
    items_.pop_back();
  }
  items_.push_back({{}, hash, priority});
  PutText(items_.back().text, std::forward<Text>(text));
  if (items_.size() == size_) {
    if (!full) {
      std::make_heap(items_.begin(), items_.end(), LessPriority);
    } else {
      std::push_heap(items_.begin(), items_.end(), LessPriority);
    }
  }
}

bool Reservoir::Wants() {
  ++seen_;
  if (items_.size() < size_) return true;
  return size_ > 0 && seen_ == next_;
}

void Reservoir::Keep(std::string_view text, std::uint64_t hash) {
  KeepText(text, hash);
}

void Reservoir::Keep(std::string&& text, std::uint64_t hash) {
  KeepText(std::move(text), hash);
}

template <typename Text>
void Reservoir::KeepText(Text&& text, std::uint64_t hash) {
  if (items_.size() < size_) {
    items_.push_back({{}, hash});
    PutText(items_.back().text, std::forward<Text>(text));
    if (items_.size() == size_) {
      w_ = std::exp(std::log(OpenUniform(*random_)) /
                    static_cast<double>(size_));
      PlanNext();
    }
    return;
  }
  Item& replaced = items_[DrawBelow(*random_, size_)];
  PutText(replaced.text, std::forward<Text>(text));
  replaced.hash = hash;
  w_ *= std::exp(std::log(OpenUniform(*random_)) / static_cast<double>(size_));
  PlanNext();
}

// The number of items passed over before the next one kept is geometric,
// with the chance w_ that the reservoir's next item would be displaced.
void Reservoir::PlanNext() {
  const double skip =
      std::floor(std::log(OpenUniform(*random_)) / std::log1p(-w_));
  constexpr double kFar = static_cast<double>(std::int64_t{1} << 62);
  next_ = seen_ + 1 +
          (skip >= 0 && skip < kFar ? static_cast<std::int64_t>(skip)
           : skip >= kFar           ? std::int64_t{1} << 62
                                    : 0);
}

std::vector<Reservoir::Item> Reservoir::Take() {
  // A heap's order depends on the order of the offers: by priority, the
  // same texts come out in the same order from the same numbers.
  if (distinct_) std::sort(items_.begin(), items_.end(), LessPriority);
  // Fisher-Yates: the order kept says which came late, so it is shuffled.
  for (std::size_t k = items_.size(); k > 1; --k) {
    std::swap(items_[k - 1], items_[DrawBelow(*random_, k)]);
  }
  return std::move(items_);
}

std::string DescribeChoice(const DrawChoice& choice) {
  std::string described = choice.fortune ? "fortune entries" : "lines";
  if (!choice.match.empty()) {
    // Matching ignores case, so "Cat" and "cat" choose the same taglines
    // and share one rotation.
    std::string folded;
    FoldCase(choice.match, folded);
    described += "\nholding " + folded;
  }
  if (choice.max_width > 0) {
    described += "\nat most " + std::to_string(choice.max_width) + " columns";
  }
  if (choice.max_length > 0) {
    described += "\nat most " + std::to_string(choice.max_length) + " long";
  }
  if (choice.min_length > 0) {
    described += "\nat least " + std::to_string(choice.min_length) + " long";
  }
  return described;
}

std::uint32_t OccurrenceCounter::Next(std::uint64_t hash) {
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<std::uint64_t> slots(
        std::max<std::size_t>(1024, 2 * slots_.size()), 0);
    const std::size_t mask = slots.size() - 1;
    for (const std::uint64_t held : slots_) {
      if (held == 0) continue;
      std::size_t slot = Spread(held >> 32) & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = held;
    }
    slots_ = std::move(slots);
  }
  // The high half names the text (0 marks an empty slot), the low half
  // counts. Two texts of one name count as one: their lines' occurrences
  // are still each their own, so only the stability across an edit of
  // one of them suffers, once in billions.
  const std::uint64_t name = std::max<std::uint64_t>(hash >> 32, 1);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = Spread(name) & mask;
  while (slots_[slot] != 0 && slots_[slot] >> 32 != name) {
    slot = (slot + 1) & mask;
  }
  if (slots_[slot] == 0) {
    slots_[slot] = name << 32;
    ++used_;
  }
  const auto count = static_cast<std::uint32_t>(slots_[slot]);
  if (count < UINT32_MAX) ++slots_[slot];
  return count;
}

// Runs of lines from this size on are worked on in parts at once, parts of
// some 16 KiB, a few for each thread, taken by whichever thread is free.
constexpr std::size_t kPartedRun = 64 * 1024;
constexpr std::size_t kPartBytes = 16 * 1024;

TaglineSampler::TaglineSampler(const DrawChoice& choice, RandomSource& random,
                               const std::vector<std::uint64_t>* drawn)
    : choice_(choice),
      finder_(choice.match),
      drawn_(drawn),
      fresh_(choice.count, random, choice.count > 1 || choice.daily),
      old_(drawn != nullptr ? choice.count : 0, random,
           choice.count > 1 || choice.daily),
      distinct_(choice.count > 1) {
  if (drawn_ != nullptr) {
    still_there_.assign(drawn_->size(), false);
    IndexDrawn();
  }
}

TaglineSampler::~TaglineSampler() = default;

void TaglineSampler::OfferLine(std::string_view line) {
  if (!choice_.match.empty() && !finder_.Contains(line)) return;
  OfferMatched(line, line);
}

void TaglineSampler::OfferLongLine(std::string_view line,
                                   const std::function<std::string()>& take) {
  if (!choice_.match.empty() && !finder_.Contains(line)) return;
  OfferMatched(line, take);
}

void TaglineSampler::OfferLines(std::string_view lines) {
  if (choice_.match.empty()) {
    if (RotatesLines()) {
      OfferRotationLines(lines);
      return;
    }
    if (PassesFitting() && fresh_.Passable() > 0) {
      const std::int64_t fitting = FittingLinesIn(lines);
      if (fitting <= fresh_.Passable()) {
        fresh_.Pass(fitting);
        return;
      }
    }
    // Without a tab, a line of no more bytes than the width fits it.
    const bool tabless =
        choice_.max_width == 0 ||
        std::memchr(lines.data(), '\t', lines.size()) == nullptr;
    ForEachLine(lines, [&](std::string_view line) {
      if (!line.empty() && Fits(line, tabless) &&
          (!MeasuresLength() || LengthFits(CharacterCount(line) + 1))) {
        Take(line, HashOf(line));
      }
    });
    return;
  }
  if (!finder_.SearchesLines()) {
    ForEachLine(lines, [&](std::string_view line) { OfferLine(line); });
    return;
  }
  for (std::size_t from = 0; from < lines.size();) {
    const std::size_t hit = finder_.FindFrom(lines, from);
    if (hit == std::string_view::npos) return;
    const std::size_t start = LineStart(lines, from, hit);
    const std::size_t end = NextLineEnd(lines, hit);
    const std::string_view line = lines.substr(start, end - start);
    OfferMatched(line, line);
    from = AfterLineEnd(lines, end);
  }
}

std::int64_t TaglineSampler::Passable() const {
  const bool plain = choice_.match.empty() && choice_.max_width == 0 &&
                     !MeasuresLength() && !choice_.fortune &&
                     drawn_ == nullptr && !distinct_ && !choice_.daily;
  return plain ? fresh_.Passable() : 0;
}

template <typename Text>
void TaglineSampler::OfferMatched(std::string_view line, Text&& text) {
  if (line.empty()) return;
  if (choice_.max_width > 0 && !FitsWidth(line, choice_.max_width)) return;
  if (MeasuresLength() && !LengthFits(CharacterCount(line) + 1)) return;
  Take(std::forward<Text>(text), HashOf(line));
}

bool TaglineSampler::PassesFitting() const {
  return choice_.match.empty() && choice_.max_width > 0 && !MeasuresLength() &&
         !choice_.fortune && drawn_ == nullptr && !distinct_ && !choice_.daily;
}

bool TaglineSampler::Fits(std::string_view line, bool tabless) const {
  return choice_.max_width == 0 ||
         (tabless && line.size() <= choice_.max_width) ||
         FitsWidth(line, choice_.max_width);
}

bool TaglineSampler::LengthFits(std::int64_t length) const {
  // Compared unsigned: a limit past the largest signed length is one
  // that every tagline is within (or short of), not a negative one.
  const auto measured =
      static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0));
  const std::uint64_t at_most = choice_.max_length;
  const std::uint64_t at_least = choice_.min_length;
  return (at_most == 0 || measured <= at_most) &&
         (at_least == 0 || measured >= at_least);
}

std::uint64_t TaglineSampler::HashOf(std::string_view line) const {
  return drawn_ != nullptr || distinct_ || choice_.daily ? HashBytes(line) : 0;
}

std::size_t TaglineSampler::PartsFor(std::string_view lines) {
  if (lines.size() < kPartedRun) return 1;
  if (!pool_) {
    pool_ = std::make_unique<PartsPool>(PartsPool::ThreadsWorthwhile());
  }
  return std::min(
      {lines.size() / kPartBytes, 4 * pool_->threads(), PartsPool::kMostParts});
}

std::int64_t TaglineSampler::FittingLinesIn(std::string_view lines) {
  const std::size_t parts = PartsFor(lines);
  if (parts == 1) return CountFittingLines(lines, choice_.max_width);
  const std::vector<std::size_t> cuts = CutAtLines(lines, parts);
  std::vector<std::int64_t> fitting(parts);
  pool_->Run(parts, [&](std::size_t k) {
    fitting[k] = CountFittingLines(lines.substr(cuts[k], cuts[k + 1] - cuts[k]),
                                   choice_.max_width);
  });
  std::int64_t all = 0;
  for (const std::int64_t part : fitting) all += part;
  return all;
}

bool TaglineSampler::RotatesLines() const {
  return choice_.match.empty() && choice_.max_width == 0 && !choice_.fortune &&
         drawn_ != nullptr && !distinct_ && !choice_.daily;
}

void TaglineSampler::TallyDrawn(std::string_view lines, std::size_t from,
                                std::size_t to, PartTally& tally) const {
  tally.taglines = 0;
  tally.drawn.clear();
  ForEachLine(lines.substr(from, to - from), [&](std::string_view line) {
    if (line.empty()) return;
    const std::size_t drawn = DrawnIndex(HashBytes(line));
    if (drawn != kNotDrawn) {
      tally.drawn.push_back(
          {static_cast<std::size_t>(line.data() - lines.data()), line.size(),
           drawn, tally.taglines});
    }
    ++tally.taglines;
  });
}

// The lines are offered in their order, as Classify would have them: the
// reservoirs draw their random numbers in the same order from the same
// source.
void TaglineSampler::OfferRotationLines(std::string_view lines) {
  // A new cycle has drawn nothing yet: no line needs its hash.
  if (drawn_->empty()) {
    OfferFresh(lines, NonEmptyLinesIn(lines));
    return;
  }
  const std::size_t parts = PartsFor(lines);
  if (tallies_.size() < parts) tallies_.resize(parts);
  if (parts == 1) {
    TallyDrawn(lines, 0, lines.size(), tallies_[0]);
  } else {
    const std::vector<std::size_t> cuts = CutAtLines(lines, parts);
    pool_->Run(parts, [&](std::size_t k) {
      TallyDrawn(lines, cuts[k], cuts[k + 1], tallies_[k]);
    });
  }
  std::size_t after = 0;     // where the lines not offered yet begin
  std::int64_t offered = 0;  // the run's non-empty lines offered so far
  std::int64_t before = 0;   // those of the parts before this one
  for (std::size_t k = 0; k < parts; ++k) {
    for (const DrawnLine& line : tallies_[k].drawn) {
      const std::int64_t ordinal = before + line.ordinal;
      OfferFresh(lines.substr(after, line.start - after), ordinal - offered);
      still_there_[line.drawn] = true;
      old_.Offer(lines.substr(line.start, line.size), (*drawn_)[line.drawn]);
      offered = ordinal + 1;
      after = AfterLineEnd(lines, line.start + line.size);
    }
    before += tallies_[k].taglines;
  }
  OfferFresh(lines.substr(after), before - offered);
}

void TaglineSampler::OfferFresh(std::string_view run, std::int64_t count) {
  if (count <= fresh_.Passable()) {
    fresh_.Pass(count);
    return;
  }
  ForEachLine(run, [&](std::string_view line) {
    if (!line.empty() && fresh_.Wants()) fresh_.Keep(line, HashBytes(line));
  });
}

template <typename Text>
void TaglineSampler::Take(Text&& text, std::uint64_t hash) {
  if (choice_.daily && !distinct_) {
    // Each line of a text its own priority: its occurrence is keyed too.
    const std::uint64_t occurrence = occurrences_.Next(hash);
    if (occurrence > 0) {
      char bytes[8];
      std::memcpy(bytes, &occurrence, sizeof bytes);
      hash = HashBytes(std::string_view(bytes, sizeof bytes), hash);
    }
  }
  if (drawn_ == nullptr) {
    fresh_.Offer(std::forward<Text>(text), hash);
    return;
  }
  Classify(std::forward<Text>(text), hash);
}

// In a rotation: a tagline drawn in this cycle is still there, and may
// start the next one; any other may be drawn now.
template <typename Text>
void TaglineSampler::Classify(Text&& text, std::uint64_t hash) {
  const std::size_t drawn = DrawnIndex(hash);
  if (drawn != kNotDrawn) {
    still_there_[drawn] = true;
    old_.Offer(std::forward<Text>(text), hash);
  } else {
    fresh_.Offer(std::forward<Text>(text), hash);
  }
}

// The hashes are uniform, so their low bits place them in an open-addressing
// table of at least twice their number: most lookups read one slot. Every
// line is looked up, so a small table is kept sparse (32 KiB at least),
// where nearly every lookup meets an empty slot, a branch foreseen.
void TaglineSampler::IndexDrawn() {
  std::size_t size = 4096;
  while (size < 2 * drawn_->size()) size *= 2;
  drawn_slots_.assign(size, 0);
  for (std::size_t k = 0; k < drawn_->size(); ++k) {
    std::size_t slot = (*drawn_)[k] & (size - 1);
    while (drawn_slots_[slot] != 0) slot = (slot + 1) & (size - 1);
    drawn_slots_[slot] = k + 1;
  }
}

void TaglineSampler::BeginEntry() {
  entry_.open = true;
  entry_.keep_text = fresh_.WouldKeepNext() || old_.WouldKeepNext();
  entry_.fits = true;
  entry_.matched = choice_.match.empty();
  entry_.has_text = false;
  entry_.lines = 0;
  entry_.length = 0;
  entry_.hash = 0;
  entry_.text.clear();
}

// An entry's hash is its first line's, each further line's hash seeded with
// the one before: a one-line entry hashes as that line does.
void TaglineSampler::EntryLine(std::string_view line, const bool* holds,
                               const std::function<std::string()>* take) {
  if (!entry_.fits) return;
  if (choice_.max_width > 0 && !FitsWidth(line, choice_.max_width)) {
    entry_.fits = false;
    return;
  }
  entry_.matched =
      entry_.matched || (holds != nullptr ? *holds : finder_.Contains(line));
  entry_.has_text = entry_.has_text || !line.empty();
  if (MeasuresLength()) entry_.length += CharacterCount(line) + 1;
  if (drawn_ != nullptr || distinct_ || choice_.daily) {
    entry_.hash =
        entry_.lines == 0 ? HashBytes(line) : HashBytes(line, entry_.hash);
  }
  if (entry_.keep_text) {
    if (entry_.lines > 0) {
      entry_.text += '\n';
      entry_.text.append(line);
    } else if (take != nullptr) {
      entry_.text = (*take)();
    } else {
      entry_.text.assign(line);
    }
  }
  ++entry_.lines;
}

void TaglineSampler::EndEntry() {
  entry_.open = false;
  if (!entry_.fits || !entry_.matched || !entry_.has_text) return;
  if (MeasuresLength() && !LengthFits(entry_.length)) return;
  // The entry's text is built for the draw alone: it is moved, not copied.
  Take(std::move(entry_.text), entry_.hash);
}

void TaglineSampler::DatabaseLine(std::string_view line, const bool* holds) {
  if (rotated_) {
    decoded_.assign(line);
    Rot13(decoded_.data(), decoded_.size());
    line = decoded_;
  }
  DecodedDatabaseLine(line, holds);
}

void TaglineSampler::DecodedDatabaseLine(std::string_view line,
                                         const bool* holds) {
  if (IsEntrySeparator(line)) {
    if (entry_.open) EndEntry();
    return;
  }
  if (!entry_.open) BeginEntry();
  EntryLine(line, holds);
}

void TaglineSampler::DatabaseLongLine(
    std::string_view line, const std::function<std::string()>& take) {
  if (IsEntrySeparator(line)) {
    DecodedDatabaseLine(line, nullptr);
    return;
  }
  if (!entry_.open) BeginEntry();
  if (rotated_) {
    // Measured and matched decoded, and kept as decoded.
    std::string decoded(line);
    Rot13(decoded.data(), decoded.size());
    const std::function<std::string()> take_decoded = [&decoded] {
      return std::move(decoded);
    };
    EntryLine(decoded, nullptr, &take_decoded);
    return;
  }
  EntryLine(line, nullptr, &take);
}

// The run is searched for the match text as a whole; a line holds it when
// the next hit stands in it.
void TaglineSampler::DatabaseLines(std::string_view lines) {
  if (rotated_) {
    decoded_.assign(lines);
    Rot13(decoded_.data(), decoded_.size());
    lines = decoded_;
  }
  const bool search = !choice_.match.empty() && finder_.SearchesLines();
  std::size_t hit =
      search ? finder_.FindFrom(lines, 0) : std::string_view::npos;
  for (std::size_t from = 0; from < lines.size();) {
    const std::size_t end = NextLineEnd(lines, from);
    const std::string_view line = lines.substr(from, end - from);
    from = AfterLineEnd(lines, end);
    bool holds = false;
    if (hit < end) {
      holds = true;
      hit = from < lines.size() ? finder_.FindFrom(lines, from)
                                : std::string_view::npos;
    }
    DecodedDatabaseLine(line, search ? &holds : nullptr);
  }
}

void TaglineSampler::EndDatabase() {
  if (entry_.open) EndEntry();
}

void TaglineSampler::Offer(std::string_view tagline) {
  BeginEntry();
  for (std::size_t from = 0;;) {
    const std::size_t end = tagline.find('\n', from);
    EntryLine(tagline.substr(from, end - from), nullptr);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  EndEntry();
}

std::vector<std::string> TaglineSampler::Finish() {
  std::vector<Reservoir::Item> picks = fresh_.Take();
  if (drawn_ != nullptr) {
    for (std::size_t k = 0; k < drawn_->size(); ++k) {
      if (still_there_[k]) next_state_.push_back((*drawn_)[k]);
    }
    if (picks.size() < choice_.count && old_.seen() > 0) {
      // The cycle is over: the rest are the first of a new one.
      began_cycle_ = true;
      next_state_.clear();
      std::vector<Reservoir::Item> more = old_.Take();
      more.resize(std::min(more.size(), choice_.count - picks.size()));
      for (Reservoir::Item& item : more) {
        next_state_.push_back(item.hash);
        picks.push_back(std::move(item));
      }
    } else {
      for (const Reservoir::Item& item : picks) {
        next_state_.push_back(item.hash);
      }
    }
  }
  std::vector<std::string> texts;
  texts.reserve(picks.size());
  for (Reservoir::Item& item : picks) texts.push_back(std::move(item.text));
  return texts;
}

}  // namespace nimbrel
