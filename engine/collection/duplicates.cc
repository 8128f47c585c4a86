// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/duplicates.h"

#include <errno.h>

#include <algorithm>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/collection/tagline_hash.h"
#include "engine/lines/file_error.h"
#include "engine/system/file_io.h"
#include "engine/system/file_open.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

namespace {

// Groups equal taglines through a hash table and can spill the places of repeats to disk. Add
// reduces a tagline to its compared form, hashes it and probes the slots: a new one is stored with
// its first place, a met one only raises a count and appends to the repeats. When the repeats in
// memory reach the limit they are written to an unnamed file, and VisitGroups later reads that
// file and the rest in memory, in the order added. Folding, when on, affects only the comparison;
// the text kept is the one first met.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// How many repeats are read back from the file at a time.
constexpr std::size_t kReadBack = 1 << 16;

// Opens a file without a name for the repeats put aside, in the system's
// temporary folder; `folder` names it (for errors).
FileHandle OpenAside(std::string& folder) {
  FileHandle file = OpenAnonymousFile(folder);
  if (!file.is_open()) ThrowFileError(errno, folder);
  return file;
}

// The key of a tagline of ASCII without a tab whose spaces stand one by
// one inside it (most taglines): the tagline lowercased, 16 bytes a step.
// False for any other, which AsciiKey or FoldCase then take.
bool SingleSpacedAsciiKey(std::string_view tagline, std::string& key) {
  const auto* p = reinterpret_cast<const unsigned char*>(tagline.data());
  const std::size_t n = tagline.size();
  if (n == 0 || p[0] == ' ' || p[n - 1] == ' ') return false;
  key.resize(n);
  char* out = key.data();
  bool space_before = false;
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const int tabs = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    if ((_mm_movemask_epi8(v) | tabs) != 0) return false;
    const int spaces = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    if ((spaces & (spaces >> 1)) != 0 || (space_before && (spaces & 1) != 0)) {
      return false;
    }
    space_before = (spaces >> 15) != 0;
    // ASCII alone: as signed bytes, A to Z are above 40 and below 5B.
    const __m128i upper =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                      _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + k),
        _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
  }
#endif
  for (; k < n; ++k) {
    const unsigned char c = p[k];
    if (c >= 0x80 || c == '\t' || (c == ' ' && space_before)) return false;
    space_before = c == ' ';
    out[k] = static_cast<char>(LowerAscii(c));
  }
  return true;
}

// A tagline of ASCII alone (most are) is folded and its blanks run
// together in one pass.
bool AsciiKey(std::string_view tagline, std::string& key) {
  for (char c : tagline) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  key.resize(tagline.size());
  std::size_t out = 0;
  bool blank = false;
  for (char c : tagline) {
    if (IsBlank(c)) {
      // A blank is only remembered here and written before the next other character, so leading
      // and trailing ones drop out: "  A \tb " becomes "a b".
      blank = out > 0;
      continue;
    }
    if (blank) key[out++] = ' ';
    blank = false;
    key[out++] = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
  }
  key.resize(out);
  return true;
}

}  // namespace

void TaglineKey(std::string_view tagline, std::string& key) {
  if (SingleSpacedAsciiKey(tagline, key) || AsciiKey(tagline, key)) return;
  FoldCase(tagline, key);
  std::size_t out = 0;
  bool blank = false;
  for (char c : key) {
    if (IsBlank(c)) {
      blank = out > 0;
      continue;
    }
    if (blank) key[out++] = ' ';
    blank = false;
    key[out++] = c;
  }
  key.resize(out);
}

namespace {

constexpr std::size_t kKeyPiece = 1 << 16;

// A key's hash as KeyHash gives it, from the key a piece at a time.
class KeyHasher {
 public:
  void Add(std::string_view piece) {
    while (!piece.empty()) {
      const std::size_t room = kKeyPiece - held_.size();
      held_.append(piece.substr(0, room));
      piece.remove_prefix(std::min(room, piece.size()));
      if (held_.size() == kKeyPiece) {
        hash_ = HashBytes(held_, hash_);
        held_.clear();
      }
    }
  }
  std::uint64_t Finish() const { return HashBytes(held_, hash_); }

 private:
  std::string held_;
  std::uint64_t hash_ = 0;
};

// True when the pieces of the key of `text` spell `key`.
bool KeySpells(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  bool same = true;
  ForEachKeyPiece(text, [&](std::string_view piece) {
    same = same && key.substr(at, piece.size()) == piece;
    at += piece.size();
  });
  return same && at == key.size();
}

}  // namespace

