// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/system/file_handle.h"

namespace nimbrel {

// The folder that keeps the rotations: $XDG_STATE_HOME/nimbrel, or
// ~/.local/state/nimbrel when XDG_STATE_HOME is unset, empty or not an
// absolute path. Empty when there is no home folder either.
std::string RotationFolder();

// Names one rotation: a set of files (their full, real paths) and the
// choice of taglines drawn from them, hashed, so the file name holds no
// text of either.
struct RotationKey {
  std::string name;     // the state file's name in the folder
  std::uint64_t check;  // stored inside, to tell another rotation's file
};
RotationKey MakeRotationKey(std::vector<std::string> paths,
                            std::string_view choice);

// The rotation states in one folder, which the object holds locked for its
// lifetime, so that calls at the same time take their turns. A state is
// the set of hashes of the taglines drawn in the current cycle, in a small
// binary file with a checksum, replaced as every file Nimbrel writes is
// (Replacement).
class RotationStore {
 public:
  // Creates the folder (private to the user) when it is missing, and locks
  // it, waiting for another holder. Throws FileError.
  explicit RotationStore(std::string folder);
  RotationStore(const RotationStore&) = delete;
  RotationStore& operator=(const RotationStore&) = delete;

  std::string PathOf(const RotationKey& key) const;

  // The hashes drawn in the current cycle, in ascending order; none for a
  // rotation not yet started. A state that cannot be read, is damaged or
  // belongs to another rotation gives none too, and `*problem` says why
  // (it is left empty otherwise).
  std::vector<std::uint64_t> Load(const RotationKey& key,
                                  std::string* problem) const;

  // Replaces the state with `drawn` (in any order, repeats allowed).
  // Throws FileError; the old state is then unchanged.
  void Save(const RotationKey& key, std::vector<std::uint64_t> drawn) const;

 private:
  std::string folder_;
  FileHandle folder_file_;  // which holds the lock
};

}  // namespace nimbrel
