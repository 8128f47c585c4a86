// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/grab.h"
#include "cli/tagline_draw.h"
#include "cli/tagline_tools.h"
#include "engine/commands/command_env.h"
#include "engine/commands/command_support.h"
#include "engine/commands/commands.h"
#include "engine/commands/option_flags.h"
#include "engine/commands/parallel_find.h"
#include "engine/commands/random.h"
#include "engine/lines/file_error.h"
#include "engine/lines/line_files.h"
#include "engine/lines/replacement.h"
#include "engine/system/file_handle.h"
#include "engine/system/file_io.h"
#include "engine/text/line_ends.h"
#include "engine/text/text.h"
#include "options/options.h"
#include "options/system_launcher.h"

#ifndef NIMBREL_VERSION
#define NIMBREL_VERSION "unknown"
#endif

namespace nimbrel::cli {

namespace {

using Command = Invocation::Command;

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
      case Command::kGrab:
      case Command::kHelp:
      case Command::kVersion:
        break;
    }
  });
}

// True when a program of that name is on PATH, as a shell would find it.
bool OnPath(const std::string& name) {
  const char* path = ::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (true) {
    const std::size_t end = folders.find(':');
    // Built in one piece: GCC 12 at -O3 warns falsely (-Wrestrict, an
    // overlap of 2^63 bytes) on assigning "." to a string and adding to it.
    const std::string_view folder = folders.substr(0, end);
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate.append("/").append(name);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (end == std::string_view::npos) return false;
    folders.remove_prefix(end + 1);
  }
}

// True when a desktop session is there for the desktop's opener.
bool DesktopSession() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = ::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The editor --edit starts: the one "nimbrel.ini" in the working directory
// names, read as the window reads it at start-up but never changed or
// deleted; else $VISUAL or $EDITOR, looked up along PATH as a shell would;
// else the default. On a terminal it runs in the foreground, and the tool
// waits for it. Without a terminal only an editor that needs none is
// started, detached: the settings file's, $VISUAL's, or the desktop's
// opener in a desktop session; none (nullopt) otherwise.
std::optional<SystemLauncher> ChooseEditor(OptionFlags& options,
                                           ConsoleDialogs& dialogs,
                                           FileTable& files) {
  OptionFlags settings;
  NoCheckMarks marks;
  OptionsEnv options_env{settings, marks, dialogs, files};
  options_env.read_only = true;
  dialogs.SetTopic(options_env.settings_path + ": Text Editor");
  LoadOptions(options_env);
  dialogs.SetTopic("");

  LaunchStyle style;
  const bool terminal = isatty(STDIN_FILENO) == 1;
  style.wait = terminal;
  options.TextEditor = settings.TextEditor;
  if (IsDefaultEditor(settings.TextEditor)) {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
      // $EDITOR names a terminal's editor.
      if (!terminal && std::string_view(variable) == "EDITOR") break;
      const char* value = ::getenv(variable);
      std::vector<std::string> words = EditorWords(value ? value : "");
      if (words.empty()) continue;
      options.TextEditor = words.front();
      style.arguments.assign(words.begin() + 1, words.end());
      style.search_path = true;
      break;
    }
  }
  // Neither names one and the default is not installed: the system's
  // editor as a console program takes it (Debian's "editor", else vi),
  // never the desktop's opener, whose errors would fill the terminal. When
  // neither is installed, the launcher says so.
  if (!style.search_path &&
      CompareBinary(options.TextEditor, kDefaultEditor) == 0 &&
      !OnPath(std::string(kDefaultEditor))) {
    if (!terminal && !DesktopSession()) return std::nullopt;
    options.TextEditor =
        terminal ? OnPath("editor") ? "editor" : "vi" : "xdg-open";
    style.search_path = true;
  }
  return SystemLauncher(std::move(style));
}

// The launcher where no editor can be started without a terminal: it says
// so, and the run fails once its output is written.
class NoTerminalLauncher : public Launcher {
 public:
  explicit NoTerminalLauncher(Dialogs& dialogs) : dialogs_(dialogs) {}
  void Launch(const std::string&, const std::string&) override {
    dialogs_.MessageBox({MessageId::kNoTerminalForEditor});
    refused_ = true;
  }
  bool refused() const { return refused_; }

 private:
  Dialogs& dialogs_;
  bool refused_ = false;
};