void ForEachKeyPiece(std::string_view text,
                     const std::function<void(std::string_view)>& visit) {
  std::string key;
  bool given = false;  // a piece of the key has been given
  bool blank = false;  // blanks since the last piece given
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + kKeyPiece);
    // Never inside a character: past at most three continuation bytes,
    // none of a sequence that began before them goes on.
    for (int k = 0; k < 3 && end < text.size() &&
                    (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++k) {
      ++end;
    }
    const std::string_view piece = text.substr(at, end - at);
    at = end;
    // Folding is character by character, so the pieces' keys joined are
    // the key, but for the blanks between them: one space, none at the
    // ends.
    TaglineKey(piece, key);
    blank = blank || IsBlank(piece.front());
    if (!key.empty()) {
      if (given && blank) visit(" ");
      visit(key);
      given = true;
      blank = false;
    }
    blank = blank || IsBlank(piece.back());
  }
}

std::uint64_t KeyHash(std::string_view key) {
  // As KeyHasher hashes it, without copying a byte.
  std::uint64_t hash = 0;
  for (; key.size() >= kKeyPiece; key.remove_prefix(kKeyPiece)) {
    hash = HashBytes(key.substr(0, kKeyPiece), hash);
  }
  return HashBytes(key, hash);
}

TaglineKeys::TaglineKeys(std::span<const std::string> texts)
    : texts_(texts), keys_(texts.size()), first_like_(texts.size()) {
  firsts_.reserve(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::uint64_t hash;
    if (texts[k].size() <= kKeptText) {
      TaglineKey(texts[k], keys_[k]);
      hash = KeyHash(keys_[k]);
    } else {
      KeyHasher hasher;
      ForEachKeyPiece(texts[k],
                      [&](std::string_view piece) { hasher.Add(piece); });
      hash = hasher.Finish();
    }
    first_like_[k] = k;
    auto [at, end] = firsts_.equal_range(hash);
    for (; at != end; ++at) {
      if (SameKeys(at->second, k)) {
        first_like_[k] = at->second;
        break;
      }
    }
    if (first_like_[k] == k) firsts_.emplace(hash, k);
  }
}

bool TaglineKeys::KeyIs(std::size_t k, std::string_view key) const {
  if (texts_[k].size() <= kKeptText) return keys_[k] == key;
  return KeySpells(texts_[k], key);
}

bool TaglineKeys::SameKeys(std::size_t j, std::size_t k) const {
  if (texts_[j].size() <= kKeptText) return KeyIs(k, keys_[j]);
  if (texts_[k].size() <= kKeptText) return KeyIs(j, keys_[k]);
  // Two long texts with keys of one hash: one key is made whole.
  std::string key;
  TaglineKey(texts_[j], key);
  return KeyIs(k, key);
}

std::size_t TaglineKeys::Find(std::string_view key) const {
  auto [at, end] = firsts_.equal_range(KeyHash(key));
  for (; at != end; ++at) {
    if (KeyIs(at->second, key)) return at->second;
  }
  return npos;
}

// When folding, the result is a view into `scratch` and lasts only until that string changes. This
// is why the tagline sought and the one held use separate strings, key_ and other_key_.
std::string_view DuplicateFinder::Form(std::string_view tagline,
                                       std::string& scratch) const {
  if (!fold_) return tagline;
  TaglineKey(tagline, scratch);
  return scratch;
}

std::size_t DuplicateFinder::Probe(std::string_view tagline,
                                   std::string_view form, std::uint64_t hash,
                                   bool* found) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) {
      *found = false;
      return slot;
    }
    // Another hash's slot, told by its high half without reading its text.
    if (held >> 32 != hash >> 32) continue;
    const std::size_t index = (held & 0xFFFFFFFFu) - 1;
    const Distinct& d = distinct_[index];
    // The same bytes (most repeats) have the same form without folding
    // the held text again.
    if (d.hash == hash &&
        (TextOf(d) == tagline || Form(TextOf(d), other_key_) == form)) {
      *found = true;
      return index;
    }
  }
}

void DuplicateFinder::Grow() {
  std::vector<std::uint64_t> slots(
      std::max<std::size_t>(1024, slots_.size() * 2));
  const std::size_t mask = slots.size() - 1;
  for (std::size_t k = 0; k < distinct_.size(); ++k) {
    std::size_t slot = distinct_[k].hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = SlotOf(distinct_[k].hash, k);
  }
  slots_ = std::move(slots);
}

void DuplicateFinder::Add(std::string_view tagline, TaglinePlace place) {
  if (tagline.empty()) return;
  // At most half the slots in use keeps the probes short.
  if (2 * (distinct_.size() + 1) > slots_.size()) Grow();
  const std::string_view form = Form(tagline, key_);
  const std::uint64_t hash = HashBytes(form);
  bool found;
  const std::size_t at = Probe(tagline, form, hash, &found);
  if (found) {
    ++distinct_[at].count;
    repeats_.push_back({static_cast<std::uint32_t>(at), place});
    if (repeats_.size() >= held_places_) PutAside();
    return;
  }
  slots_[at] = SlotOf(hash, distinct_.size());
  distinct_.push_back({hash, texts_.size(), tagline.size(), place, 1});
  texts_.append(tagline);
}

