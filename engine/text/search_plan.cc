// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/search_plan.h"

#include <algorithm>

namespace nimbrel {

namespace {

// How often a byte stands in English text, roughly, per 10000 bytes: the
// space most of all, small letters by their frequency in English, capitals
// a tenth as often.
int EnglishFrequency(unsigned char c) {
  static constexpr std::string_view kLetters = "zqxjkvbpygfwmucldrhsnioate";
  static constexpr int kLetterFrequency[26] = {
      6,   8,   12,  12,  62,  78,  119, 154, 159, 162, 178, 189, 193,
      221, 222, 322, 340, 479, 487, 506, 540, 558, 601, 654, 725, 1016};
  if (c == ' ') return 1700;
  if (c >= 'a' && c <= 'z') return kLetterFrequency[kLetters.find(char(c))];
  if (c >= 'A' && c <= 'Z') return EnglishFrequency(c + 32) / 10 + 1;
  if (c >= '0' && c <= '9') return 20;
  if (c >= 0x80) return 10;
  return c < 0x20 ? 1 : 30;
}

}  // namespace

ByteFrequencies::ByteFrequencies() {
  for (unsigned b = 0; b < 256; ++b) {
    rate_[b] = EnglishFrequency(static_cast<unsigned char>(b)) / 10000.0;
  }
}

ByteFrequencies ByteFrequencies::Of(std::string_view sample) {
  ByteFrequencies frequencies;
  if (sample.size() < kLeast) return frequencies;
  // Four tables, so that runs of one byte do not wait on one counter.
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  const auto* p = reinterpret_cast<const unsigned char*>(sample.data());
  std::size_t k = 0;
  for (; k + 4 <= sample.size(); k += 4) {
    ++counts[0][p[k]];
    ++counts[1][p[k + 1]];
    ++counts[2][p[k + 2]];
    ++counts[3][p[k + 3]];
  }
  for (; k < sample.size(); ++k) ++counts[0][p[k]];
  // A byte the sample lacks may still stand in the rest: rare, not absent.
  const double size = static_cast<double>(sample.size());
  for (unsigned b = 0; b < 256; ++b) {
    const std::uint32_t count =
        counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
    frequencies.rate_[b] = (count + 0.25) / size;
  }
  return frequencies;
}

AsciiPlan PlanAscii(std::string_view lower,
                    const ByteFrequencies& frequencies) {
  // The search folds a letter's byte (x | 0x20), so both cases pass.
  auto rate = [&](std::size_t k) {
    const auto c = static_cast<unsigned char>(lower[k]);
    return IsAsciiLetter(c) ? frequencies.FoldedRate(c) : frequencies.Rate(c);
  };
  AsciiPlan plan;
  for (std::size_t k = 1; k < lower.size(); ++k) {
    if (rate(k) < rate(plan.rare_first)) plan.rare_first = k;
  }
  // Letters next to each other go together in text ("ch" in German, "th"
  // in English): the second is rare where it stands apart from the first.
  auto paired = [&](std::size_t k) {
    const std::size_t apart =
        k > plan.rare_first ? k - plan.rare_first : plan.rare_first - k;
    return rate(k) * (apart == 1 ? 4 : apart == 2 ? 2 : 1);
  };
  plan.rare_second = plan.rare_first == 0 ? lower.size() - 1 : 0;
  for (std::size_t k = 0; k < lower.size(); ++k) {
    if (k != plan.rare_first && paired(k) < paired(plan.rare_second)) {
      plan.rare_second = k;
    }
  }
  return plan;
}

// A letter that has only ASCII spellings stands as one byte in either
// case; one with more (s, k) brings the bytes of its other spellings (the
// long s, the Kelvin sign), and moves what follows by their lengths, which
// the offsets after it take in too.
std::vector<ByteSet> PossibleBytes(const SpellingsOfEach& spellings,
                                   std::size_t from) {
  std::vector<ByteSet> bytes(kOffsets);
  std::vector<std::size_t> starts{0};  // where the next character may begin
  std::size_t shortest = 0;            // the fewest bytes of any match
  for (std::size_t c = from; c < spellings.size(); ++c) {
    std::size_t fewest = 4;
    std::vector<std::size_t> next;
    for (const Spelling& spelling : spellings[c]) {
      fewest = std::min(fewest, spelling.length);
      for (std::size_t start : starts) {
        for (std::size_t k = 0; k < spelling.length; ++k) {
          if (start + k >= kOffsets) break;
          const unsigned byte = spelling.at(k);
          bytes[start + k][byte / 64] |= std::uint64_t{1} << (byte % 64);
        }
        if (start + spelling.length < kOffsets) {
          next.push_back(start + spelling.length);
        }
      }
    }
    shortest += fewest;
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    starts = std::move(next);
    if (starts.empty() || shortest >= kOffsets) break;
  }
  bytes.resize(std::min(shortest, kOffsets));
  return bytes;
}

std::vector<std::size_t> PossibleLengths(const SpellingsOfEach& spellings,
                                         std::size_t count) {
  std::vector<std::size_t> lengths{0};
  for (std::size_t c = 0; c < count; ++c) {
    std::vector<std::size_t> next;
    for (const Spelling& spelling : spellings[c]) {
      for (std::size_t length : lengths) {
        next.push_back(length + spelling.length);
      }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    lengths = std::move(next);
  }
  return lengths;
}

namespace {

// An offset as the scan tests it, and the share of places that pass.
struct Candidate {
  Anchor anchor;
  double rate = 0;
  bool leads = false;      // every byte begins a sequence (C0 to FF)
  bool continues = false;  // every byte continues one (80 to BF)
};

// The offsets of `bytes` whose bytes fold to four values or fewer, rarest
// first.
std::vector<Candidate> Candidates(const std::vector<ByteSet>& bytes,
                                  const ByteFrequencies& frequencies) {
  std::vector<Candidate> candidates;
  for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
    Candidate candidate;
    candidate.anchor.offset = offset;
    std::vector<unsigned char>& folded = candidate.anchor.folded;
    for (unsigned b = 0; b < 256 && folded.size() <= 4; ++b) {
      const auto value = static_cast<unsigned char>(b | 0x20);
      if (!Holds(bytes[offset], b) ||
          std::find(folded.begin(), folded.end(), value) != folded.end()) {
        continue;
      }
      folded.push_back(value);
      candidate.rate += frequencies.FoldedRate(value);
    }
    candidate.leads = candidate.continues = true;
    for (unsigned b = 0; b < 256; ++b) {
      if (!Holds(bytes[offset], b)) continue;
      candidate.leads &= b >= 0xC0;
      candidate.continues &= b >= 0x80 && b < 0xC0;
    }
    if (!folded.empty() && folded.size() <= 4) {
      candidates.push_back(std::move(candidate));
    }
  }
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const Candidate& x, const Candidate& y) { return x.rate < y.rate; });
  return candidates;
}

