// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/dialogs.h"
#include "engine/text/tagline_text.h"

namespace nimbrel {

// The fault as a message says it: "U+001B ESC at character 5", "byte 0xFF
// at byte 3".
std::string DescribeTextFault(const TextFault& fault);

// Why `tagline` is no text, as a notice of the message table (a control
// character, or bytes that are not UTF-8, and where); none when it is.
std::optional<Notice> WhyNotText(std::string_view tagline);

// Checks that every TEXT can be a tagline: not empty nor blanks only, one
// line, text. False after the first that cannot, which is reported.
bool TextsFit(const std::vector<std::string>& texts, Dialogs& dialogs);

// True, after its message, when `file` is a fortune database (a strfile
// index beside it, FILE.dat): a change would leave the index's places out
// of step, and a line added after a last entry without its "%" would join
// that entry. Add and the picker's changes refuse it.
bool RefusedAsDatabase(const std::string& file, Dialogs& dialogs);

// Add: each TEXT not yet in `file` (compared by TaglineKey) appended as a
// tagline, each once, after the file's own bytes, in its line end, through
// a replacement made only if the file is still as it was read; under the
// writers' lock from the reading on, and read again after another
// writer's commit. A TEXT there already, or given twice, is a note told
// once the add is done; a FILE that is no file, or a fortune database, is
// refused. The front end
// names `file` as the input and the output of the messages.
void AddTaglines(const std::string& file, const std::vector<std::string>& texts,
                 Dialogs& dialogs);

}  // namespace nimbrel