bool DuplicateFinder::Holds(std::string_view tagline) {
  // Before the first Add there are no slots to probe.
  if (distinct_.empty() || tagline.empty()) return false;
  const std::string_view form = Form(tagline, key_);
  bool found;
  Probe(tagline, form, HashBytes(form), &found);
  return found;
}

DuplicateFinder::DuplicateFinder(bool fold, std::size_t held_places)
    : fold_(fold), held_places_(std::max<std::size_t>(held_places, 1)) {}

DuplicateFinder::~DuplicateFinder() = default;

void DuplicateFinder::PutAside() {
  if (!aside_.is_open()) aside_ = OpenAside(aside_folder_);
  if (!WriteAllAt(aside_.get(), repeats_.data(),
                  repeats_.size() * sizeof(Repeat),
                  static_cast<off_t>(put_aside_ * sizeof(Repeat)))) {
    ThrowFileError(errno, aside_folder_);
  }
  put_aside_ += repeats_.size();
  repeats_.clear();
}

void DuplicateFinder::ForEachRepeat(
    const std::function<void(const Repeat&)>& visit) const {
  if (put_aside_ > 0) {
    auto block = std::make_unique_for_overwrite<Repeat[]>(kReadBack);
    for (std::uint64_t done = 0; done < put_aside_;) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(put_aside_ - done, kReadBack));
      const ssize_t got =
          ReadSomeAt(aside_.get(), block.get(), want * sizeof(Repeat),
                     static_cast<off_t>(done * sizeof(Repeat)));
      if (got <= 0 || got % sizeof(Repeat) != 0) {
        ThrowFileError(got < 0 ? errno : EIO, aside_folder_);
      }
      const std::size_t count = static_cast<std::size_t>(got) / sizeof(Repeat);
      for (std::size_t k = 0; k < count; ++k) visit(block[k]);
      done += count;
    }
  }
  for (const Repeat& repeat : repeats_) visit(repeat);
}

// The groups go out in runs whose places fit in memory (all of them when
// none were put aside), each run read back in one pass over the repeats; a
// group too large for any run goes alone, its places passed on as they are
// read.
void DuplicateFinder::VisitGroups(
    const std::function<void(std::string_view, std::uint64_t)>& group,
    const std::function<void(TaglinePlace)>& place) const {
  std::vector<std::uint32_t> repeated;  // in the order first met
  for (std::size_t k = 0; k < distinct_.size(); ++k) {
    if (distinct_[k].count > 1)
      repeated.push_back(static_cast<std::uint32_t>(k));
  }
  constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> in_run(distinct_.size(), kNone);
  for (std::size_t first = 0; first < repeated.size();) {
    std::size_t end = first + 1;
    std::uint64_t places = distinct_[repeated[first]].count;
    while (end < repeated.size() &&
           (put_aside_ == 0 ||
            places + distinct_[repeated[end]].count <= held_places_)) {
      places += distinct_[repeated[end]].count;
      ++end;
    }
    if (end == first + 1 && put_aside_ > 0) {
      const std::uint32_t alone = repeated[first];
      const Distinct& d = distinct_[alone];
      group(TextOf(d), d.count);
      place(d.first);
      ForEachRepeat([&](const Repeat& repeat) {
        if (repeat.distinct == alone) place(repeat.place);
      });
      first = end;
      continue;
    }
    // The run's places in one array, each group's from where the counts
    // before it end: `filled` says where its next place goes.
    std::vector<TaglinePlace> gathered(places);
    std::vector<std::size_t> filled(end - first);
    for (std::size_t k = first, at = 0; k < end; ++k) {
      in_run[repeated[k]] = static_cast<std::uint32_t>(k - first);
      filled[k - first] = at;
      gathered[filled[k - first]++] = distinct_[repeated[k]].first;
      at += distinct_[repeated[k]].count;
    }
    ForEachRepeat([&](const Repeat& repeat) {
      const std::uint32_t at = in_run[repeat.distinct];
      if (at != kNone) gathered[filled[at]++] = repeat.place;
    });
    std::size_t from = 0;
    for (std::size_t k = first; k < end; ++k) {
      const Distinct& d = distinct_[repeated[k]];
      group(TextOf(d), d.count);
      for (std::size_t at = from; at < from + d.count; ++at) {
        place(gathered[at]);
      }
      from += d.count;
      in_run[repeated[k]] = kNone;
    }
    first = end;
  }
}

std::vector<DuplicateGroup> DuplicateFinder::Groups() const {
  std::vector<DuplicateGroup> groups;
  // Relies on VisitGroups announcing each group before its places, so the last group is the one
  // being filled.
  VisitGroups(
      [&](std::string_view text, std::uint64_t count) {
        DuplicateGroup& group = groups.emplace_back();
        group.text.assign(text);
        group.places.reserve(count);
      },
      [&](TaglinePlace place) { groups.back().places.push_back(place); });
  return groups;
}

}  // namespace nimbrel