// The name the file table gives standard output.
constexpr std::string_view kStandardOutput = "(standard output)";

// Standard input read whole into an anonymous file in memory, for Sort,
// which reads its input twice: the commands open it by name, each time
// from its start.
class SpooledInput {
 public:
  // Reads `from` to its end; errors name `name`.
  SpooledInput(int from, std::string name)
      : name_(std::move(name)),
        file_(::memfd_create("nimbrel-standard-input", MFD_CLOEXEC)) {
    if (!file_.is_open()) ThrowFileError(errno, name_);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t got = ReadSome(from, buffer.data(), buffer.size());
      if (got < 0) Fail(errno);
      if (got == 0) break;
      if (!WriteAll(
              file_.get(),
              std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
        Fail(errno);
      }
    }
  }

  std::string path() const {
    return "/proc/self/fd/" + std::to_string(file_.get());
  }

 private:
  [[noreturn]] void Fail(int errnum) {
    file_.Reset();
    ThrowFileError(errnum, name_);
  }

  std::string name_;
  FileHandle file_;
};

// What a FILE operand names, as stat finds it.
enum class FileKind : unsigned char { kMissing, kRegular, kFifo, kOther };

FileKind KindOf(const std::string& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return FileKind::kMissing;
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  return S_ISFIFO(info.st_mode) ? FileKind::kFifo : FileKind::kOther;
}

