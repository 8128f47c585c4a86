// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/tagline_draw.h"
#include "cli/tagline_tools.h"
#include "engine/command_env.h"
#include "engine/command_support.h"
#include "engine/commands.h"
#include "engine/file_error.h"
#include "engine/line_files.h"
#include "engine/option_flags.h"
#include "engine/parallel_find.h"
#include "engine/random.h"
#include "engine/replacement.h"
#include "engine/text.h"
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
  std::string_view letters;  // the short options it takes, without -h, -V
  bool takes_edit;           // --edit
  bool takes_text;           // TEXT before the files
  bool many_files;           // FILE... rather than one FILE
  bool texts_after = false;  // FILE TEXT... (add)
};

constexpr CommandShape kCommands[] = {
    {"sort", Command::kSort, "yuo", true, false, false},
    {"find", Command::kFind, "yo", true, true, true},
    {"random", Command::kRandom, "nMWRF", false, false, true},
    {"dups", Command::kDups, "f", false, false, true},
    {"add", Command::kAdd, "", false, false, false, true},
};

// The letters that stand for options with a long form only.
constexpr std::string_view kLongOnly = "MWRFf";

// What the options that take a value call it in a message.
std::string_view ValueName(char letter) {
  switch (letter) {
    case 'o':
      return "a file name";
    case 'M':
      return "a text";
    case 'n':
    case 'W':
      return "a number";
    default:
      return "";
  }
}

// A count or width: a whole number from 1 on.
bool ParseNumber(const std::string& text, std::size_t& number) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  number = std::stoul(text);
  return number > 0;
}

const CommandShape* FindCommand(std::string_view name) {
  for (const CommandShape& shape : kCommands) {
    if (shape.name == name) return &shape;
  }
  return nullptr;
}

// What the long options stand for, as their short letters.
struct LongOption {
  std::string_view name;
  char letter;
};

constexpr LongOption kLongOptions[] = {
    {"--yes", 'y'},       {"--unique", 'u'},    {"--output", 'o'},
    {"--help", 'h'},      {"--version", 'V'},   {"--match", 'M'},
    {"--max-width", 'W'}, {"--no-repeat", 'R'}, {"--fortune", 'F'},
    {"--fold", 'f'},
};

// Parses the options and operands after the command's name.
class OptionParser {
 public:
  OptionParser(const CommandShape& shape, Invocation& result,
               std::string& error)
      : shape_(shape), result_(result), error_(error) {}

  bool Parse(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    bool options_end = false;
    for (next_ = 1; next_ < args.size(); ++next_) {
      const std::string& arg = args[next_];
      // "-" alone is an operand: standard input.
      if (options_end || arg.size() < 2 || arg[0] != '-') {
        operands.push_back(arg);
      } else if (arg == "--") {
        options_end = true;
      } else if (arg.starts_with("--")) {
        if (!LongOptionArg(args, arg)) return false;
      } else if (!ShortOptions(args, arg)) {
        return false;
      }
      if (done_) return true;
    }
    return Operands(operands);
  }

 private:
  bool Takes(char letter) const {
    return letter == 'h' || letter == 'V' ||
           shape_.letters.find(letter) != std::string_view::npos;
  }

  // Applies one option with its value, if it takes one; false when the
  // value is no good.
  bool Apply(char letter, const std::string& value) {
    switch (letter) {
      case 'n':
      case 'W':
        if (!ParseNumber(value,
                         letter == 'n' ? result_.count : result_.max_width)) {
          error_ = std::string(letter == 'n' ? "-n" : "--max-width") +
                   " needs a whole number from 1 on, not '" + value + "'";
          return false;
        }
        break;
      case 'M':
        if (value.empty()) {
          error_ = "--match needs a text";
          return false;
        }
        result_.match = value;
        break;
      case 'R':
        result_.no_repeat = true;
        break;
      case 'F':
        result_.fortune = true;
        break;
      case 'f':
        result_.fold = true;
        break;
      case 'y':
        result_.yes = true;
        break;
      case 'u':
        result_.unique = true;
        break;
      case 'o':
        result_.output = value;
        break;
      case 'h':
      case 'V':
        result_ = Invocation{};
        result_.command = letter == 'h' ? Command::kHelp : Command::kVersion;
        done_ = true;
        break;
    }
    return true;
  }