// Bytes near each other go together in text ("ion", "st", a letter's two
// bytes): how many times more often an offset agrees with those chosen
// than its rate alone would have it.
double Together(const std::vector<Anchor>& chosen, std::size_t offset) {
  double factor = 1;
  for (const Anchor& a : chosen) {
    const std::size_t apart =
        a.offset > offset ? a.offset - offset : offset - a.offset;
    factor *= apart == 1 ? 4 : apart == 2 ? 2 : 1;
  }
  return factor;
}

struct Choice {
  std::vector<Anchor> anchors;
  double cost = 1e9;
};

// The next anchor of round `round` (the first two take two folded bytes,
// the third up to four): the rarest not yet taken, apart from those
// chosen where one is; candidates.size() when none is left.
std::size_t NextAnchor(const std::vector<Candidate>& candidates,
                       const std::vector<bool>& taken,
                       const std::vector<Anchor>& chosen, std::size_t round) {
  static constexpr std::size_t kTests[3] = {2, 2, 4};
  auto usable = [&](std::size_t k) {
    return !taken[k] && candidates[k].anchor.folded.size() <= kTests[round];
  };
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (usable(k) && Together(chosen, candidates[k].anchor.offset) < 4) {
      return k;
    }
  }
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (usable(k)) return k;
  }
  return candidates.size();
}