// The kinds of all the FILEs. Each stat is a walk of its path in the
// kernel, some microseconds: thousands of FILEs are looked up by several
// threads at once, as their searches will be.
std::vector<FileKind> KindsOf(const std::vector<std::string>& files) {
  constexpr std::size_t kEach = 256;  // FILEs worth a thread
  std::vector<FileKind> kinds(files.size());
  const std::size_t threads =
      std::min<std::size_t>(FindThreads(files.size()), files.size() / kEach);
  std::atomic<std::size_t> next{0};
  auto look = [&] {
    for (std::size_t k; (k = next.fetch_add(kEach)) < files.size();) {
      for (std::size_t i = k; i < std::min(k + kEach, files.size()); ++i) {
        kinds[i] = KindOf(files[i]);
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(look);
  } catch (const std::system_error&) {  // fewer threads, the same answer
  }
  look();
  for (std::thread& helper : helpers) helper.join();
  return kinds;
}

// The FILE operands that are pipes rather than files: "-", standard input,
// and a FIFO named by its path (/dev/stdin on a pipe, a shell's <(...)),
// opened here as cat opens one. They are read as they come.
class Pipes {
 public:
  // The descriptor to read `file` from, given its kind (KindsOf); -1 when
  // it is no pipe.
  int Open(const std::string& file, FileKind kind) {
    if (file == kStandardInput) return STDIN_FILENO;
    if (kind != FileKind::kFifo) return -1;
    FileHandle fifo(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fifo.is_open()) ThrowFileError(errno, file);
    opened_.push_back(std::move(fifo));
    return opened_.back().get();
  }

 private:
  std::vector<FileHandle> opened_;  // closed when the run ends
};

// random FILE...: one tagline drawn from all the files' taglines. As grep
// takes its FILEs, each that cannot be read is named and the others are
// still drawn from; the exit status says whether one failed.
int RunRandom(const Invocation& invocation, ConsoleDialogs& dialogs) {
  FileTable files;
  Pipes pipes;
  EntropyRandom random;
  TaglineDraw draw([&random] { return random.Next(); });
  bool any_failed = false;
  bool line_end_known = false;  // the first file read gives the line end
  for (const std::string& file : invocation.files) {
    dialogs.SetInput(file, file);
    int fd = -1;
    if (!RunGuarded(dialogs, files, file,
                    [&] { fd = pipes.Open(file, KindOf(file)); })) {
      any_failed = true;
      continue;
    }
    if (fd >= 0) {
      files.BindStream(file, fd);
    } else if (!FileExists(file)) {
      dialogs.MessageBox({MessageId::kInputMissing});
      any_failed = true;
      continue;
    }
    any_failed |= !RunGuarded(dialogs, files, file, [&] {
      files.OpenInput(file, 1);
      while (!files.AtEnd(1)) {
        const LineBlock block = files.ReadBlock(1);
        if (!block.one_long_line) {
          draw.AddLines(block.bytes);
          continue;
        }
        const std::string_view line = block.line();
        draw.AddLongLine(line, [&] { return files.TakeLine(1, line); });
      }
      if (!std::exchange(line_end_known, true)) {
        dialogs.SetLineEnd(LineEndText(files.InputLineEnd(1)));
      }
      files.CloseAll();
    });
  }
  if (draw.count() == 0) {
    if (any_failed) return kExitTrouble;
    if (invocation.files.size() == 1) {
      dialogs.Fail(invocation.files.front(), "No tagline in the file");
    } else {
      dialogs.Fail("", "No tagline in any of the " +
                           std::to_string(invocation.files.size()) + " files");
    }
    return kExitFailure;
  }
  dialogs.MessageBox({.id = MessageId::kTagline, .text = draw.TakeTagline()});
  return any_failed || dialogs.failed() ? kExitTrouble : kExitSuccess;
}

// The files of one sort or find: the FILE operands as the commands name
// them (full paths) and as the user spelt them.
struct Inputs {
  std::vector<std::string> paths;
  std::vector<std::string> shown;
  std::vector<bool> pipes;  // read as they come, bound in the file table
  std::vector<bool> seen;   // found regular files as they were opened
};

// True when the input is there to be read (standard input always is);
// otherwise names it as the commands do.
bool InputThere(const Inputs& inputs, std::size_t i, ConsoleDialogs& dialogs) {
  if (inputs.pipes[i] || inputs.seen[i] || FileExists(inputs.paths[i])) {
    return true;
  }
  dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
  dialogs.MessageBox({MessageId::kInputMissing});
  return false;
}

// Checks that every FILE is there, naming each that is not; false when one
// is missing.
bool CheckInputs(const Inputs& inputs, ConsoleDialogs& dialogs) {
  bool all_there = true;
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    all_there &= InputThere(inputs, i, dialogs);
  }
  return all_there;
}

// Find's own checks in their order over every FILE (and the output, when
// not null), each refusal naming its file as the user spelt it.
bool FindChecks(CommandEnv& env, const Inputs& inputs,
                const std::string* output, ConsoleDialogs& dialogs) {
  std::vector<FindInput> finds;
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    finds.push_back({inputs.paths[i], inputs.pipes[i], inputs.seen[i]});
  }
  return FindChecksPass(env, finds, output, [&](std::size_t k) {
    dialogs.SetInput(inputs.paths[k], inputs.shown[k]);
  });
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

// The files searched at once, their lines written in the files' order in
// the first file's line end, and each file that fails reported when its
// turn comes, the others still written, as the search of one file after
// the other does. Returns the lines found.
std::int64_t FindAtOnce(CommandEnv& env, const Inputs& inputs,
                        const std::string& out, ConsoleDialogs& dialogs) {
  const std::string text(env.context.FindText());
  std::optional<LineEnd> line_end;
  std::int64_t found = 0;
  RunGuarded(env.dialogs, env.files, out, [&] {
    found = FindInFilesAtOnce(
        env.files, out, text, inputs.paths, FindThreads(inputs.paths.size()),
        [&](std::size_t i, std::exception_ptr error) {
          dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
          // Reported without closing the output, which goes on.
          FileTable none;
          RunGuarded(env.dialogs, none, inputs.paths[i],
                     [&] { std::rethrow_exception(error); });
          return true;
        },
        &line_end);
  });
  return found;
}

// find TEXT FILE... to standard output: the find text's check, then each
// file's lines in turn through FindInFile (or all at once), all in the
// first file's line end. As grep takes its FILEs, each that cannot be read
// is named and the others are still searched. Returns the lines found.
std::int64_t FindInFiles(CommandEnv& env, const Inputs& inputs,
                         const std::string& out, ConsoleDialogs& dialogs) {
  if (env.context.FindText().empty()) {
    dialogs.MessageBox({MessageId::kNoFindText});
    return 0;
  }
  std::vector<bool> is_there(inputs.paths.size());
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    is_there[i] = InputThere(inputs, i, dialogs);
  }
  // Copied only when some are missing: ten thousand FILEs are a megabyte.
  const bool all_there =
      std::find(is_there.begin(), is_there.end(), false) == is_there.end();
  Inputs found_there;
  for (std::size_t i = 0; !all_there && i < inputs.paths.size(); ++i) {
    if (!is_there[i]) continue;
    found_there.paths.push_back(inputs.paths[i]);
    found_there.shown.push_back(inputs.shown[i]);
    found_there.pipes.push_back(inputs.pipes[i]);
    found_there.seen.push_back(inputs.seen[i]);
  }
  const Inputs& there = all_there ? inputs : found_there;
  if (SearchAtOnce(env, there)) return FindAtOnce(env, there, out, dialogs);
  std::optional<LineEnd> line_end;
  std::int64_t found = 0;
  for (std::size_t i = 0; i < there.paths.size(); ++i) {
    dialogs.SetInput(there.paths[i], there.shown[i]);
    RunGuarded(env.dialogs, env.files, there.paths[i], [&] {
      found += FindInFile(env, there.paths[i], out, &line_end);
    });
  }
  return found;
}

