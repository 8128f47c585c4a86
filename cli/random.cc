// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/random.h"

#include "cli/collection_front.h"
#include "engine/collection/draw_command.h"
#include "engine/collection/tagline_draw.h"

namespace nimbrel::cli {

namespace {

// The entropy-seeded generator as the engine's random source.
class EntropySource : public RandomSource {
 public:
  void SeedRandom(float) override {}
  double NextRandom() override { return random_.Next(); }
  float SecondsSinceMidnight() override { return 0; }

 private:
  EntropyRandom random_;
};

}  // namespace

int RunRandom(const Invocation& invocation, ConsoleDialogs& dialogs) {
  DrawRequest request;
  request.files = invocation.files;
  request.count = invocation.count;
  request.match = invocation.match;
  request.max_width = invocation.max_width;
  request.no_repeat = invocation.no_repeat;
  request.fortune = invocation.fortune;
  request.daily = invocation.daily;
  ConsoleCollection front(dialogs);
  CollectionEnv env{dialogs, front};
  EntropySource entropy;
  return ExitStatusOf(DrawTaglines(request, env, entropy));
}

}  // namespace nimbrel::cli
