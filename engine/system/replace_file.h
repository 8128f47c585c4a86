// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nimbrel {

// Makes the finished file `temporary`, which stands in `target`'s folder,
// the file `target` (both UTF-8) in one step, written through to the disk:
// `target` then holds the temporary's bytes, and the temporary's name is
// gone. A `target` that does not exist is created only while its name is
// still free (EEXIST otherwise). 0, or the errno of the failure, which
// leaves both files as they were.
//
// On Windows the file stays the user's: its access control list (a DACL,
// with its own entries and inheritance), its attributes, alternate data
// streams and creation time are the target's, as ReplaceFileW keeps them;
// where the file system cannot replace so, a move over the target with the
// DACL given to the temporary first. Elsewhere this is rename(), and the
// caller gives the temporary the owner, mode and attributes first.
int ReplaceWithTemporary(const std::string& temporary,
                         const std::string& target);

}  // namespace nimbrel
