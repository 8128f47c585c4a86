// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "engine/commands/dialogs.h"

namespace nimbrel {

// The front end's side of a collection command beyond its dialogs: which
// file the messages are about, and where the result goes.
class CollectionFront {
 public:
  virtual ~CollectionFront() = default;
  // The file the following messages about the input name: its path as
  // read, and as the user gave it.
  virtual void NameInput(const std::string& path, const std::string& shown) = 0;
  // Writes bytes of the result; false when the write fails (errno says
  // why).
  virtual bool WriteOut(std::string_view bytes) = 0;
  // A FILE's name as it goes into the result (fortune's -f and -c, dups'
  // places): as it is, unless the front end shows it otherwise. A name is
  // the file system's and may hold any control character, line ends too.
  virtual std::string ShownName(const std::string& name) { return name; }
};

// Everything a collection command works through.
struct CollectionEnv {
  Dialogs& dialogs;
  CollectionFront& front;
};

// How a collection command ended, which the front end turns into its
// exit status (nimbrel-cli's are grep's: 0, 1 and 2).
enum class Outcome {
  kDone,     // something found, drawn or added
  kNone,     // nothing to show
  kTrouble,  // a FILE could not be read or the result not written
  kFailed,   // refused, or a failure of the command's own
};

}  // namespace nimbrel
