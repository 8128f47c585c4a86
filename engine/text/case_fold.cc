// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/case_fold.h"

#include <array>
#include <span>
#include <unordered_map>

#include "engine/text/unicode_properties.h"
#include "engine/text/utf8.h"

namespace nimbrel {

namespace {

// What the folding data says about the whole of Unicode, found once: the
// ASCII letters that some non-ASCII letter folds to (k for the Kelvin sign,
// s for the long s, ...), and for every folded character the others that
// fold to it.
struct FoldingFacts {
  std::array<bool, 128> ascii_targets{};
  std::unordered_map<char32_t, std::vector<char32_t>> folded_from;
};

const FoldingFacts& Folding() {
  static const FoldingFacts facts = [] {
    FoldingFacts found;
    for (const auto [cp, folded] : unicode::FoldPairs()) {
      if (cp >= 0x80 && folded < 0x80) found.ascii_targets[folded] = true;
      found.folded_from[folded].push_back(cp);
    }
    return found;
  }();
  return facts;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Up to four bytes from `p` as one number, the first byte lowest.
std::uint32_t FirstBytes(const unsigned char* p, std::size_t count) {
  std::uint32_t word = 0;
  for (std::size_t k = 0; k < count && k < 4; ++k) {
    word |= std::uint32_t{p[k]} << (8 * k);
  }
  return word;
}

Spelling SpellingOf(const std::string& bytes) {
  Spelling spelling;
  spelling.length = bytes.size();
  spelling.bytes = FirstBytes(Bytes(bytes), bytes.size());
  spelling.mask = bytes.size() == 4
                      ? ~std::uint32_t{0}
                      : (std::uint32_t{1} << (8 * bytes.size())) - 1;
  return spelling;
}

}  // namespace

char32_t FoldCharacter(char32_t cp) {
  if (cp >= kStrayByte) return cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return unicode::SimpleFold(cp);
}

bool HasSpellingBeyondAscii(unsigned char lower) {
  return lower < 0x80 && Folding().ascii_targets[lower];
}

std::vector<Spelling> Spellings(char32_t folded) {
  if (folded >= kStrayByte) {
    return {SpellingOf(std::string(1, static_cast<char>(folded - kStrayByte)))};
  }
  std::vector<Spelling> spellings;
  if (FoldCharacter(folded) == folded)
    spellings.push_back(SpellingOf(EncodeUtf8(folded)));
  const auto& from = Folding().folded_from;
  if (auto found = from.find(folded); found != from.end()) {
    for (char32_t cp : found->second) {
      spellings.push_back(SpellingOf(EncodeUtf8(cp)));
    }
  }
  return spellings;
}

std::size_t SpelledAt(const std::vector<Spelling>& spellings,
                      const unsigned char* p, const unsigned char* end) {
  const std::uint32_t word = FirstBytes(p, static_cast<std::size_t>(end - p));
  for (const Spelling& spelling : spellings) {
    if (static_cast<std::size_t>(end - p) >= spelling.length &&
        (word & spelling.mask) == spelling.bytes) {
      return spelling.length;
    }
  }
  return 0;
}

// Folding is idempotent and UTF-8 is prefix-free, and a stray byte stays
// stray in the result (the continuation bytes after it are kept as they
// were, and a folded character begins with a byte that cannot continue a
// sequence), so equal results mean equal folded texts.
void FoldCase(std::string_view text, std::string& folded) {
  folded.clear();
  folded.reserve(text.size());
  const unsigned char* p = Bytes(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      // A run of ASCII at once.
      const unsigned char* run = p;
      while (run < end && *run < 0x80) ++run;
      const std::size_t at = folded.size();
      folded.resize(at + static_cast<std::size_t>(run - p));
      for (char& c : std::span(folded).subspan(at)) {
        c = static_cast<char>(LowerAscii(*p++));
      }
      continue;
    }
    std::size_t length;
    const char32_t cp = FoldCharacter(DecodeCharacter(p, end, &length));
    if (cp >= kStrayByte) {
      folded += static_cast<char>(*p);
    } else {
      folded += EncodeUtf8(cp);
    }
    p += length;
  }
}

}  // namespace nimbrel