// One to three anchors for a base whose distance from the start of a
// match takes `starts` values: rarest first, as many as cost least.
Choice ChooseAnchors(const std::vector<Candidate>& candidates,
                     std::size_t starts) {
  Choice best;
  std::vector<Anchor> chosen;
  std::vector<bool> taken(candidates.size(), false);
  double rate = static_cast<double>(starts);
  int tests = 0;
  for (std::size_t round = 0; round < 3; ++round) {
    const std::size_t pick = NextAnchor(candidates, taken, chosen, round);
    if (pick == candidates.size()) break;
    const Candidate& candidate = candidates[pick];
    // A lead byte and the continuation byte after it are one character's:
    // the one all but tells the other, and the second tested adds nothing.
    bool told = false;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (!taken[k]) continue;
      const Candidate& other = candidates[k];
      told |= (candidate.leads && other.continues &&
               other.anchor.offset == candidate.anchor.offset + 1) ||
              (candidate.continues && other.leads &&
               candidate.anchor.offset == other.anchor.offset + 1);
    }
    if (!told) {
      rate *= std::min(
          1.0, candidate.rate * Together(chosen, candidate.anchor.offset));
    }
    taken[pick] = true;
    chosen.push_back(candidate.anchor);
    // What the scan costs for 32 places, roughly: a load and two steps
    // for each test (as the scan makes them: the third anchor two or
    // four), and some 80 for each place that passes and is checked (a
    // mispredicted branch, the bytes every offset can hold, the folded
    // comparison; measured: with 40, "Zwetschgenkuchen" took one anchor
    // and 111 ms on 512 MiB of German and Russian, with 80 two and 67).
    const int made = static_cast<int>(candidate.anchor.folded.size());
    tests += round < 2 ? made : made <= 2 ? 2 : 4;
    const double cost =
        static_cast<double>(chosen.size() + 2 * tests) + rate * 32 * 80;
    if (cost < best.cost) {
      best.cost = cost;
      best.anchors = chosen;
    }
  }
  return best;
}

// The share of places where a spelling stands: no more than its rarest
// byte's (a single byte's own rate).
double SpellingRate(const Spelling& spelling,
                    const ByteFrequencies& frequencies) {
  return std::min(frequencies.Rate(spelling.lead()),
                  frequencies.Rate(spelling.tail()));
}

// The base character, and the next one where the base's spellings are all
// of one length (so that it begins at one offset), tested as pairs: the
// cost as ChooseAnchors counts it, a load for each byte offset and three
// steps for each spelling.
Choice ChoosePairs(const SpellingsOfEach& spellings, std::size_t base,
                   std::size_t starts, const ByteFrequencies& frequencies,
                   std::vector<PairAnchor>* pairs) {
  Choice best;
  double rate = static_cast<double>(starts);
  double steps = 0;
  std::size_t offset = 0;
  std::vector<PairAnchor> chosen;
  for (std::size_t c = base; c < spellings.size() && c < base + 2; ++c) {
    const std::vector<Spelling>& each = spellings[c];
    if (each.empty() || each.size() > kPairSpellings) break;
    double passing = 0;
    std::vector<std::size_t> tails;
    for (const Spelling& spelling : each) {
      passing += SpellingRate(spelling, frequencies);
      tails.push_back(spelling.length - 1);
    }
    std::sort(tails.begin(), tails.end());
    tails.erase(std::unique(tails.begin(), tails.end()), tails.end());
    // Letters next to each other go together, as in Together.
    rate *= std::min(1.0, passing * (chosen.empty() ? 1 : 4));
    steps += 1 + static_cast<double>(tails.size() + 3 * each.size());
    chosen.push_back({offset, each});
    const double cost = steps + rate * 32 * 80;
    if (cost < best.cost) {
      best.cost = cost;
      *pairs = chosen;
    }
    // The next character begins at one offset only after a base of one
    // length.
    if (tails.size() != 1 || offset + tails[0] + 1 >= kOffsets) break;
    offset += tails[0] + 1;
  }
  return best;
}

}  // namespace

// For each character that may serve as the base (one whose distance from
// the start of a match takes at most four values), the anchors that cost
// least from it; the cheapest base wins.
AnchorPlan PlanAnchors(const SpellingsOfEach& spellings,
                       const ByteFrequencies& frequencies) {
  AnchorPlan plan;
  plan.possible_bytes = PossibleBytes(spellings, 0);
  double best_cost = 1e9;
  for (std::size_t base = 0; base < spellings.size() && base < 8; ++base) {
    std::vector<std::size_t> lengths = PossibleLengths(spellings, base);
    if (lengths.size() > 4 || lengths.back() >= kOffsets) break;
    Choice choice =
        ChooseAnchors(Candidates(PossibleBytes(spellings, base), frequencies),
                      lengths.size());
    if (choice.cost < best_cost) {
      best_cost = choice.cost;
      plan.anchors = std::move(choice.anchors);
      plan.pairs.clear();
      plan.base_lengths = lengths;
    }
    std::vector<PairAnchor> pairs;
    const Choice paired =
        ChoosePairs(spellings, base, lengths.size(), frequencies, &pairs);
    if (paired.cost < best_cost) {
      best_cost = paired.cost;
      plan.anchors.clear();
      plan.pairs = std::move(pairs);
      plan.base_lengths = std::move(lengths);
    }
  }
  return plan;
}

}  // namespace nimbrel
