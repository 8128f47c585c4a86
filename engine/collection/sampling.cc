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

// For 64 bytes from `p`: bit k of `*ends` set when byte k is a CR or a LF,
// of `*other` when it is neither these nor printable ASCII (a tab, an
// escape, a byte of a character beyond ASCII).
[[gnu::always_inline]] inline void ClassifyBytes64(const unsigned char* p,
                                                   std::uint64_t* ends,
                                                   std::uint64_t* other,
                                                   std::uint64_t* cr) {
#if defined(__SSE2__)
  const __m128i cr_byte = _mm_set1_epi8('\r');
  const __m128i lf_byte = _mm_set1_epi8('\n');
  const __m128i below_space = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  const auto bits = [&](int k, std::uint64_t* e, std::uint64_t* o,
                        std::uint64_t* c) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i is_cr = _mm_cmpeq_epi8(v, cr_byte);
    const __m128i line_end = _mm_or_si128(is_cr, _mm_cmpeq_epi8(v, lf_byte));
    // As signed bytes, printable ASCII is above 1F and below 7F.
    const __m128i plain = _mm_or_si128(
        line_end,
        _mm_and_si128(_mm_cmpgt_epi8(v, below_space), _mm_cmplt_epi8(v, del)));
    const int shift = 16 * k;
    *c |= static_cast<std::uint64_t>(_mm_movemask_epi8(is_cr)) << shift;
    *e |= static_cast<std::uint64_t>(_mm_movemask_epi8(line_end)) << shift;
    *o |= static_cast<std::uint64_t>(_mm_movemask_epi8(plain) ^ 0xFFFF)
          << shift;
  };
  std::uint64_t e = 0, o = 0, c = 0;
  bits(0, &e, &o, &c);
  bits(1, &e, &o, &c);
  bits(2, &e, &o, &c);
  bits(3, &e, &o, &c);
  *ends = e;
  *other = o;
  *cr = c;
#else
  std::uint64_t e = 0, o = 0, c = 0;
  for (int k = 0; k < 64; ++k) {
    const unsigned char byte = p[k];
    const bool end = byte == '\r' || byte == '\n';
    e |= static_cast<std::uint64_t>(end) << k;
    c |= static_cast<std::uint64_t>(byte == '\r') << k;
    o |= static_cast<std::uint64_t>(!end && (byte < 0x20 || byte >= 0x7F)) << k;
  }
  *ends = e;
  *other = o;
  *cr = c;
#endif
}

// The non-empty lines of a run of whole lines that fit `width` columns,
// walked over masks of line ends and of bytes other than printable ASCII.
// A line of printable ASCII takes a column a byte, so its length alone
// says; a line of no more bytes than the width and without a tab fits
// whatever it holds (no character takes more columns than bytes); only the
// others are measured.
std::int64_t WalkFittingLines(std::string_view lines, std::size_t width) {
  const auto* p = reinterpret_cast<const unsigned char*>(lines.data());
  const std::size_t size = lines.size();
  std::int64_t fitting = 0;
  std::size_t start = 0;
  // One past the last byte other than printable ASCII seen, 0 for none.
  std::size_t other_end = 0;
  const auto line = [&](std::size_t end) {
    const std::size_t length = end - start;
    if (length == 0) return;
    if (other_end <= start) {
      fitting += length <= width;
    } else {
      fitting += FitsWidth(lines.substr(start, length), width);
    }
  };
  const auto word = [&](std::size_t base, std::uint64_t ends,
                        std::uint64_t other) {
    while (ends != 0) {
      const int bit = std::countr_zero(ends);
      ends &= ends - 1;
      const std::size_t end = base + static_cast<std::size_t>(bit);
      // The LF of a CR LF: the line ended at the CR.
      if (p[end] == '\n' && end == start && end > 0 && p[end - 1] == '\r') {
        start = end + 1;
        continue;
      }
      const std::uint64_t before = other & ((std::uint64_t{1} << bit) - 1);
      if (before != 0) {
        other_end =
            base + 64 - static_cast<std::size_t>(std::countl_zero(before));
      }
      line(end);
      start = end + 1;
    }
    if (other != 0) {
      other_end = base + 64 - static_cast<std::size_t>(std::countl_zero(other));
    }
  };
  std::size_t base = 0;
  for (; base + 64 <= size; base += 64) {
    std::uint64_t ends, other, cr;
    ClassifyBytes64(p + base, &ends, &other, &cr);
    word(base, ends, other);
  }
  if (base < size) {
    unsigned char tail[64] = {};
    std::memcpy(tail, p + base, size - base);
    std::uint64_t ends, other, cr;
    ClassifyBytes64(tail, &ends, &other, &cr);
    const std::uint64_t in = (std::uint64_t{1} << (size - base)) - 1;
    word(base, ends & in, other & in);
  }
  // A last line without a line end.
  if (start < size) line(size);
  return fitting;
}

