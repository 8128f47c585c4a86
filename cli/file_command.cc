// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/file_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "cli/editor_choice.h"
#include "engine/commands/command_support.h"
#include "engine/commands/random_source.h"
#include "options/system_launcher.h"

namespace nimbrel::cli {

namespace {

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
    const std::string named = TextOf(PathOf(file).parent_path());
    auto found = folders_.find(named);
    if (found == folders_.end()) {
      found = folders_.emplace(named, FolderShownFor(file)).first;
    }
    return FullPath(found->second, FileNameOf(file));
  }

 private:
  std::unordered_map<std::string, std::string> folders_;
};

// The FILEs of a sort or find as they are read.
struct OpenedInputs {
  Pipes pipes;
  std::optional<SpooledInput> spooled;
  Inputs inputs;
  bool open_failed = false;  // a FILE is left out: named, and exit 2
};

// Opens the FILEs: pipes bound in `files` (or, for a sort into a file,
// spooled), each that cannot be opened named and left out. False when one
// cannot be and the command stops at that (sort).
bool OpenInputs(const Invocation& invocation, const FileCommand& command,
                FileTable& files, ConsoleDialogs& dialogs,
                OpenedInputs& opened) {
  FullPaths full_paths;
  const std::vector<FileKind> kinds = KindsOf(invocation.files);
  for (std::size_t k = 0; k < invocation.files.size(); ++k) {
    const std::string& file = invocation.files[k];
    std::string path = file;
    bool pipe = false;
    const bool regular = kinds[k] == FileKind::kRegular;
    const bool done = RunGuarded(dialogs, files, file, [&] {
      const int fd = opened.pipes.Open(file, kinds[k]);
      if (fd < 0) return;
      // Sort to standard output reads its input once, as it comes; into a
      // file it runs the window's handler, which opens FILE by name.
      if (command.reads_twice && invocation.output) {
        opened.spooled.emplace(fd, file);
        path = opened.spooled->path();
      } else {
        files.BindStream(file, fd);
        pipe = true;
      }
    });
    if (!done && command.reads_twice) return false;
    if (!done) {
      opened.open_failed = true;
      continue;
    }
    if (!pipe) path = full_paths.Of(path);
    opened.inputs.paths.push_back(path);
    opened.inputs.shown.push_back(file);
    opened.inputs.pipes.push_back(pipe);
    // A spooled input is a file of our own.
    opened.inputs.seen.push_back(regular && !opened.spooled);
  }
  return true;
}

// -o naming the stream standard output already is (/dev/stdout) writes to
// that stream; replacing the file behind it would cut it off. Copied into
// `copy` only then: ten thousand FILEs' names are a megabyte.
const Invocation& WritingToTheStream(const Invocation& given,
                                     std::optional<Invocation>& copy) {
  if (!given.output || !NamesStandardOutput(*given.output)) return given;
  copy.emplace(given);
  copy->output.reset();
  return *copy;
}

// Standard output as the command writes it: on a terminal through a relay
// that shows control characters as escapes, drained before every message.
// It outlives the file table, whose copy of its pipe must close first.
class OutputStream {
 public:
  OutputStream(const Invocation& invocation, ConsoleDialogs& dialogs)
      : dialogs_(dialogs) {
    if (!invocation.output && IsTerminal(STDOUT_FILENO)) {
      relay_.emplace(STDOUT_FILENO);
      dialogs_.SetBeforeMessage([this] { relay_->Drain(); });
    }
  }
  ~OutputStream() { dialogs_.SetBeforeMessage(nullptr); }
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  int fd() const { return relay_ ? relay_->fd() : STDOUT_FILENO; }

 private:
  ConsoleDialogs& dialogs_;
  std::optional<TerminalRelay> relay_;
};

// Standard output into one of the inputs (`>> FILE`, -o /dev/stdout):
// refused as grep refuses it, since a find would grow FILE without end;
// so is find -o FILE < FILE. A sort reads all before it writes, and only
// its -o is held to it. True when refused (and said).
bool RefusedAsItsOwnInput(const Invocation& given, const Invocation& invocation,
                          const FileCommand& command, const Inputs& inputs,
                          ConsoleDialogs& dialogs) {
  if (!command.output_grows && !given.output) return false;
  const std::optional<std::size_t> same = InputThatIsTheOutput(
      inputs, invocation.output ? &*invocation.output : nullptr);
  if (!same) return false;
  dialogs.SetInput(inputs.paths[*same], inputs.shown[*same]);
  dialogs.MessageBox({MessageId::kInputIsOutput});
  return true;
}

