// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/collection/grab_command.h"

#include <string_view>
#include <utility>

#include "engine/collection/add_command.h"
#include "engine/collection/duplicates.h"
#include "engine/collection/mail_message.h"
#include "engine/collection/mail_tagline.h"

namespace nimbrel {

namespace {

// The message's taglines, each a string of its own; the text they were
// found in is given up. A message's one tagline is cut out of the text in
// place, so a tagline of any length is held once.
std::vector<std::string> TaglinesOf(std::string text, bool all) {
  const std::vector<std::string_view> views = MailTaglineViews(text, all);
  if (views.size() == 1) {
    const std::size_t from =
        static_cast<std::size_t>(views[0].data() - text.data());
    const std::size_t size = views[0].size();
    text.erase(from + size);
    text.erase(0, from);
    std::vector<std::string> one;
    one.push_back(std::move(text));
    return one;
  }
  std::vector<std::string> taglines;
  taglines.reserve(views.size());
  for (std::string_view view : views) taglines.emplace_back(view);
  return taglines;
}

// The taglines in the order found, each once (as add compares them), so a
// message that repeats one is not reported as holding one twice.
std::vector<std::string> Distinct(std::vector<std::string> taglines) {
  const TaglineKeys keys(taglines);
  std::vector<std::string> distinct;
  for (std::size_t k = 0; k < taglines.size(); ++k) {
    if (keys.FirstLike(k) == k) distinct.push_back(std::move(taglines[k]));
  }
  return distinct;
}

// The taglines that are text; for each other one, which is passed over,
// the notice that says why goes to `refused`.
std::vector<std::string> TextOnly(std::vector<std::string> taglines,
                                  std::vector<Notice>& refused) {
  std::vector<std::string> fit;
  for (std::string& tagline : taglines) {
    if (std::optional<Notice> why = WhyNotText(tagline)) {
      refused.push_back(std::move(*why));
    } else {
      fit.push_back(std::move(tagline));
    }
  }
  return fit;
}

}  // namespace

std::optional<MessageId> TaglinesToGrab(std::string message, bool all,
                                        std::vector<std::string>& fit,
                                        std::vector<Notice>& refused) {
  std::optional<std::string> text = MailPlainText(message, message);
  std::string().swap(message);
  if (!text) return MessageId::kNoPlainText;
  std::vector<std::string> found = Distinct(TaglinesOf(std::move(*text), all));
  text.reset();
  if (found.empty()) return MessageId::kNoMailTagline;
  fit = TextOnly(std::move(found), refused);
  return std::nullopt;
}

}  // namespace nimbrel