  bool Unknown(const std::string& option) {
    error_ = "unknown option '" + option + "' for " + std::string(shape_.name);
    return false;
  }

  // An option's value: the rest of the word, else the next argument.
  bool Value(const std::vector<std::string>& args, const std::string& option,
             char letter, std::string_view rest, std::string& value) {
    if (!rest.empty()) {
      value = rest;
      return true;
    }
    if (next_ + 1 >= args.size()) {
      error_ =
          "option '" + option + "' needs " + std::string(ValueName(letter));
      return false;
    }
    value = args[++next_];
    return true;
  }

  // One or more letters after a single '-' ("-yo NAME", "-uyoNAME").
  bool ShortOptions(const std::vector<std::string>& args,
                    const std::string& arg) {
    for (std::size_t at = 1; at < arg.size() && !done_; ++at) {
      const char letter = arg[at];
      if (!Takes(letter) || kLongOnly.find(letter) != std::string_view::npos) {
        return Unknown(std::string("-") + letter);
      }
      std::string value;
      if (!ValueName(letter).empty()) {
        return Value(args, std::string("-") + letter, letter,
                     std::string_view(arg).substr(at + 1), value) &&
               Apply(letter, value);
      }
      if (!Apply(letter, value)) return false;
    }
    return true;
  }

  bool LongOptionArg(const std::vector<std::string>& args,
                     const std::string& arg) {
    if (arg == "--edit") {
      if (!shape_.takes_edit) return Unknown(arg);
      result_.edit = true;
      return true;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    for (const LongOption& option : kLongOptions) {
      if (option.name != name || !Takes(option.letter)) continue;
      std::string value;
      if (!ValueName(option.letter).empty()) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (!Value(args, name, option.letter, {}, value)) {
          return false;
        }
      } else if (equals != std::string::npos) {
        error_ = "option '" + name + "' takes no value";
        return false;
      }
      return Apply(option.letter, value);
    }
    return Unknown(arg);
  }

  bool Operands(std::vector<std::string>& operands) {
    if (result_.edit && !result_.output) {
      error_ = "--edit needs -o PATH: there is no file to open";
      return false;
    }
    if (shape_.texts_after) {
      if (operands.size() < 2) {
        error_ = std::string(shape_.name) + " takes FILE and one or more TEXTs";
        return false;
      }
      result_.files.assign(1, operands[0]);
      result_.texts.assign(operands.begin() + 1, operands.end());
      return true;
    }
    const std::size_t texts = shape_.takes_text ? 1 : 0;
    const bool count_ok = shape_.many_files ? operands.size() > texts
                                            : operands.size() == texts + 1;
    if (!count_ok) {
      error_ = std::string(shape_.name) +
               (shape_.takes_text   ? " takes TEXT and one or more FILEs"
                : shape_.many_files ? " takes one or more FILEs"
                                    : " takes one FILE");
      return false;
    }
    if (shape_.takes_text) result_.text = operands[0];
    result_.files.assign(operands.begin() + static_cast<long>(texts),
                         operands.end());
    return true;
  }

  const CommandShape& shape_;
  Invocation& result_;
  std::string& error_;
  std::size_t next_ = 1;
  bool done_ = false;  // --help or --version: the rest is not looked at
};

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
      case Command::kDups:
      case Command::kAdd:
      case Command::kHelp:
      case Command::kVersion:
        break;
    }
  });
}

// The editor --edit starts: the one "nimbrel.ini" in the working directory
// names, read as the window reads it at start-up but never changed or
// deleted; else $VISUAL or $EDITOR, looked up along PATH as a shell would;
// else the default. On a terminal it runs in the foreground, and the tool
// waits for it.
SystemLauncher ChooseEditor(OptionFlags& options, ConsoleDialogs& dialogs,
                            FileTable& files) {
  OptionFlags settings;
  NoCheckMarks marks;
  OptionsEnv options_env{settings, marks, dialogs, files};
  options_env.read_only = true;
  dialogs.SetTopic(options_env.settings_path + ": Text Editor");
  LoadOptions(options_env);
  dialogs.SetTopic("");

  LaunchStyle style;
  style.wait = isatty(STDIN_FILENO) == 1;
  options.TextEditor = settings.TextEditor;
  if (CompareBinary(settings.TextEditor, kDefaultEditor) == 0) {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
      const char* value = ::getenv(variable);
      std::vector<std::string> words = EditorWords(value ? value : "");
      if (words.empty()) continue;
      options.TextEditor = words.front();
      style.arguments.assign(words.begin() + 1, words.end());
      style.search_path = true;
      break;
    }
  }
  return SystemLauncher(std::move(style));
}

