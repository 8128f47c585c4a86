#include "cli/cli.h"

#include <unistd.h>

#include <exception>
#include <optional>

#include "cli/console.h"
#include "engine/command_env.h"
#include "engine/commands.h"
#include "engine/file_error.h"
#include "engine/line_files.h"
#include "engine/option_flags.h"
#include "engine/random.h"
#include "options/options.h"
#include "options/system_launcher.h"

#ifndef NIMBREL_VERSION
#define NIMBREL_VERSION "unknown"
#endif

namespace nimbrel::cli {

namespace {

using Command = Invocation::Command;

struct CommandShape {
  std::string_view name;
  Command command;
  std::size_t positionals;  // how many operands it takes
  bool takes_output;        // -o, -y and --edit
};

constexpr CommandShape kCommands[] = {
    {"sort", Command::kSort, 1, true},
    {"find", Command::kFind, 2, true},
    {"random", Command::kRandom, 1, false},
};

const CommandShape* FindCommand(std::string_view name) {
  for (const CommandShape& shape : kCommands) {
    if (shape.name == name) return &shape;
  }
  return nullptr;
}

// Runs the handler the invocation names. Every handler reports its own
// refusals and errors through the dialogs; whatever escapes them is
// reported the same way, so the exit status still says it failed.
void RunHandler(const Invocation& invocation, CommandEnv& env) {
  RunGuarded(env.dialogs, env.files, "", [&] {
    switch (invocation.command) {
      case Command::kSort:
        mnuSort_Click(env);
        break;
      case Command::kFind:
        mnuFind_Click(env);
        break;
      case Command::kRandom:
        mnuRandom_Click(env);
        break;
      case Command::kHelp:
      case Command::kVersion:
        break;
    }
  });
}

// Takes the text editor from "nimbrel.ini" in the working directory, read
// as the program reads it at start-up (LoadOptions reports its own errors);
// the console's own choices for the other flags stay.
void LoadEditor(OptionFlags& options, Dialogs& dialogs, FileTable& files) {
  NoCheckMarks marks;
  OptionsEnv options_env{options, marks, dialogs, files};
  LoadOptions(options_env);
}

}  // namespace

std::string UsageText() {
  return "Usage: nimbrel-cli sort [-y] [-o NAME] [--edit] FILE\n"
         "       nimbrel-cli find [-y] [-o NAME] [--edit] TEXT FILE\n"
         "       nimbrel-cli random FILE\n"
         "       nimbrel-cli --help | --version\n"
         "\n"
         "Commands on a tagline file (one tagline per line):\n"
         "  sort    write FILE's non-empty lines, in ascending byte order, to "
         "NAME\n"
         "  find    copy every line of FILE that contains TEXT, case ignored, "
         "to NAME\n"
         "  random  print one line of FILE, drawn at random, to standard "
         "output\n"
         "\n"
         "Options:\n"
         "  -o, --output NAME  the destination, a file name in FILE's folder\n"
         "                     (default tag_outp.txt); for sort, FILE's own "
         "name\n"
         "                     sorts FILE in place\n"
         "  -y, --yes          answer Yes when asked to overwrite a file\n"
         "                     (without -y the question is asked on the "
         "terminal,\n"
         "                     and answered No when there is none)\n"
         "  --edit             open the result in the text editor named in\n"
         "                     nimbrel.ini in the working directory\n"
         "  --                 end of options, for a TEXT that begins with "
         "'-'\n"
         "  -h, --help         show this text\n"
         "  --version          show the version\n"
         "\n"
         "Exit status: 0 done; 1 refused, answered No, or failed; 2 bad "
         "usage.\n";
}

bool ParseArguments(const std::vector<std::string>& args, Invocation& result,
                    std::string& error) {
  result = Invocation{};
  if (args.empty()) {
    error = "no command given";
    return false;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    result.command = Command::kHelp;
    return true;
  }
  if (first == "--version") {
    result.command = Command::kVersion;
    return true;
  }
  const CommandShape* shape = FindCommand(first);
  if (shape == nullptr) {
    error = "unknown command '" + first + "'";
    return false;
  }
  result.command = shape->command;

  std::vector<std::string> operands;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      result = Invocation{};
      result.command = Command::kHelp;
      return true;
    } else if (shape->takes_output && (arg == "-y" || arg == "--yes")) {
      result.yes = true;
    } else if (shape->takes_output && arg == "--edit") {
      result.edit = true;
    } else if (shape->takes_output && (arg == "-o" || arg == "--output")) {
      if (i + 1 >= args.size()) {
        error = "option '" + arg + "' needs a file name";
        return false;
      }
      result.output = args[++i];
    } else if (shape->takes_output && arg.starts_with("--output=")) {
      result.output = arg.substr(9);
    } else if (shape->takes_output && arg.starts_with("-o")) {
      result.output = arg.substr(2);
    } else {
      error = "unknown option '" + arg + "' for " + std::string(shape->name);
      return false;
    }
  }
  if (operands.size() != shape->positionals) {
    error =
        std::string(shape->name) +
        (shape->positionals == 2 ? " takes TEXT and FILE" : " takes one FILE");
    return false;
  }
  if (shape->positionals == 2) result.text = operands[0];
  result.file = operands.back();
  return true;
}

int RunCli(const std::vector<std::string>& args) {
  Invocation invocation;
  std::string error;
  if (!ParseArguments(args, invocation, error)) {
    WriteAll(STDERR_FILENO,
             "nimbrel-cli: " + error + "\nTry 'nimbrel-cli --help'.\n");
    return kExitUsage;
  }
  if (invocation.command == Command::kHelp) {
    return WriteAll(STDOUT_FILENO, UsageText()) ? kExitSuccess : kExitFailure;
  }
  if (invocation.command == Command::kVersion) {
    return WriteAll(STDOUT_FILENO, "nimbrel-cli " NIMBREL_VERSION "\n")
               ? kExitSuccess
               : kExitFailure;
  }

  ConsoleStatus status(STDERR_FILENO, isatty(STDERR_FILENO) == 1);
  ConsoleDialogs::Questions questions =
      invocation.yes              ? ConsoleDialogs::Questions::kAnswerYes
      : isatty(STDIN_FILENO) == 1 ? ConsoleDialogs::Questions::kAskTerminal
                                  : ConsoleDialogs::Questions::kAnswerNo;
  ConsoleDialogs dialogs(&status, questions);
  ConsoleContext context(invocation.file, invocation.text, invocation.output);
  FileTable files;
  StandardRandom random;
  NoLauncher no_launcher;
  std::optional<SystemLauncher> system_launcher;

  OptionFlags options;
  if (invocation.edit) {
    LoadEditor(options, dialogs, files);
    system_launcher.emplace();
  }
  // Only the editor comes from the settings file: questions are asked
  // (or answered by -y), and a random tagline is always printed.
  options.ActivateNP = invocation.edit;
  options.RandInText = false;
  options.Nocnfdlg = false;
  Launcher& launcher =
      system_launcher ? static_cast<Launcher&>(*system_launcher) : no_launcher;

  CommandEnv env{context, status, dialogs, launcher, options, files, random};
  RunHandler(invocation, env);
  status.Hide();
  return dialogs.failed() ? kExitFailure : kExitSuccess;
}

}  // namespace nimbrel::cli
