// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "engine/system/file_handle.h"

namespace nimbrel {

// What a file is opened for.
enum class OpenFor {
  kReading,                // an existing file, read only
  kReadingWithoutWaiting,  // the same, never waiting for a FIFO's writer
                           // or a device put in a file's place
  kWriting,                // an existing file, written only
  kCreatingNew,     // a file made now, written only; EEXIST when the name is
                    // taken
  kReadingNoLink,   // read only, never waiting, and a link at the name is
                    // opened itself, not followed (a state file)
  kFolder,          // a folder, held open (to lock it)
  kWritingEmptied,  // a file made or emptied now, written only, never
                    // waiting (an output named on a command line)
};

// Opens the file `path` (UTF-8) names; not open, with errno set, when it
// cannot be. Other programs keep every right to the file while it is open:
// on Windows it is shared for reading, writing and deleting, so another
// program may still replace, rename or remove it, as on POSIX.
FileHandle OpenPath(const std::string& path, OpenFor purpose);

// A file for this process alone, read and written, that has no name (or
// loses it when closed), in the first of the system's temporary folders
// that takes one: $TMPDIR (when absolute), /var/tmp, /tmp on POSIX, the
// user's temporary folder on Windows. `folder` is the last one tried. Not
// open, with errno set, when none takes one.
FileHandle OpenAnonymousFile(std::string& folder);

// Makes the folder `path` (not the folders above it), private to the user
// where the system has modes: 0, or the errno of the failure (EEXIST when
// the name is taken).
int MakeFolder(const std::string& path);

// Removes the file `path` names: 0, or the errno of the failure.
int RemoveFile(const std::string& path);

}  // namespace nimbrel