// The name the file table gives standard output.
constexpr std::string_view kStandardOutput = "(standard output)";

// Standard input read whole into an anonymous file in memory, for Sort,
// which reads its input twice: the commands open it by name, each time
// from its start.
class SpooledInput {
 public:
  // Reads `from` to its end; errors name `name`.
  SpooledInput(int from, std::string name) : name_(std::move(name)) {
    fd_ = ::memfd_create("nimbrel-standard-input", MFD_CLOEXEC);
    if (fd_ < 0) ThrowFileError(errno, name_);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t got = ::read(from, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(errno);
      if (got == 0) break;
      if (!WriteAll(fd_, std::string_view(buffer.data(),
                                          static_cast<std::size_t>(got)))) {
        Fail(errno);
      }
    }
  }
  ~SpooledInput() {
    if (fd_ >= 0) ::close(fd_);
  }
  SpooledInput(const SpooledInput&) = delete;
  SpooledInput& operator=(const SpooledInput&) = delete;

  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  [[noreturn]] void Fail(int errnum) {
    ::close(std::exchange(fd_, -1));
    ThrowFileError(errnum, name_);
  }

  std::string name_;
  int fd_ = -1;
};

// The FILE operands that are pipes rather than files: "-", standard input,
// and a FIFO named by its path (/dev/stdin on a pipe, a shell's <(...)),
// opened here as cat opens one. They are read as they come.
class Pipes {
 public:
  Pipes() = default;
  ~Pipes() {
    for (int fd : opened_) ::close(fd);
  }
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;

