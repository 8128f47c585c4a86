// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/system/file_handle.h"

namespace nimbrel {

// The form two taglines share when they differ only in letter case (as
// Find folds it) and in runs of spaces and tabs: folded, every run of
// blanks made one space, none at either end. Put into `key`.
void TaglineKey(std::string_view tagline, std::string& key);

// The keys of a list of texts, found by hashing, so that looking up each
// of n texts or lines costs about its length, never n comparisons: which
// text first has a given key, and which text first has the key of another.
// A long text's key is never held whole: it is made a piece at a time
// whenever it is hashed or compared, so a tagline of hundreds of megabytes
// costs no second copy for its key.
class TaglineKeys {
 public:
  // The texts must stay where they are while this lives.
  explicit TaglineKeys(std::span<const std::string> texts);

  // The index of the first text whose key is `key`; npos when none has it.
  std::size_t Find(std::string_view key) const;
  // The index of the first text with the key of text `k` (k itself when
  // no earlier one has it).
  std::size_t FirstLike(std::size_t k) const { return first_like_[k]; }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The keys of texts up to this long are kept; longer ones are made again.
  static constexpr std::size_t kKeptText = 4096;

 private:
  bool KeyIs(std::size_t k, std::string_view key) const;
  bool SameKeys(std::size_t j, std::size_t k) const;

  std::span<const std::string> texts_;
  std::vector<std::string> keys_;  // empty for a long text
  std::vector<std::size_t> first_like_;
  // The hash of each distinct key and the first text that has it.
  std::unordered_multimap<std::uint64_t, std::size_t> firsts_;
};

// TaglineKey(text) a piece at a time: `visit` gets the key's bytes in
// order, in pieces of about 64 KiB, whose concatenation is the key.
void ForEachKeyPiece(std::string_view text,
                     const std::function<void(std::string_view)>& visit);

// The hash TaglineKeys keeps of a key: HashBytes of the key for one up to
// 64 KiB long, of its 64 KiB pieces in turn for a longer one, so that a key
// given a piece at a time hashes alike.
std::uint64_t KeyHash(std::string_view key);

// Where a tagline stands: the caller's number for the file, and the line.
struct TaglinePlace {
  std::uint32_t file = 0;
  std::int64_t line = 0;
};

// A tagline met more than once: its text where first met, and every place.
struct DuplicateGroup {
  std::string text;
  std::vector<TaglinePlace> places;
};

// Finds the taglines that occur more than once among those it is given,
// by hashing: it keeps each distinct tagline once, and the places of the
// repeats. Exact taglines are equal byte for byte (as sort -u has them);
// folded ones have the same TaglineKey.
//
// Memory stays about one entry per distinct tagline however many repeats
// there are: past `held_places` repeats in memory they go to an unlinked
// temporary file (in $TMPDIR, else /var/tmp, else /tmp), and are read back
// from it group by group.
class DuplicateFinder {
 public:
  static constexpr std::size_t kHeldPlaces = std::size_t{1} << 22;

  explicit DuplicateFinder(bool fold, std::size_t held_places = kHeldPlaces);
  ~DuplicateFinder();
  DuplicateFinder(const DuplicateFinder&) = delete;
  DuplicateFinder& operator=(const DuplicateFinder&) = delete;

  // Takes one line; an empty line is no tagline and is passed over. Throws
  // FileError when a repeat cannot be put aside.
  void Add(std::string_view tagline, TaglinePlace place);

  // For each tagline met more than once, in the order they were first met:
  // `group` with its text and how often it was met, then `place` for each
  // place in the order given. Throws FileError when the places put aside
  // cannot be read back.
  void VisitGroups(const std::function<void(std::string_view text,
                                            std::uint64_t count)>& group,
                   const std::function<void(TaglinePlace place)>& place) const;

  // The same, gathered (for a small number of repeats).
  std::vector<DuplicateGroup> Groups() const;

  // True when a tagline equal to `tagline` has been added.
  bool Holds(std::string_view tagline);

 private:
  struct Distinct {
    std::uint64_t hash;
    std::size_t text_at;  // in texts_
    std::size_t text_size;
    TaglinePlace first;
    std::uint32_t count;
  };
  struct Repeat {
    std::uint32_t distinct;
    TaglinePlace place;
  };

  // The index in distinct_ of the tagline whose compared form is `form`,
  // or the slot where it would go; `*found` says which.
  std::size_t Probe(std::string_view tagline, std::string_view form,
                    std::uint64_t hash, bool* found);
  // The form compared: the tagline itself, or its key.
  std::string_view Form(std::string_view tagline, std::string& scratch) const;
  std::string_view TextOf(const Distinct& d) const {
    return std::string_view(texts_).substr(d.text_at, d.text_size);
  }
  void Grow();
  void PutAside();
  // Calls `visit` for every repeat, in the order added.
  void ForEachRepeat(const std::function<void(const Repeat&)>& visit) const;

  bool fold_;
  std::size_t held_places_;
  FileHandle aside_;  // the repeats put aside, oldest first
  std::string aside_folder_;
  std::uint64_t put_aside_ = 0;
  std::string texts_;  // each distinct tagline's text, one after another
  std::vector<Distinct> distinct_;
  std::vector<Repeat> repeats_;
  // Open addressing: the high half of the form's hash above index + 1 into
  // distinct_, 0 for a free slot; a probe passes another hash's slot
  // without reading distinct_.
  static std::uint64_t SlotOf(std::uint64_t hash, std::size_t index) {
    return (hash >> 32 << 32) | (index + 1);
  }
  std::vector<std::uint64_t> slots_;
  std::string key_;
  std::string other_key_;
};

}  // namespace nimbrel