// find TEXT FILE... -o PATH from standard input or several files: the
// checks of the Find command (the text, every file, the output not one of
// them, the question before an existing output is replaced), then every
// file's lines into one replacement of PATH, in the first file's line end,
// which takes PATH's place once all are found. Returns the lines found.
std::int64_t FindIntoFile(CommandEnv& env, const Inputs& inputs,
                          const std::string& output, ConsoleDialogs& dialogs) {
  if (!FindChecks(env, inputs, &output, dialogs) ||
      !ConfirmFindOutput(env, output)) {
    return 0;
  }
  // The editor is started once, on the whole result.
  const bool edit = std::exchange(env.options.ActivateNP, false);
  std::int64_t found = 0;
  const bool written = RunGuarded(dialogs, env.files, output, [&] {
    Replacement replacement(output);
    const std::string found_lines = "(found lines)";
    env.files.BindStream(found_lines, replacement.fd());
    std::optional<LineEnd> line_end;
    for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
      dialogs.SetInput(inputs.paths[i], inputs.shown[i]);
      found += FindInFile(env, inputs.paths[i], found_lines, &line_end);
    }
    replacement.Commit();
  });
  env.options.ActivateNP = edit;
  if (written && edit) StartEditor(env, output);
  return written ? found : 0;
}