  // The descriptor to read `file` from; -1 when it is no pipe.
  int Open(const std::string& file) {
    if (file == kStandardInput) return STDIN_FILENO;
    struct stat info;
    if (::stat(file.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowFileError(errno, file);
    opened_.push_back(fd);
    return fd;
  }

 private:
  std::vector<int> opened_;
};

// random FILE...: one tagline drawn from all the files' taglines.
int RunRandom(const Invocation& invocation, ConsoleDialogs& dialogs) {
  // Every file is checked before any is read, so a mistyped name is never
  // silently left out of the draw.
  FileTable files;
  Pipes pipes;
  bool all_there = true;
  for (const std::string& file : invocation.files) {
    int fd = -1;
    if (!RunGuarded(dialogs, files, file, [&] { fd = pipes.Open(file); })) {
      return kExitFailure;
    }
    if (fd >= 0) {
      files.BindStream(file, fd);
    } else if (!FileExists(file)) {
      dialogs.SetInput(file, file);
      dialogs.MessageBox(std::string(kInputMissing), kMbWarning, "Oh, No!");
      all_there = false;
    }
  }
  if (!all_there) return kExitFailure;

  EntropyRandom random;
  TaglineDraw draw([&random] { return random.Next(); });
  for (const std::string& file : invocation.files) {
    dialogs.SetInput(file, file);
    const bool read = RunGuarded(dialogs, files, file, [&] {
      files.OpenInput(file, 1);
      while (!files.AtEnd(1)) draw.AddLines(files.ReadBlock(1).bytes);
      files.CloseAll();
    });
    if (!read) return kExitFailure;
  }
  if (draw.count() == 0) {
    if (invocation.files.size() == 1) {
      dialogs.Fail(invocation.files.front(), "No tagline in the file");
    } else {
      dialogs.Fail("", "No tagline in any of the " +
                           std::to_string(invocation.files.size()) + " files");
    }
    return kExitFailure;
  }
  dialogs.MessageBox(draw.tagline(), kMbOkOnly, std::string(kTaglineTitle));
  return dialogs.failed() ? kExitFailure : kExitSuccess;
}

// The files of one sort or find: the FILE operands as the commands name
// them (full paths) and as the user spelt them.
struct Inputs {
  std::vector<std::string> paths;
  std::vector<std::string> shown;
  std::vector<bool> pipes;  // read as they come, bound in the file table
};

// Checks that every FILE is there (standard input always is), naming each
// that is not as the commands do; false when one is missing.
bool CheckInputs(const Inputs& inputs, ConsoleDialogs& dialogs) {
  bool all_there = true;
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    if (inputs.pipes[i] || FileExists(inputs.paths[i])) continue;
    dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
    dialogs.MessageBox(std::string(kInputMissing), kMbWarning, "Oh, No!");
    all_there = false;
  }
  return all_there;
}

// Several files, none of them a pipe, and no bar to show (each file's
// progress is shown as one file's): their searches run at once.
bool SearchAtOnce(const CommandEnv& env, const Inputs& inputs) {
  if (inputs.paths.size() < 2 || env.status.Draws() || env.options.ActivateNP) {
    return false;
  }
  return std::none_of(inputs.pipes.begin(), inputs.pipes.end(),
                      [](bool pipe) { return pipe; });
}

// The files searched at once, their lines written in the files' order,
// and each file that fails reported when its turn comes, as the search of
// one file after the other would.
void FindAtOnce(CommandEnv& env, const Inputs& inputs, const std::string& out,
                ConsoleDialogs& dialogs) {
  const std::string text(env.context.FindText());
  RunGuarded(env.dialogs, env.files, out, [&] {
    FindInFilesAtOnce(
        env.files, out, text, inputs.paths, FindThreads(inputs.paths.size()),
        [&](std::size_t i, std::exception_ptr error) {
          dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
          return RunGuarded(env.dialogs, env.files, inputs.paths[i],
                            [&] { std::rethrow_exception(error); });
        });
  });
}

// find TEXT FILE... to standard output, or from standard input or several
// files: the find text's check, then every file's, then each file's lines
// in turn through FindInFile.
void FindInFiles(CommandEnv& env, const Inputs& inputs, const std::string& out,
                 ConsoleDialogs& dialogs) {
  if (env.context.FindText().empty()) {
    dialogs.MessageBox(std::string(kNoFindText), kMbWarning, "Stupider!");
    return;
  }
  if (!CheckInputs(inputs, dialogs)) return;
  if (SearchAtOnce(env, inputs)) {
    FindAtOnce(env, inputs, out, dialogs);
    return;
  }
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
    const bool found = RunGuarded(env.dialogs, env.files, inputs.paths[i], [&] {
      FindInFile(env, inputs.paths[i], out);
    });
    if (!found) return;
  }
}

// find TEXT FILE... -o PATH from standard input or several files: the
// checks of the Find command (the text, every file, the output not one of
// them, the question before an existing output is replaced), then every
// file's lines into one replacement of PATH, which takes PATH's place once
// all are found. Returns true when PATH was written.
bool FindIntoFile(CommandEnv& env, const Inputs& inputs,
                  const std::string& output, ConsoleDialogs& dialogs) {
  if (env.context.FindText().empty()) {
    dialogs.MessageBox(std::string(kNoFindText), kMbWarning, "Stupider!");
    return false;
  }
  if (!CheckInputs(inputs, dialogs)) return false;
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    if (inputs.pipes[i]) continue;
    if (NamesSameFile(inputs.paths[i], output)) {
      dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
      dialogs.MessageBox(std::string(kOutputIsInput), kMbWarning, "Oops");
      return false;
    }
  }
  if (FileExists(output) && dialogs.MessageBox(std::string(kOutputExists),
                                               kMbYesNo, "Uh, Oh") == kIdNo) {
    return false;
  }
  // The editor is started once, on the whole result.
  const bool edit = std::exchange(env.options.ActivateNP, false);
  const bool written = RunGuarded(dialogs, env.files, output, [&] {
    Replacement replacement(output);
    const std::string found_lines = "(found lines)";
    env.files.BindStream(found_lines, replacement.fd());
    for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
      dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
      FindInFile(env, inputs.paths[i], found_lines);
    }
    replacement.Commit();
  });
  env.options.ActivateNP = edit;
  if (written && edit) StartEditor(env, output);
  return written;
}

