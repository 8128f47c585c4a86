// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/random.h"

#include <stdint.h>

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include "cli/collection_front.h"
#include "engine/collection/draw_command.h"
#include "engine/collection/draw_plan.h"
#include "engine/collection/tagline_draw.h"
#include "engine/messages/message_table.h"

namespace nimbrel::cli {

namespace {

// The entropy-seeded generator as the engine's random source.
class EntropySource : public RandomSource {
 public:
  // The seed is dropped, so a caller can't make the draws repeat through this source.
  void SeedRandom(float) override {}
  double NextRandom() override { return random_.Next(); }
  // A fixed value that only fills in the interface; it carries no time of day.
  float SecondsSinceMidnight() override { return 0; }

 private:
  EntropyRandom random_;
};

// "70%", "12.5%": a percentage as fortune takes one; none for any other
// operand.
std::optional<double> PercentageOf(const std::string& operand) {
  if (operand.size() < 2 || !operand.ends_with('%')) return std::nullopt;
  const std::string_view number(operand.data(), operand.size() - 1);
  // Checked before parsing because std::from_chars would also take "-5", "1e3" or "inf". A point
  // needs digits on both sides: "12.5%" passes, ".5%" and "5.%" don't.
  if (number.find_first_not_of("0123456789.") != std::string_view::npos ||
      number.front() == '.' || number.back() == '.') {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value);
  // Catches what the character check lets through: in "1.2.3%" parsing stops after "1.2", short of
  // the end. Such an operand then counts as a FILE name.
  if (error != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Works on local lists and moves them into the arguments only at the end, so on failure `operands`
// and `invocation` are unchanged.
bool TakePercentages(std::vector<std::string>& operands, Invocation& invocation,
                     std::string& error) {
  std::vector<std::string> files;
  std::vector<std::optional<double>> percents;
  std::optional<double> pending;
  bool any = false;
  for (const std::string& operand : operands) {
    const std::optional<double> percent = PercentageOf(operand);
    if (percent) {
      // Leaves `pending` set, so the check after the loop reports it like a percentage at the very
      // end.
      if (pending) break;  // two percentages for one FILE
      pending = percent;
      any = true;
      continue;
    }
    files.push_back(operand);
    // The exchange clears `pending`, so a percentage holds for one FILE, and both lists grow
    // together: "70% work fun" gives {work, fun} and {70, none}.
    percents.push_back(std::exchange(pending, std::nullopt));
  }
  if (pending) {
    error = PhraseText(PhraseId::kPercentWithoutFile);
    return false;
  }
  // Without a percentage, invocation.percents is not filled, not even with empty entries.
  if (!any) return true;
  error = PercentagesProblem(percents);
  if (!error.empty()) return false;
  operands = std::move(files);
  invocation.percents = std::move(percents);
  return true;
}

int RunRandom(const Invocation& invocation, ConsoleDialogs& dialogs) {
  DrawRequest request;
  request.files = invocation.files;
  request.count = invocation.count;
  request.match = invocation.match;
  request.max_width = invocation.max_width;
  request.no_repeat = invocation.no_repeat;
  request.fortune = invocation.fortune;
  request.daily = invocation.daily;
  request.percents = invocation.percents;
  request.equal = invocation.equal;
  request.list_chances = invocation.list_files;
  request.name_source = invocation.show_source;
  if (invocation.short_only) request.max_length = invocation.length;
  // Longer than the length; one too large to hold leaves none.
  if (invocation.long_only) {
    // "More than 160" becomes at least 161. At SIZE_MAX the comparison adds 0, where a plain + 1
    // would wrap to 0 and let every length in.
    request.min_length = invocation.length + (invocation.length < SIZE_MAX);
  }
  request.offensive = invocation.only_offensive   ? OffensiveSet::kOnly
                      : invocation.with_offensive ? OffensiveSet::kAlso
                                                  : OffensiveSet::kLeftOut;
  request.signature = invocation.signature;
  ConsoleCollection front(dialogs);
  CollectionEnv env{dialogs, front};
  EntropySource entropy;
  return ExitStatusOf(DrawTaglines(request, env, entropy));
}

}  // namespace nimbrel::cli