// The lines a find wrote into the file at `path`: none when it is empty
// (every line found holds the find text, so none is empty).
bool HoldsLines(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// True when `path` is one of the system's names for standard output and
// names it now.
bool NamesStandardOutput(const std::string& path) {
  static constexpr std::string_view kNames[] = {
      "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/proc/thread-self/fd/1"};
  bool named = false;
  for (std::string_view name : kNames) named = named || path == name;
  struct stat out;
  struct stat at_path;
  return named && ::fstat(STDOUT_FILENO, &out) == 0 &&
         ::stat(path.c_str(), &at_path) == 0 && out.st_dev == at_path.st_dev &&
         out.st_ino == at_path.st_ino;
}

// The input that the output is the very file of (by device and inode,
// whatever its name): standard output, or the file at `output` when not
// null, if it is a file. Standard input counts when it is one; with
// `output`, only it does (the commands' own checks compare named files).
std::optional<std::size_t> InputThatIsTheOutput(const Inputs& inputs,
                                                const std::string* output) {
  struct stat out;
  const int got = output != nullptr ? ::stat(output->c_str(), &out)
                                    : ::fstat(STDOUT_FILENO, &out);
  if (got != 0 || !S_ISREG(out.st_mode)) return {};
  for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
    struct stat in;
    const bool standard_input =
        inputs.shown[i] == kStandardInput && inputs.pipes[i];
    const bool known = standard_input
                           ? ::fstat(STDIN_FILENO, &in) == 0
                           : output == nullptr && !inputs.pipes[i] &&
                                 ::stat(inputs.paths[i].c_str(), &in) == 0;
    if (known && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return i;
  }
  return {};
}

// FILE's full path, its folder as FolderShownFor gives it, resolved once
// for each folder as named: ten thousand files of one folder cost one
// resolution (a getcwd and a stat and readlink for each folder up to the
// root), not ten thousand.
class FullPaths {
 public:
  std::string Of(const std::string& file) {
    const std::string named = std::filesystem::path(file).parent_path();
    auto found = folders_.find(named);
    if (found == folders_.end()) {
      found = folders_.emplace(named, FolderShownFor(file)).first;
    }
    return FullPath(found->second, FileNameOf(file));
  }

 private:
  std::unordered_map<std::string, std::string> folders_;
};

// sort or find: over the engine's handlers when a file goes to a file, as
// the window runs them; to standard output, or from standard input or
// several files, through the commands' operations with their checks.
int RunFileCommand(const Invocation& given, ConsoleStatus& status,
                   ConsoleDialogs& dialogs) {
  // -o naming the stream standard output already is (/dev/stdout) writes to
  // that stream; replacing the file behind it would cut it off. Copied
  // only then: ten thousand FILEs' names are a megabyte.
  std::optional<Invocation> to_stream;
  if (given.output && NamesStandardOutput(*given.output)) {
    to_stream.emplace(given);
    to_stream->output.reset();
  }
  const Invocation& invocation = to_stream ? *to_stream : given;
  // On a terminal the lines show their control characters as escapes; the
  // relay outlives the file table, whose copy of its pipe must close first.
  std::optional<TerminalRelay> relay;
  if (!invocation.output && IsTerminal(STDOUT_FILENO)) {
    relay.emplace(STDOUT_FILENO);
  }
  struct DrainBeforeMessages {
    ConsoleDialogs& dialogs;
    ~DrainBeforeMessages() { dialogs.SetBeforeMessage(nullptr); }
  } drain{dialogs};
  if (relay) dialogs.SetBeforeMessage([&relay] { relay->Drain(); });
  FileTable files;
  files.BindStream(std::string(kStandardOutput),
                   relay ? relay->fd() : STDOUT_FILENO);
  std::optional<SpooledInput> spooled;
  Pipes pipes;
  Inputs inputs;
  bool open_failed = false;  // a FILE is left out: named, and exit 2
  FullPaths full_paths;
  const std::vector<FileKind> kinds = KindsOf(invocation.files);
  for (std::size_t k = 0; k < invocation.files.size(); ++k) {
    const std::string& file = invocation.files[k];
    std::string path = file;
    bool pipe = false;
    const bool regular = kinds[k] == FileKind::kRegular;
    const bool opened = RunGuarded(dialogs, files, file, [&] {
      const int fd = pipes.Open(file, kinds[k]);
      if (fd < 0) return;
      // Sort to standard output reads its input once, as it comes; into a
      // file it runs the window's handler, which opens FILE by name.
      if (invocation.command == Command::kSort && invocation.output) {
        spooled.emplace(fd, file);
        path = spooled->path();
      } else {
        files.BindStream(file, fd);
        pipe = true;
      }
    });
    if (!opened && invocation.command == Command::kSort) return kExitFailure;
    if (!opened) {
      open_failed = true;
      continue;
    }
    if (!pipe) path = full_paths.Of(path);
    inputs.paths.push_back(path);
    inputs.shown.push_back(file);
    inputs.pipes.push_back(pipe);
    // A spooled input is a file of our own.
    inputs.seen.push_back(regular && !spooled);
  }

  if (inputs.paths.empty()) return kExitTrouble;
  // Standard output into one of the inputs (`>> FILE`, -o /dev/stdout):
  // refused as grep refuses it, since a find would grow FILE without end;
  // so is find -o FILE < FILE. A sort reads all before it writes, and only
  // its -o is held to it.
  if (invocation.command == Command::kFind || given.output) {
    const std::optional<std::size_t> same = InputThatIsTheOutput(
        inputs, invocation.output ? &*invocation.output : nullptr);
    if (same) {
      dialogs.SetInput(inputs.paths[*same], inputs.shown[*same]);
      dialogs.MessageBox({MessageId::kInputIsOutput});
      return kExitTrouble;
    }
  }
  const std::string& first = inputs.shown.front();
  const std::string& first_path =
      spooled ? spooled->path() : std::string(first);
  ConsoleContext context(first_path, invocation.text,
                         invocation.output.value_or(""));
  dialogs.SetInput(inputs.paths.front(), inputs.shown.front());
  StandardRandom random;
  NoLauncher no_launcher;
  std::optional<SystemLauncher> system_launcher;
  NoTerminalLauncher no_terminal(dialogs);
  bool editor_needs_terminal = false;

  OptionFlags options;
  if (invocation.edit) {
    system_launcher = ChooseEditor(options, dialogs, files);
    editor_needs_terminal = !system_launcher;
  }
  // Only the editor comes from the settings file: questions are asked
  // (or answered by -y).
  options.ActivateNP = invocation.edit;
  options.RandInText = false;
  options.Nocnfdlg = false;
  options.DropDuplicates = invocation.unique;
  // The window's tagline limit is no limit of a Unix sort.
  options.NoTaglineLimit = true;
  Launcher& launcher =
      system_launcher         ? static_cast<Launcher&>(*system_launcher)
      : editor_needs_terminal ? static_cast<Launcher&>(no_terminal)
                              : no_launcher;
  CommandEnv env{context, status, dialogs, launcher, options, files, random};

  std::int64_t found = 0;
  const bool one_file = invocation.files.size() == 1 && !inputs.pipes.front();
  if (invocation.output && one_file) {
    const std::string folder = context.DirListPath();
    const std::string output = FullPath(folder, context.DestinationText());
    dialogs.SetOutput(output, context.DestinationText() == context.FileName()
                                  ? first
                                  : *invocation.output);
    RunHandler(invocation, env);
    found = !dialogs.failed() && HoldsLines(output) ? 1 : 0;
  } else if (invocation.output) {
    dialogs.SetOutput(*invocation.output, *invocation.output);
    // Written only when every FILE was read.
    if (!open_failed)
      found = FindIntoFile(env, inputs, *invocation.output, dialogs);
  } else {
    dialogs.SetOutput(std::string(kStandardOutput), "standard output");
    if (invocation.command == Command::kSort) {
      if (CheckInputs(inputs, dialogs)) {
        RunGuarded(dialogs, files, inputs.paths.front(), [&] {
          SortFile(env, inputs.paths.front(), std::string(kStandardOutput));
        });
      }
    } else {
      found = FindInFiles(env, inputs, std::string(kStandardOutput), dialogs);
    }
  }
  status.Hide();
  // The result is written; only the editor could not be started.
  if (no_terminal.refused()) return kExitFailure;
  if (invocation.command == Command::kSort) {
    return dialogs.failed() ? kExitFailure : kExitSuccess;
  }
  // find: as grep, 2 when a FILE failed, else whether a line was found.
  if (open_failed || dialogs.failed()) return kExitTrouble;
  return found > 0 ? kExitSuccess : kExitFailure;
}

}  // namespace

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
  std::string word;
  bool in_word = false;
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (++at == command.size()) break;  // a trailing backslash is dropped
      if (command[at] != '\n') word += command[at];
    } else if (c == '\'') {
      const std::size_t end = command.find('\'', at + 1);
      if (end == std::string::npos) return {};
      word.append(command, at + 1, end - at - 1);
      at = end;
    } else if (c == '"') {
      for (++at;; ++at) {
        if (at == command.size()) return {};
        const char q = command[at];
        if (q == '"') break;
        if (q == '\\' && at + 1 < command.size() &&
            std::string_view("$`\"\\\n").find(command[at + 1]) !=
                std::string_view::npos) {
          if (command[++at] != '\n') word += command[at];
          continue;
        }
        word += q;
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

int RunCli(const std::vector<std::string>& args) {
  Invocation invocation;
  std::string error;
  const bool parsed =
      ParseArguments(args, invocation, error, StandardInputWaiting());
  // The tagline of the day is no rotation's next one.
  if (parsed && invocation.daily && invocation.no_repeat) {
    error = "--daily and --no-repeat do not combine";
  }
  if (!parsed || !error.empty()) {
    WriteAll(STDERR_FILENO,
             "nimbrel-cli: " + error + "\nTry 'nimbrel-cli --help'.\n");
    return kExitUsage;
  }
  if (invocation.command == Command::kHelp ||
      invocation.command == Command::kVersion) {
    const std::string text =
        invocation.command == Command::kHelp ? UsageText() : VersionText();
    if (WriteAll(STDOUT_FILENO, text)) return kExitSuccess;
    // As coreutils: the write error said, and the status of trouble.
    ConsoleDialogs dialogs(nullptr, ConsoleDialogs::Questions::kAnswerNo);
    dialogs.Fail("standard output", ::strerror(errno));
    return kExitTrouble;
  }

  ConsoleStatus status(STDERR_FILENO,
                       BarBelongsOn(STDERR_FILENO, STDOUT_FILENO));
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
    case Command::kGrab:
      return RunGrab(invocation, dialogs);
    default:
      break;
  }

  return RunFileCommand(invocation, status, dialogs);
}

}  // namespace nimbrel::cli
