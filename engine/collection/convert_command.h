// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection/collection_env.h"

namespace nimbrel {

// What convert is asked for: a tagline file made a fortune database (with
// the strfile index fortune reads, `output` plus ".dat"), or a database
// made a tagline file.
struct ConvertRequest {
  std::string file;
  std::string output;
  bool from_fortune = false;  // `file` is a database; the result lines
  bool yes = false;           // overwrite an existing output unasked
};

// Converts every tagline to an entry, or every entry to a tagline, and
// refuses, writing nothing, what the other form cannot hold: a line that
// is a lone "%" (a database's separator), an entry of more than one line
// of text (empty lines hold none and are dropped). The outputs are
// replaced only when complete. Lines made at a name with a strfile index
// beside it (an earlier database's) take that index away with the
// commit, asked about as the output is; a file there that is no index is
// refused.
Outcome ConvertTaglines(const ConvertRequest& request, CollectionEnv& env);

// The index strfile writes for a database whose entries begin at
// `places` (the last place its end): version 2, the number of entries,
// the longest and shortest entry (their bytes up to the separator), no
// flags, the delimiter "%", then the places, every number 32 bits in
// network order.
std::string StrfileIndexOf(const std::vector<std::uint32_t>& places);

}  // namespace nimbrel