// The same for a width below 63, without a branch per line: a line ending
// at `f` (the first byte of its line end) fits by its length when the last
// byte of the line end before it stands in [f - width - 1, f - 2], which
// shifted masks of those last bytes say for 64 line ends at once. The lines
// holding a byte other than printable ASCII are then measured, and the
// last line when it has no line end.
[[gnu::always_inline]] inline std::int64_t CountFittingNarrow(
    std::string_view lines, std::size_t width) {
  const auto* p = reinterpret_cast<const unsigned char*>(lines.data());
  const std::size_t size = lines.size();
  if (size == 0) return 0;
  std::int64_t fitting = 0;
  // The last bytes of line ends in the word before; the run begins as if
  // after one.
  std::uint64_t last_before = std::uint64_t{1} << 63;
  bool cr_before = false;
  // Where the lines holding other bytes were measured up to.
  std::size_t measured = 0;
  const bool closed = size > 0 && IsLineEndByte(lines[size - 1]);
  const std::size_t final_start = closed ? size : LineStart(lines, 0, size - 1);
  // The greatest power of two not above the width: the shifts by powers of
  // two cover that many places, the last shift the rest.
  const std::size_t covered = std::bit_floor(width);
  for (std::size_t base = 0; base < size; base += 64) {
    std::uint64_t ends, other, cr;
    if (base + 64 <= size) {
      ClassifyBytes64(p + base, &ends, &other, &cr);
    } else {
      unsigned char tail[64] = {};
      std::memcpy(tail, p + base, size - base);
      ClassifyBytes64(tail, &ends, &other, &cr);
      const std::uint64_t in = (std::uint64_t{1} << (size - base)) - 1;
      ends &= in;
      other &= in;
      cr &= in;
    }
    const std::uint64_t lf = ends & ~cr;
    const bool lf_next = base + 64 < size && p[base + 64] == '\n';
    const std::uint64_t lf_after = (lf >> 1) | (std::uint64_t{lf_next} << 63);
    const std::uint64_t cr_ahead = (cr << 1) | std::uint64_t{cr_before};
    const std::uint64_t last = lf | (cr & ~lf_after);
    const std::uint64_t first = cr | (lf & ~cr_ahead);
    // Bit j: a last byte in [j - width - 1, j - 2], in this word or, the
    // nearest, in the word before.
    std::uint64_t near = last << 2;
    if (width >= 2) near |= near << 1;
    if (width >= 4) near |= near << 2;
    if (width >= 8) near |= near << 4;
    if (width >= 16) near |= near << 8;
    if (width >= 32) near |= near << 16;
    near |= near << (width - covered);
    if (last_before != 0) {
      // Its highest last byte, bit h, stands 64 - h places before this
      // word: the places up to width + h - 63 are near it.
      const std::ptrdiff_t h = 63 - std::countl_zero(last_before);
      const std::ptrdiff_t reach = static_cast<std::ptrdiff_t>(width) + h - 62;
      if (reach > 0) near |= (std::uint64_t{1} << reach) - 1;
    }
    const std::uint64_t empty = (last << 1) | (last_before >> 63);
    fitting += std::popcount(first & near & ~empty);
    last_before = last;
    cr_before = (cr >> 63) != 0;
    // Lines holding other bytes, closed ones: measured, not counted.
    if (base + 64 <= measured) continue;
    if (measured > base) other &= ~std::uint64_t{0} << (measured - base);
    while (other != 0) {
      const std::size_t at =
          base + static_cast<std::size_t>(std::countr_zero(other));
      if (at >= final_start) {
        measured = size;
        break;
      }
      const std::size_t from = LineStart(lines, 0, at);
      const std::size_t end = NextLineEnd(lines, at);
      const std::string_view held = lines.substr(from, end - from);
      fitting += static_cast<std::int64_t>(FitsWidth(held, width)) -
                 static_cast<std::int64_t>(held.size() <= width);
      measured = end;
      if (end >= base + 64) break;
      other &= ~std::uint64_t{0} << (end - base);
    }
  }
  if (final_start < size) {
    fitting += FitsWidth(lines.substr(final_start), width);
  }
  return fitting;
}

#if defined(NIMBREL_AVX2)
// With the processor's own population count (every processor with AVX2
// has one) rather than the library's.
__attribute__((target("avx2,popcnt"))) std::int64_t CountFittingNarrowAvx2(
    std::string_view lines, std::size_t width) {
  return CountFittingNarrow(lines, width);
}
#endif

std::int64_t CountFittingLines(std::string_view lines, std::size_t width) {
  if (width >= 63) return WalkFittingLines(lines, width);
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) return CountFittingNarrowAvx2(lines, width);
#endif
  return CountFittingNarrow(lines, width);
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
  const auto at_most = static_cast<std::int64_t>(choice_.max_length);
  const auto at_least = static_cast<std::int64_t>(choice_.min_length);
  return (at_most == 0 || length <= at_most) &&
         (at_least == 0 || length >= at_least);
}

std::uint64_t TaglineSampler::HashOf(std::string_view line) const {
  return drawn_ != nullptr || distinct_ || choice_.daily ? HashBytes(line) : 0;
}

std::int64_t TaglineSampler::FittingLinesIn(std::string_view lines) const {
  return CountFittingLines(lines, choice_.max_width);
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

std::size_t TaglineSampler::DrawnIndex(std::uint64_t hash) const {
  const std::size_t mask = drawn_slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::size_t held = drawn_slots_[slot];
    if (held == 0) return kNotDrawn;
    if ((*drawn_)[held - 1] == hash) return held - 1;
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