// sort or find: over the engine's handlers when a file goes to a file, as
// the window runs them; to standard output, or from standard input or
// several files, through the commands' operations with their checks.
int RunFileCommand(const Invocation& invocation, ConsoleStatus& status,
                   ConsoleDialogs& dialogs) {
  FileTable files;
  files.BindStream(std::string(kStandardOutput), STDOUT_FILENO);
  std::optional<SpooledInput> spooled;
  Pipes pipes;
  Inputs inputs;
  for (const std::string& file : invocation.files) {
    std::string path = file;
    bool pipe = false;
    const bool opened = RunGuarded(dialogs, files, file, [&] {
      const int fd = pipes.Open(file);
      if (fd < 0) return;
      if (invocation.command == Command::kSort) {
        spooled.emplace(fd, file);
        path = spooled->path();
      } else {
        files.BindStream(file, fd);
        pipe = true;
      }
    });
    if (!opened) return kExitFailure;
    if (!pipe) path = FullPath(FolderShownFor(path), FileNameOf(path));
    inputs.paths.push_back(path);
    inputs.shown.push_back(file);
    inputs.pipes.push_back(pipe);
  }

  const std::string& first = invocation.files.front();
  const std::string& first_path =
      spooled ? spooled->path() : std::string(first);
  ConsoleContext context(first_path, invocation.text,
                         invocation.output.value_or(""));
  dialogs.SetInput(inputs.paths.front(), inputs.shown.front());
  StandardRandom random;
  NoLauncher no_launcher;
  std::optional<SystemLauncher> system_launcher;

  OptionFlags options;
  if (invocation.edit) {
    system_launcher.emplace(ChooseEditor(options, dialogs, files));
  }
  // Only the editor comes from the settings file: questions are asked
  // (or answered by -y).
  options.ActivateNP = invocation.edit;
  options.RandInText = false;
  options.Nocnfdlg = false;
  options.DropDuplicates = invocation.unique;
  Launcher& launcher =
      system_launcher ? static_cast<Launcher&>(*system_launcher) : no_launcher;
  CommandEnv env{context, status, dialogs, launcher, options, files, random};

  const bool one_file = inputs.paths.size() == 1 && !inputs.pipes.front();
  if (invocation.output && one_file) {
    const std::string folder = context.DirListPath();
    dialogs.SetOutput(FullPath(folder, context.DestinationText()),
                      context.DestinationText() == context.FileName()
                          ? first
                          : *invocation.output);
    RunHandler(invocation, env);
  } else if (invocation.output) {
    dialogs.SetOutput(*invocation.output, *invocation.output);
    FindIntoFile(env, inputs, *invocation.output, dialogs);
  } else {
    dialogs.SetOutput(std::string(kStandardOutput), "standard output");
    if (invocation.command == Command::kSort) {
      if (CheckInputs(inputs, dialogs)) {
        RunGuarded(dialogs, files, inputs.paths.front(), [&] {
          SortFile(env, inputs.paths.front(), std::string(kStandardOutput));
        });
      }
    } else {
      FindInFiles(env, inputs, std::string(kStandardOutput), dialogs);
    }
  }
  status.Hide();
  return dialogs.failed() ? kExitFailure : kExitSuccess;
}

}  // namespace

