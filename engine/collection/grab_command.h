// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/messages/message_table.h"

namespace nimbrel {

// The taglines grab adds from a mail message (its bytes, given up here):
// the tagline under the message's text as a reader shows it, or with `all`
// every one, each once as add compares them, into `fit`; each that is no
// text (WhyNotText) is passed over, its notice into `refused`. Returns the
// message that says why there is none: no plain text, or no tagline.
std::optional<MessageId> TaglinesToGrab(std::string message, bool all,
                                        std::vector<std::string>& fit,
                                        std::vector<Notice>& refused);

}  // namespace nimbrel