// The options and the launcher of a run: only the editor comes from the
// settings file, and only for --edit (the settings file's, $VISUAL's, or
// one that refuses for want of a terminal); questions are asked (or
// answered by -y).
class EditorLaunch {
 public:
  EditorLaunch(const Invocation& invocation, ConsoleDialogs& dialogs,
               FileTable& files)
      : no_terminal_(dialogs) {
    if (invocation.edit) {
      system_launcher_ = ChooseEditor(options_, dialogs, files);
      needs_terminal_ = !system_launcher_;
    }
    options_.ActivateNP = invocation.edit;
    options_.RandInText = false;
    options_.Nocnfdlg = false;
  }

  OptionFlags& options() { return options_; }
  Launcher& launcher() {
    if (system_launcher_) return *system_launcher_;
    if (needs_terminal_) return no_terminal_;
    return no_launcher_;
  }
  // The result is written; only the editor could not be started.
  bool refused() const { return no_terminal_.refused(); }

 private:
  OptionFlags options_;
  NoLauncher no_launcher_;
  std::optional<SystemLauncher> system_launcher_;
  NoTerminalLauncher no_terminal_;
  bool needs_terminal_ = false;
};

// One file into one file through the window's own handler. Whatever
// escapes the handler is reported as it reports its own failures, so the
// exit status still says it failed. 1 when lines were written, else 0.
std::int64_t RunFileIntoFile(const Invocation& invocation,
                             const FileCommand& command,
                             ConsoleContext& context, ConsoleDialogs& dialogs,
                             CommandEnv& env, const std::string& first) {
  const std::string output =
      FullPath(context.DirListPath(), context.DestinationText());
  dialogs.SetOutput(output, context.DestinationText() == context.FileName()
                                ? first
                                : *invocation.output);
  RunGuarded(env.dialogs, env.files, "", [&] { command.handler(env); });
  return !dialogs.failed() && HoldsLines(output) ? 1 : 0;
}

// The command over its opened inputs, into -o or standard output.
int RunOverInputs(const Invocation& invocation, ConsoleStatus& status,
                  ConsoleDialogs& dialogs, const FileCommand& command,
                  FileTable& files, const OpenedInputs& opened) {
  const Inputs& inputs = opened.inputs;
  const std::string& first = inputs.shown.front();
  ConsoleContext context(opened.spooled ? opened.spooled->path() : first,
                         invocation.text, invocation.output.value_or(""));
  dialogs.SetInput(inputs.paths.front(), first);
  StandardRandom random;
  EditorLaunch editor(invocation, dialogs, files);
  CommandEnv env{context,          status, dialogs, editor.launcher(),
                 editor.options(), files,  random};
  const bool one_file = invocation.files.size() == 1 && !inputs.pipes.front();
  std::int64_t found = 0;
  if (invocation.output && one_file) {
    found = RunFileIntoFile(invocation, command, context, dialogs, env, first);
  } else {
    FileRun run{invocation, inputs, env, dialogs, opened.open_failed};
    found = command.run(run);
  }
  status.Hide();
  if (editor.refused()) return kExitFailure;
  return command.exit_status(opened.open_failed, found);
}

}  // namespace

int RunFileCommand(const Invocation& given, ConsoleStatus& status,
                   ConsoleDialogs& dialogs, const FileCommand& command) {
  std::optional<Invocation> copy;
  const Invocation& invocation = WritingToTheStream(given, copy);
  OutputStream stream(invocation, dialogs);
  FileTable files;
  files.BindStream(std::string(kStandardOutput), stream.fd());
  OpenedInputs opened;
  if (!OpenInputs(invocation, command, files, dialogs, opened)) {
    return kExitFailure;
  }
  if (opened.inputs.paths.empty()) return kExitTrouble;
  if (RefusedAsItsOwnInput(given, invocation, command, opened.inputs,
                           dialogs)) {
    return kExitTrouble;
  }
  return RunOverInputs(invocation, status, dialogs, command, files, opened);
}

}  // namespace nimbrel::cli