std::string UsageText() {
  return "Usage: nimbrel-cli sort [-yu] [-o PATH [--edit]] FILE\n"
         "       nimbrel-cli find [-y] [-o PATH [--edit]] TEXT FILE...\n"
         "       nimbrel-cli random [-n COUNT] [--match TEXT] [--max-width N]\n"
         "                          [--no-repeat] [--fortune] FILE...\n"
         "       nimbrel-cli dups [--fold] FILE...\n"
         "       nimbrel-cli add FILE TEXT...\n"
         "       nimbrel-cli --help | --version\n"
         "\n"
         "Commands on tagline files (one tagline per line; - is standard "
         "input):\n"
         "  sort    write FILE's non-empty lines in ascending byte order\n"
         "  find    write every line of the FILEs that contains TEXT, case "
         "ignored\n"
         "  random  print one tagline drawn at random from all the FILEs' "
         "non-empty\n"
         "          lines, every one with the same chance\n"
         "  dups    list the taglines that occur more than once: the count and "
         "the\n"
         "          tagline, then a line FILE:LINE for every place it stands\n"
         "  add     append each TEXT to FILE as a tagline, in FILE's line "
         "end,\n"
         "          unless FILE holds it already (as dups --fold compares); "
         "FILE is\n"
         "          replaced only when complete, and created when missing\n"
         "Results go to standard output, keeping the input's line ends.\n"
         "\n"
         "Options:\n"
         "  -o, --output PATH  write the result to PATH (relative to the "
         "working\n"
         "                     folder, or absolute); for sort, FILE itself "
         "sorts\n"
         "                     FILE in place\n"
         "  -y, --yes          answer Yes when asked to overwrite a file\n"
         "                     (without -y the question is asked on the "
         "terminal,\n"
         "                     and answered No when there is none)\n"
         "  -u, --unique       sort: write each tagline once, dropping exact\n"
         "                     duplicates\n"
         "  -n COUNT           random: COUNT different taglines, one per line "
         "(all\n"
         "                     of them if there are fewer)\n"
         "  --match TEXT       random: only taglines holding TEXT, case "
         "ignored as\n"
         "                     find ignores it\n"
         "  --max-width N      random: only taglines at most N columns wide "
         "on a\n"
         "                     terminal (a wide East Asian character takes "
         "two)\n"
         "  --no-repeat        random: a rotation, no tagline again until "
         "every one\n"
         "                     has come; kept in $XDG_STATE_HOME/nimbrel "
         "(default\n"
         "                     ~/.local/state/nimbrel) for each set of FILEs "
         "and\n"
         "                     choice of --match, --max-width and --fortune\n"
         "  --fortune          random: each FILE is a fortune database "
         "(entries\n"
         "                     between lines holding only %), or a folder of "
         "them\n"
         "                     (the files with a .dat beside them); every "
         "line of an\n"
         "                     entry must fit --max-width\n"
         "  --fold             dups: also count as the same taglines that "
         "differ\n"
         "                     only in letter case and runs of spaces\n"
         "  --edit             open PATH in the text editor: the one "
         "nimbrel.ini\n"
         "                     in the working folder names, else $VISUAL or\n"
         "                     $EDITOR; on a terminal, wait for it\n"
         "  --                 end of options, for a TEXT that begins with "
         "'-'\n"
         "  -h, --help         show this text\n"
         "  -V, --version      show the version and the licence\n"
         "Short options combine: -yo PATH is -y -o PATH.\n"
         "\n"
         "Exit status: 0 done; 1 refused, answered No, or failed; 2 bad "
         "usage.\n";
}

std::string VersionText() {
  return "nimbrel-cli " NIMBREL_VERSION
         "\n"
         "License GPL-3.0-or-later: GNU GPL version 3 or later "
         "<https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute "
         "it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::vector<std::string> EditorWords(const std::string& command) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < command.size()) {
    std::size_t start = command.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    std::size_t end = command.find_first_of(" \t", start);
    if (end == std::string::npos) end = command.size();
    words.push_back(command.substr(start, end - start));
    at = end;
  }
  return words;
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
  if (first == "--version" || first == "-V") {
    result.command = Command::kVersion;
    return true;
  }
  const CommandShape* shape = FindCommand(first);
  if (shape == nullptr) {
    error = "unknown command '" + first + "'";
    return false;
  }
  result.command = shape->command;
  return OptionParser(*shape, result, error).Parse(args);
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
    return WriteAll(STDOUT_FILENO, VersionText()) ? kExitSuccess : kExitFailure;
  }

  ConsoleStatus status(STDERR_FILENO, isatty(STDERR_FILENO) == 1);
  ConsoleDialogs::Questions questions =
      invocation.yes              ? ConsoleDialogs::Questions::kAnswerYes
      : isatty(STDIN_FILENO) == 1 ? ConsoleDialogs::Questions::kAskTerminal
                                  : ConsoleDialogs::Questions::kAnswerNo;
  ConsoleDialogs dialogs(&status, questions);
  switch (invocation.command) {
    case Command::kRandom:
      return IsChosenDraw(invocation) ? RunChosenRandom(invocation, dialogs)
                                      : RunRandom(invocation, dialogs);
    case Command::kDups:
      return RunDups(invocation, dialogs);
    case Command::kAdd:
      return RunAdd(invocation, dialogs);
    default:
      break;
  }

  return RunFileCommand(invocation, status, dialogs);
}

}  // namespace nimbrel::cli
