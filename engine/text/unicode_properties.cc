// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/unicode_properties.h"

#if NIMBREL_ICU
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>
#endif

#include "engine/text/utf8.h"

namespace nimbrel::unicode {

#if NIMBREL_ICU

namespace {

// Answers character property questions and splits UTF-8 into grapheme clusters, with two
// definitions of the same functions of which NIMBREL_ICU picks one. The ICU half queries that
// library for each code point and walks text with one break iterator per thread; the other half
// reads the tables. Cluster walks report byte offsets through a plain function pointer and `data`,
// so callers see the same interface in both builds.
UChar32 Icu(char32_t cp) { return static_cast<UChar32>(cp); }

struct BreakIteratorCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// The grapheme cluster boundaries of ICU, opened once per thread.
UBreakIterator* Clusters() {
  // An iterator carries its text and position, so threads cannot share one. A failed open leaves
  // null for the thread's lifetime, as the initializer runs once.
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> clusters(
      [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return U_SUCCESS(status) ? it : nullptr;
      }());
  return clusters.get();
}

}  // namespace

char32_t SimpleFold(char32_t cp) {
  return static_cast<char32_t>(u_foldCase(Icu(cp), U_FOLD_CASE_DEFAULT));
}

// Only a case-sensitive character (ICU's set: the source or the target of
// a simple case mapping, a few thousand) can fold to another, so that set
// spares a pass over all of Unicode; without it, every code point is
// visited.
std::vector<FoldPair> FoldPairs() {
  std::vector<FoldPair> pairs;
  auto visit = [&](char32_t cp) {
    // The full pass below crosses the surrogates, which are not characters.
    if (cp >= 0xD800 && cp <= 0xDFFF) return;
    const char32_t folded = SimpleFold(cp);
    if (folded != cp) pairs.push_back({cp, folded});
  };
  UErrorCode status = U_ZERO_ERROR;
  USet* sensitive = uset_openEmpty();
  uset_applyIntPropertyValue(sensitive, UCHAR_CASE_SENSITIVE, 1, &status);
  if (U_SUCCESS(status)) {
    for (std::int32_t r = 0; r < uset_getRangeCount(sensitive); ++r) {
      // An empty range to begin with: the loop visits nothing if ICU fills in neither end.
      UChar32 first = 0;
      UChar32 last = -1;
      uset_getItem(sensitive, r, &first, &last, nullptr, 0, &status);
      for (UChar32 cp = first; cp <= last; ++cp) visit(char32_t(cp));
    }
  } else {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) visit(cp);
  }
  uset_close(sensitive);
  return pairs;
}

std::size_t Columns(char32_t cp) {
  // The category goes before the width because some marks are also East Asian wide: U+3099 must
  // give 0, not 2.
  switch (u_charType(Icu(cp))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return 0;
    default:
      break;
  }
  // Hangul vowels and final consonants join the syllable before them.
  if (cp >= 0x1160 && cp <= 0x11FF) return 0;
  switch (u_getIntPropertyValue(Icu(cp), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    default:
      return 1;
  }
}

bool IsSpacingMark(char32_t cp) {
  return u_charType(Icu(cp)) == U_COMBINING_SPACING_MARK;
}

bool IsRegionalIndicator(char32_t cp) {
  return u_hasBinaryProperty(Icu(cp), UCHAR_REGIONAL_INDICATOR);
}

// This property also holds for the digits, # and *.
bool IsEmoji(char32_t cp) { return u_hasBinaryProperty(Icu(cp), UCHAR_EMOJI); }

bool IsExtendedPictographic(char32_t cp) {
  return u_hasBinaryProperty(Icu(cp), UCHAR_EXTENDED_PICTOGRAPHIC);
}

void ForEachClusterOf(const unsigned char* p, std::size_t size,
                      ClusterVisit visit, void* data) {
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, reinterpret_cast<const char*>(p),
                 static_cast<int64_t>(size), &status);
  // The iterator is shared by all calls on this thread, so `visit` must not start another walk:
  // that would move this one.
  UBreakIterator* clusters = Clusters();
  if (clusters != nullptr && U_SUCCESS(status)) {
    ubrk_setUText(clusters, &text, &status);
  }
  if (clusters == nullptr || U_FAILURE(status)) {
    // Without ICU's data, each character on its own.
    for (std::size_t at = 0; at < size;) {
      // Valid UTF-8 gives 1 to 4 here; a malformed sequence would give 0 and `at` would stand
      // still.
      const std::size_t length = Utf8SequenceLength(p + at, p + size);
      visit(data, at, at + length);
      at += length;
    }
  } else {
    // Over a UTF-8 UText the boundaries are byte offsets. For "e", U+0301, "a" they are 0, 3, 4,
    // giving [0, 3) and [3, 4); empty text gives no visit.
    for (std::int32_t from = ubrk_first(clusters), to = ubrk_next(clusters);
         to != UBRK_DONE; from = to, to = ubrk_next(clusters)) {
      visit(data, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    }
  }
  utext_close(&text);
}

#else  // the generated tables

char32_t SimpleFold(char32_t cp) { return unicode_tables::SimpleFold(cp); }

std::vector<FoldPair> FoldPairs() {
  // The span views the tables' own array; the caller gets a copy.
  const auto pairs = unicode_tables::FoldPairs();
  return {pairs.begin(), pairs.end()};
}

std::size_t Columns(char32_t cp) { return unicode_tables::FactsOf(cp).columns; }

bool IsSpacingMark(char32_t cp) {
  return unicode_tables::FactsOf(cp).spacing_mark;
}

bool IsRegionalIndicator(char32_t cp) {
  return unicode_tables::FactsOf(cp).grapheme_break ==
         unicode_tables::GraphemeBreak::kRegionalIndicator;
}

bool IsEmoji(char32_t cp) { return unicode_tables::FactsOf(cp).emoji; }

bool IsExtendedPictographic(char32_t cp) {
  return unicode_tables::FactsOf(cp).extended_pictographic;
}

void ForEachClusterOf(const unsigned char* p, std::size_t size,
                      ClusterVisit visit, void* data) {
  for (std::size_t at = 0; at < size;) {
    // At least 1 even for a stray byte, so the loop ends. Four regional indicators, 16 bytes, come
    // out as [0, 8) and [8, 16).
    const std::size_t length = unicode_tables::ClusterLength(p + at, p + size);
    visit(data, at, at + length);
    at += length;
  }
}

#endif

}  // namespace nimbrel::unicode
