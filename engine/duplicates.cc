// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/duplicates.h"

#include <algorithm>

#include "engine/tagline_hash.h"
#include "engine/text.h"

namespace nimbrel {

namespace {

// Groups taglines that occur more than once, comparing them byte for byte or, with fold_ set, by a
// key with case folded and blanks collapsed. Add looks each one up in an open-addressed table
// whose slots hold 0 when free, else one more than an index into distinct_. A first occurrence
// goes to distinct_ and its text to texts_, a later one to repeats_, and Groups joins the two.
// Holds probes the same table without adding.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
      // A blank is only noted here and written before the next other character, so leading and
      // trailing runs vanish: " A \t b " becomes "a b".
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
  if (AsciiKey(tagline, key)) return;
  FoldCase(tagline, key);
  std::size_t out = 0;
  bool blank = false;
  // Compacts key in place: a space written stands for at least one blank already read, so writing
  // never overtakes reading.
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

// The result views either the tagline or scratch, so it holds only until scratch is next written;
// Probe therefore uses other_key_ while form may view key_.
std::string_view DuplicateFinder::Form(std::string_view tagline,
                                       std::string& scratch) const {
  if (!fold_) return tagline;
  TaglineKey(tagline, scratch);
  return scratch;
}

// Returns the index in distinct_ when found, else the free slot where the search ended. Needs a
// non-empty table with a free slot, or the loop would not end.
std::size_t DuplicateFinder::Probe(std::string_view tagline,
                                   std::string_view form, std::uint64_t hash,
                                   bool* found) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) {
      *found = false;
      return slot;
    }
    const Distinct& d = distinct_[held - 1];
    // The same bytes (most repeats) have the same form without folding
    // the held text again.
    if (d.hash == hash &&
        (TextOf(d) == tagline || Form(TextOf(d), other_key_) == form)) {
      *found = true;
      return held - 1;
    }
  }
}

// Sizes stay powers of two, as the masks require: 1024 at first, then 2048 on the next Add once
// 512 entries are held.
void DuplicateFinder::Grow() {
  std::vector<std::uint32_t> slots(
      std::max<std::size_t>(1024, slots_.size() * 2));
  const std::size_t mask = slots.size() - 1;
  for (std::size_t k = 0; k < distinct_.size(); ++k) {
    std::size_t slot = distinct_[k].hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(k + 1);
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
    return;
  }
  slots_[at] = static_cast<std::uint32_t>(distinct_.size() + 1);
  // The text's offset is the size of texts_ before the append, so this must come first.
  distinct_.push_back({hash, texts_.size(), tagline.size(), place, 1});
  texts_.append(tagline);
}

bool DuplicateFinder::Holds(std::string_view tagline) {
  if (distinct_.empty() || tagline.empty()) return false;
  const std::string_view form = Form(tagline, key_);
  bool found;
  Probe(tagline, form, HashBytes(form), &found);
  return found;
}

std::vector<DuplicateGroup> DuplicateFinder::Groups() const {
  std::vector<DuplicateGroup> groups;
  std::vector<std::size_t> group_of(distinct_.size(), SIZE_MAX);
  for (std::size_t k = 0; k < distinct_.size(); ++k) {
    const Distinct& d = distinct_[k];
    if (d.count < 2) continue;
    group_of[k] = groups.size();
    DuplicateGroup& group = groups.emplace_back();
    group.text.assign(TextOf(d));
    group.places.reserve(d.count);
    group.places.push_back(d.first);
  }
  for (const Repeat& repeat : repeats_) {
    // A repeat has raised its entry's count to at least 2, so group_of holds a real index here.
    groups[group_of[repeat.distinct]].places.push_back(repeat.place);
  }
  return groups;
}

}  // namespace nimbrel
