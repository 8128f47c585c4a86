// nimbrel-cli: the tagline commands from a shell or a script.
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return nimbrel::cli::RunCli(args);
}
