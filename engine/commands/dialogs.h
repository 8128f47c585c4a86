// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "engine/messages/message_table.h"

namespace nimbrel {

// The modal dialogs every command asks and tells through. A front end
// takes the text, title, buttons and icon of each message from its row in
// the message table (FormOf), so the window and the console show the same
// message with the same buttons.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the message box; returns the button chosen (kOk for a box with
  // OK alone).
  virtual Answer MessageBox(const Notice& notice) = 0;
  // The input box `id` names: one text field preset to `default_text`, OK
  // and Cancel; returns the text, or the empty text on Cancel.
  virtual std::string InputBox(MessageId id,
                               const std::string& default_text) = 0;
};

}  // namespace nimbrel
