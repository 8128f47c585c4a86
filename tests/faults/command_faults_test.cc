// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands on real files under faults and hostile input. Every
// case runs the real handler through the fakes and checks what every run
// must leave behind (no file open, the status window hidden, Mainbox
// enabled, the expected messages, no temporary file), then what the case
// itself expects of the input and the output.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/lines/replacement.h"
#include "engine/text/text_finder.h"
#include "gtest/gtest.h"
#include "tests/faults/fault_rig.h"
#include "tests/fuzz/reference_lines.h"

namespace nimbrel::faults {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using namespace std::string_literals;

enum class Command { kSort, kFind, kRandom };

// What a case's setup works with and what it expects.
struct Scene {
  Scene(TempDir& f, Rig& r) : folder(f), rig(r) {}
  TempDir& folder;
  Rig& rig;
  std::unique_ptr<SmallDisk> disk;
  std::vector<Expected> messages;
  // The input's bytes after the run; nullopt: the file must be gone.
  // WriteInput sets it to what it wrote.
  std::optional<std::string> input_after;
  bool check_input = true;
  // The output's bytes after the run, when the case cares.
  std::optional<std::string> output;
  bool output_absent = false;  // the run must not create the output
  std::string output_name = "out.txt";
  std::string skip;
  bool unprivileged = false;
  // Run the command as this user and group instead (this process is root).
  std::optional<std::pair<uid_t, gid_t>> run_as;
  // The case's own checks, after the run.
  std::function<void()> verify;
  // The other program's change comes from a seam on the command's own
  // thread, which the command's lease would keep waiting on itself: the
  // case runs without leases and so tests the unchanged checks.
  bool changed_from_seam = false;

  std::string In() const { return rig.Path(rig.context.file_name); }
  std::string Out() const { return rig.Path(output_name); }
  void WriteInput(const std::string& bytes) {
    WriteFile(In(), bytes);
    input_after = bytes;
  }
  static void WriteFile(const std::string& path, const std::string& bytes);
  // Work in a small full-able disk mounted on a subfolder; false (with
  // `skip` set) when no disk can be mounted.
  bool UseSmallDisk();
};

void Scene::WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

bool Scene::UseSmallDisk() {
  const std::string mount_point = folder.File("disk");
  ::mkdir(mount_point.c_str(), 0755);
  disk = std::make_unique<SmallDisk>(mount_point);
  if (!disk->mounted()) {
    skip = disk->reason();
    return false;
  }
  rig.dir = mount_point;
  rig.context.dir_path = mount_point;
  return true;
}

struct CommandCase {
  std::string name;
  Command command;
  std::function<void(Scene&)> setup;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// What Sort writes: the non-empty lines in byte order, each with the
// input's line end.
std::string Sorted(const std::string& bytes) {
  return fuzz::ReferenceSorted(bytes);
}

// What Find writes: the lines that hold `part`, in order, each with the
// input's line end.
std::string Found(const std::string& bytes, const std::string& part) {
  std::vector<std::string> lines = fuzz::ReferenceLines(bytes);
  std::erase_if(lines, [&](const std::string& line) {
    return FindText(line, part) == 0;
  });
  std::string out;
  for (const auto& line : lines) out += line + fuzz::ReferenceLineEnd(bytes);
  return out;
}

std::string Taglines(int count) {
  std::string bytes;
  for (int i = count; i >= 1; --i) {
    bytes += "tagline " + std::to_string(i) + " of the test\r\n";
  }
  return bytes;
}

const Expected kDoneSorting = Expected::Box("Done Sorting!", 0, "Yaaaa!");
const Expected kDoneFinding = Expected::Box("Done Finding!", 0, "Yaaaa!");
const Expected kSameFile =
    Expected::Box("Output file is input file!  Overwrite?", kMbYesNo, "Uh, Oh");
const Expected kOutputExists = Expected::Box(
    "Output file already exists!  Overwrite?", kMbYesNo, "Uh, Oh");
Expected NoInput(Command command) {
  return Expected::Box("Input file doesn't exist!", kMbWarning,
                       command == Command::kFind ? "Help!" : "Oh, No!");
}
Expected Tagline(const std::string& line) {
  return Expected::Box(line, 0, "Your tagline:");
}

// The success each command reports for `bytes` (Random with draw `draw`
// of the lines), with the output it writes.
void ExpectSuccess(Scene& s, Command command, const std::string& bytes,
                   double draw = 0) {
  switch (command) {
    case Command::kSort:
      s.messages.push_back(kDoneSorting);
      s.output = Sorted(bytes);
      break;
    case Command::kFind:
      s.messages.push_back(kDoneFinding);
      s.output = Found(bytes, s.rig.context.find_text);
      break;
    case Command::kRandom: {
      const auto lines = fuzz::ReferenceLines(bytes);
      s.rig.random.draws = {draw};
      const auto k = static_cast<std::size_t>(draw * lines.size());
      s.messages.push_back(Tagline(
          lines.empty() ? "" : lines[k == 0 ? lines.size() - 1 : k - 1]));
      break;
    }
  }
}

// --- the situations, each written once and instantiated per command ---

void FullDisk(Scene& s, bool in_place) {
  if (!s.UseSmallDisk()) return;
  s.WriteInput(Taglines(150));
  if (in_place) {
    s.rig.context.destination = s.rig.context.file_name;
    s.output_name = s.rig.context.file_name;
    s.messages.push_back(kSameFile);
  }
  s.disk->Fill();
  s.messages.push_back(Expected::Warning(in_place ? "in.txt" : "out.txt",
                                         "No space left on device", 61));
}

void DestinationFolder(Scene& s) {
  s.WriteInput(Taglines(20));
  ::mkdir(s.Out().c_str(), 0755);
  s.messages.push_back(Expected::Warning("out.txt", "Is a directory", 75));
}

void DestinationInMissingFolder(Scene& s) {
  s.WriteInput(Taglines(20));
  s.rig.context.destination = "no such folder/out.txt";
  s.messages.push_back(Expected::Warning("no such folder/out.txt",
                                         "No such file or directory", 76));
}

void LongDestination(Scene& s, Command command, std::size_t length) {
  const std::string bytes = Taglines(20);
  s.WriteInput(bytes);
  s.output_name = std::string(length - 4, 'd') + ".txt";
  s.rig.context.destination = s.output_name;
  if (length <= 255) {
    ExpectSuccess(s, command, bytes);
  } else {
    s.messages.push_back(
        Expected::Warning(s.output_name, "File name too long", 52));
  }
}

void InputFifo(Scene& s, Command command) {
  ::mkfifo(s.In().c_str(), 0644);
  s.check_input = false;
  s.messages.push_back(NoInput(command));
}

void InputDevice(Scene& s, Command command) {
  ::symlink("/dev/zero", s.In().c_str());
  s.check_input = false;
  s.messages.push_back(NoInput(command));
}

// Another program swaps the input for a FIFO once the checks have passed:
// while the overwrite question is open (Sort, Find), where opening it must
// fail at once instead of waiting for a writer; or between Random's passes,
// after its second opening, which goes on reading the file it opened.
void InputBecomesFifo(Scene& s, Command command) {
  const std::string bytes = Taglines(20);
  s.WriteInput(bytes);
  const std::string in = s.In();
  auto swap = [in] {
    ::unlink(in.c_str());
    ::mkfifo(in.c_str(), 0644);
  };
  s.check_input = false;
  if (command == Command::kRandom) {
    s.rig.random.on_clock = swap;
    ExpectSuccess(s, command, bytes, 0.5);
    return;
  }
  Scene::WriteFile(s.Out(), "old output\r\n");
  s.rig.dialogs.on_message = [swap](const std::string&) { swap(); };
  s.messages.push_back(kOutputExists);
  s.messages.push_back(Expected::Warning("in.txt", "Not a regular file", 75));
}

// The input disappears once the checks have passed: while the overwrite
// question is open (Sort, Find), or between Random's passes, after its
// second opening, which goes on reading the file it opened.
void InputDeletedAfterCheck(Scene& s, Command command) {
  const std::string bytes = Taglines(20);
  s.WriteInput(bytes);
  const std::string in = s.In();
  auto remove = [in] { ::unlink(in.c_str()); };
  s.input_after.reset();
  if (command == Command::kRandom) {
    s.rig.random.on_clock = remove;
    ExpectSuccess(s, command, bytes, 0.5);
    return;
  }
  Scene::WriteFile(s.Out(), "old output\r\n");
  s.rig.dialogs.on_message = [remove](const std::string&) { remove(); };
  s.messages.push_back(kOutputExists);
  s.messages.push_back(
      Expected::Warning("in.txt", "No such file or directory", 53));
}

// Sort reads the file twice; the input disappears while the first pass
// has it open (the status window appears then), so the second opening
// fails.
void InputDeletedWhileSorting(Scene& s, bool in_place) {
  s.WriteInput(Taglines(20));
  s.rig.options.Nocnfdlg = true;  // no question, straight to the work
  if (in_place) s.rig.context.destination = s.rig.context.file_name;
  const std::string in = s.In();
  s.rig.status.on_show = [in] { ::unlink(in.c_str()); };
  s.input_after.reset();
  s.messages.push_back(
      Expected::Warning("in.txt", "No such file or directory", 53));
}

void InputUnreadable(Scene& s) {
  s.WriteInput(Taglines(20));
  ::chmod(s.In().c_str(), 0);
  // The folder stays open to others, so that only the file's own mode
  // stands in the way.
  ::chmod(s.rig.dir.c_str(), 0755);
  s.unprivileged = true;
  s.messages.push_back(Expected::Warning("in.txt", "Permission denied", 70));
}

// Run as a user who may read the folder but not change it: the old output
// cannot be deleted on Yes, and no file can be made beside the input. The
// folder is closed to writing for its owner too, for a run that is not
// root's and so stays the owner's.
void OutputCannotBeDeleted(Scene& s) {
  s.WriteInput(Taglines(20));
  Scene::WriteFile(s.Out(), "old output\r\n");
  ::chmod(s.rig.dir.c_str(), 0555);
  s.unprivileged = true;
  s.output = "old output\r\n";
  s.messages = {kOutputExists,
                Expected::Warning("out.txt", "Permission denied", 70)};
}

void SortInPlaceInReadOnlyFolder(Scene& s) {
  s.WriteInput(Taglines(20));
  s.rig.context.destination = s.rig.context.file_name;
  ::chmod(s.rig.dir.c_str(), 0555);
  s.unprivileged = true;
  s.messages = {kSameFile,
                Expected::Warning("in.txt", "Permission denied", 70)};
}

void AppendTo(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "ab");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Sort sets the progress range between its two passes.
void SortGrows(Scene& s, bool in_place) {
  const std::string bytes = Taglines(30);
  s.WriteInput(bytes);
  const std::string extra = "one more\r\nand another\r\n";
  if (in_place) {
    s.rig.context.destination = s.rig.context.file_name;
    s.messages.push_back(kSameFile);
    s.changed_from_seam = true;
  } else {
    s.output_absent = true;  // nothing was written, so nothing was made
  }
  const std::string in = s.In();
  s.rig.status.on_set_max = [in, extra, done = false]() mutable {
    if (!std::exchange(done, true)) AppendTo(in, extra);
  };
  s.input_after = bytes + extra;
  s.messages.push_back(
      Expected::Box(FileChangedText(in), kMbWarning, "Oh, No!"));
}

// A separate output gets the file as it is now; a file sorted in place has
// changed since its first reading, and the other program's version stays.
void SortShrinks(Scene& s, bool in_place) {
  s.WriteInput(Taglines(30));
  const std::string kept = Taglines(3);
  s.input_after = kept;
  if (in_place) {
    s.rig.context.destination = s.rig.context.file_name;
    s.changed_from_seam = true;
    s.messages.push_back(kSameFile);
    s.messages.push_back(
        Expected::Box(FileChangedText(s.In()), kMbWarning, "Oh, No!"));
  } else {
    s.output = Sorted(kept);
    s.messages.push_back(kDoneSorting);
  }
  const std::string in = s.In();
  s.rig.status.on_set_max = [in, kept, done = false]() mutable {
    if (!std::exchange(done, true)) Scene::WriteFile(in, kept);
  };
}

// Random reads the clock between its passes. The draw asks for the tenth
// line of a file that has only two by then: the command stops at the end
// and gives the last line it read.
void RandomShrinks(Scene& s) {
  s.WriteInput(Taglines(10));
  const std::string kept = "first\r\nsecond\r\n";
  const std::string in = s.In();
  s.rig.random.on_clock = [in, kept] { Scene::WriteFile(in, kept); };
  s.rig.random.draws = {0.95};
  s.input_after = kept;
  s.messages.push_back(Tagline("second"));
}

void RandomGrows(Scene& s) {
  s.WriteInput("one\r\ntwo\r\nthree\r\n");
  const std::string in = s.In();
  s.rig.random.on_clock = [in] { AppendTo(in, "four\r\nfive\r\n"); };
  s.rig.random.draws = {0.5};  // line 1 of the 3 counted
  s.input_after = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
  s.messages.push_back(Tagline("one"));
}

void SortInPlace(Scene& s, const std::string& bytes) {
  s.WriteInput(bytes);
  s.rig.context.destination = s.rig.context.file_name;
  s.input_after = Sorted(bytes);
  s.messages = {kSameFile, kDoneSorting};
}

// --- another program, while an in-place sort sorts (after both readings;
// the sorter advances the bar there) ---

// Runs `change` once, at the sorter's first step.
void WhileSorting(Scene& s, std::function<void()> change) {
  s.changed_from_seam = true;
  s.rig.status.on_set_value = [change = std::move(change),
                               done = false](float value) mutable {
    if (value > 0 && !std::exchange(done, true)) change();
  };
}

void SortInPlaceChanged(Scene& s, const std::string& bytes) {
  s.WriteInput(bytes);
  s.rig.context.destination = s.rig.context.file_name;
  s.messages = {kSameFile,
                Expected::Box(FileChangedText(s.In()), kMbWarning, "Oh, No!")};
}

// An editor appends a line: it stays, and the sort says the file changed.
void AppendWhileSorting(Scene& s) {
  const std::string bytes = Taglines(300);
  SortInPlaceChanged(s, bytes);
  const std::string in = s.In();
  WhileSorting(s, [in] { AppendTo(in, "a tagline added meanwhile\r\n"); });
  s.input_after = bytes + "a tagline added meanwhile\r\n";
}

// The same for a file with a second name, which is written into rather
// than renamed over: the check comes before the first byte is written.
void AppendToLinkedFileWhileSorting(Scene& s) {
  AppendWhileSorting(s);
  const std::string other = s.rig.Path("second name.txt");
  ASSERT_EQ(::link(s.In().c_str(), other.c_str()), 0);
  const std::string after = *s.input_after;
  s.verify = [other, after] {
    EXPECT_TRUE(ReadBytes(other) == after) << "the second name changed";
  };
}

// An editor saves by writing a new file and renaming it over the old one;
// its version is as long as the old, so only the file's identity tells.
void RenameSaveWhileSorting(Scene& s) {
  const std::string bytes = Taglines(300);
  SortInPlaceChanged(s, bytes);
  std::string edited = bytes;
  edited.replace(0, 7, "TAGLINE");
  const std::string in = s.In();
  const std::string saved = s.rig.Path("in.txt~");
  WhileSorting(s, [in, saved, edited] {
    Scene::WriteFile(saved, edited);
    ::rename(saved.c_str(), in.c_str());
  });
  s.input_after = edited;
}

// The file is swapped for a link to another file: that file is not
// written, the link stays.
void LinkSwappedWhileSorting(Scene& s) {
  SortInPlaceChanged(s, Taglines(300));
  const std::string in = s.In();
  const std::string other = s.rig.Path("other.txt");
  const std::string other_bytes = "another file's own line\r\n";
  Scene::WriteFile(other, other_bytes);
  WhileSorting(s, [in, other] {
    ::unlink(in.c_str());
    ::symlink(other.c_str(), in.c_str());
  });
  s.input_after = other_bytes;  // read through the link
  s.verify = [in, other, other_bytes] {
    struct stat info;
    ASSERT_EQ(::lstat(in.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    EXPECT_TRUE(ReadBytes(other) == other_bytes)
        << "the file the link names was written";
  };
}

// --- refused and failed commands keep what the user agreed to replace ---

void RefusedSortKeepsOldOutput(Scene& s, bool old_output) {
  s.WriteInput(Taglines(65536));
  if (old_output) {
    Scene::WriteFile(s.Out(), "old output\r\n");
    s.output = "old output\r\n";
    s.messages.push_back(kOutputExists);
  } else {
    s.output_absent = true;
  }
  s.messages.push_back(Expected::Box(
      "The current maximum number of taglines is 65535.  Bug me if you want "
      "a new version.",
      kMbInformation, "Sorry!"));
  s.messages.push_back(kDoneSorting);
}

void FullDiskKeepsOldOutput(Scene& s) {
  if (!s.UseSmallDisk()) return;
  s.WriteInput(Taglines(150));
  Scene::WriteFile(s.Out(), "old output\r\n");
  s.output = "old output\r\n";
  s.disk->Fill();
  s.messages = {kOutputExists,
                Expected::Warning("out.txt", "No space left on device", 61)};
}

// --- the replaced file stays the user's file ---

// Gives `path` another owner, set-id bits, an attribute and an ACL (what
// the file system takes of them), and checks after the run that all of it
// came through, and the same inode where the file has several names.
void KeepsIdentity(Scene& s, const std::string& path, mode_t mode) {
  if (::geteuid() != 0) {
    s.skip = "giving a file another owner needs root";
    return;
  }
  const Identity before = GiveIdentity(path, mode);
  s.verify = [path, before] {
    const Identity after = IdentityOf(path);
    EXPECT_EQ(after.uid, before.uid) << "owner";
    EXPECT_EQ(after.gid, before.gid) << "group";
    EXPECT_EQ(after.mode, before.mode) << "mode";
    EXPECT_EQ(after.links, before.links) << "hard links";
    if (before.links > 1) {
      EXPECT_EQ(after.inode, before.inode);
    }
    EXPECT_EQ(after.attributes, before.attributes) << "extended attributes";
  };
}

void SortInPlaceKeepsIdentity(Scene& s, bool second_name) {
  const std::string bytes = Taglines(40);
  SortInPlace(s, bytes);
  if (second_name) {
    const std::string other = s.rig.Path("second name.txt");
    ASSERT_EQ(::link(s.In().c_str(), other.c_str()), 0);
    const std::string sorted = Sorted(bytes);
    KeepsIdentity(s, s.In(), 0640);
    auto identity = s.verify;
    s.verify = [identity, other, sorted] {
      identity();
      EXPECT_TRUE(ReadBytes(other) == sorted) << "the other name was split off";
    };
    return;
  }
  KeepsIdentity(s, s.In(), 04750);
}

void OutputKeepsIdentity(Scene& s, Command command) {
  const std::string bytes = Taglines(40);
  s.WriteInput(bytes);
  s.rig.context.find_text = "tagline 1";
  Scene::WriteFile(s.Out(), "old output\r\n");
  s.messages.push_back(kOutputExists);
  ExpectSuccess(s, command, bytes);
  KeepsIdentity(s, s.Out(), 02664);
}

// A member of the file's group, not its owner, sorts a group-writable file
// in the group's shared folder: the owner keeps the file. Writing into a
// file clears its set-id bits, which only the owner may set again: such a
// file is refused before its first byte is written, and stays as it was.
// Its owner sorting it with a second name (written into too) gets the bits
// set again.
void SortsSharedFile(Scene& s, mode_t mode, uid_t user, bool second_name) {
  if (::geteuid() != 0) {
    s.skip = "making users and a shared group folder needs root";
    return;
  }
  const std::string shared = s.folder.File("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0775), 0);
  ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  ASSERT_EQ(::chmod(s.folder.str().c_str(), 0711), 0);
  s.rig.dir = shared;
  s.rig.context.dir_path = shared;
  const std::string bytes = Taglines(40);
  SortInPlace(s, bytes);
  if (second_name) {
    ASSERT_EQ(::link(s.In().c_str(), s.rig.Path("second name.txt").c_str()), 0);
  }
  ASSERT_EQ(::chown(s.In().c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(::chmod(s.In().c_str(), mode), 0);
  s.run_as = {user, kGroup};
  if (user != kOwner && (mode & (S_ISUID | S_ISGID)) != 0) {
    s.input_after = bytes;
    s.messages = {kSameFile,
                  Expected::Warning("in.txt", "set-group-ID bit", 70)};
  }
  const std::string in = s.In();
  s.verify = [in, mode] {
    const Identity after = IdentityOf(in);
    EXPECT_EQ(after.uid, kOwner) << "the file was taken from its owner";
    EXPECT_EQ(after.gid, kGroup);
    EXPECT_EQ(after.mode, mode);
  };
}

// --- hostile bytes ---

std::string NulBytes() { return "ta\0g\r\n\0\r\nzz\0line\r\n"s; }
std::string InvalidUtf8() {
  return "\xff\xfe tagline\r\n\xc3(\r\nTAGLINE\xe9\r\n\xed\xa0\x80 tAgLiNe\r\n";
}
std::string HugeLine() {
  std::string bytes(64 << 20, 'x');
  bytes.replace(bytes.size() - 7, 7, "tagline");
  return bytes;
}
std::string OneByteLines() {
  std::string bytes;
  bytes.reserve(65535 * 3);
  std::string values;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') values.push_back(static_cast<char>(b));
  }
  for (int i = 0; i < 65535; ++i) {
    bytes.push_back(values[i % values.size()]);
    bytes += "\r\n";
  }
  return bytes;
}
std::string OnlyCr() { return "\r\r\r\r"; }
std::string MixedEnds() {
  return "tagline b\rtagline a\r\ntagline\nc\r\n\ntagline d";
}

void Hostile(Scene& s, Command command, const std::string& bytes,
             const std::string& find, double draw) {
  s.WriteInput(bytes);
  s.rig.context.find_text = find;
  ExpectSuccess(s, command, bytes, draw);
}

std::vector<CommandCase> Cases() {
  using C = Command;
  std::vector<CommandCase> cases = {
      {"SortFullDisk", C::kSort, [](Scene& s) { FullDisk(s, false); }},
      {"SortInPlaceFullDisk", C::kSort, [](Scene& s) { FullDisk(s, true); }},
      {"FindFullDisk", C::kFind, [](Scene& s) { FullDisk(s, false); }},
      {"SortDestinationFolder", C::kSort, DestinationFolder},
      {"FindDestinationFolder", C::kFind, DestinationFolder},
      {"SortDestinationInMissingFolder", C::kSort, DestinationInMissingFolder},
      {"FindDestinationInMissingFolder", C::kFind, DestinationInMissingFolder},
      {"SortDestination255", C::kSort,
       [](Scene& s) { LongDestination(s, C::kSort, 255); }},
      {"FindDestination255", C::kFind,
       [](Scene& s) { LongDestination(s, C::kFind, 255); }},
      {"SortDestination256", C::kSort,
       [](Scene& s) { LongDestination(s, C::kSort, 256); }},
      {"FindDestination256", C::kFind,
       [](Scene& s) { LongDestination(s, C::kFind, 256); }},
      {"SortOutputCannotBeDeleted", C::kSort, OutputCannotBeDeleted},
      {"FindOutputCannotBeDeleted", C::kFind, OutputCannotBeDeleted},
      {"SortInPlaceInReadOnlyFolder", C::kSort, SortInPlaceInReadOnlyFolder},
      {"SortInputDeletedWhileSorting", C::kSort,
       [](Scene& s) { InputDeletedWhileSorting(s, false); }},
      {"SortInPlaceInputDeletedWhileSorting", C::kSort,
       [](Scene& s) { InputDeletedWhileSorting(s, true); }},
      {"SortGrowsBetweenPasses", C::kSort,
       [](Scene& s) { SortGrows(s, false); }},
      {"SortInPlaceGrowsBetweenPasses", C::kSort,
       [](Scene& s) { SortGrows(s, true); }},
      {"SortShrinksBetweenPasses", C::kSort,
       [](Scene& s) { SortShrinks(s, false); }},
      {"SortInPlaceShrinksBetweenPasses", C::kSort,
       [](Scene& s) { SortShrinks(s, true); }},
      {"RandomShrinksBetweenPasses", C::kRandom, RandomShrinks},
      {"RandomGrowsBetweenPasses", C::kRandom, RandomGrows},
      {"SortInPlaceMixedLineEnds", C::kSort,
       [](Scene& s) { SortInPlace(s, MixedEnds()); }},
      {"SortInPlaceNulBytes", C::kSort,
       [](Scene& s) { SortInPlace(s, NulBytes()); }},
      {"SortInPlaceAppendWhileSorting", C::kSort, AppendWhileSorting},
      {"SortInPlaceAppendToLinkedFileWhileSorting", C::kSort,
       AppendToLinkedFileWhileSorting},
      {"SortInPlaceRenameSaveWhileSorting", C::kSort, RenameSaveWhileSorting},
      {"SortInPlaceLinkSwappedWhileSorting", C::kSort, LinkSwappedWhileSorting},
      {"SortRefusedKeepsOldOutput", C::kSort,
       [](Scene& s) { RefusedSortKeepsOldOutput(s, true); }},
      {"SortRefusedCreatesNoOutput", C::kSort,
       [](Scene& s) { RefusedSortKeepsOldOutput(s, false); }},
      {"SortFullDiskKeepsOldOutput", C::kSort, FullDiskKeepsOldOutput},
      {"FindFullDiskKeepsOldOutput", C::kFind, FullDiskKeepsOldOutput},
      {"SortInPlaceKeepsOwnerModeAttributes", C::kSort,
       [](Scene& s) { SortInPlaceKeepsIdentity(s, false); }},
      {"SortInPlaceKeepsHardLinks", C::kSort,
       [](Scene& s) { SortInPlaceKeepsIdentity(s, true); }},
      {"SortOutputKeepsItsIdentity", C::kSort,
       [](Scene& s) { OutputKeepsIdentity(s, C::kSort); }},
      {"FindOutputKeepsItsIdentity", C::kFind,
       [](Scene& s) { OutputKeepsIdentity(s, C::kFind); }},
      {"SortInPlaceByGroupMemberKeepsOwner", C::kSort,
       [](Scene& s) { SortsSharedFile(s, 0660, kGroupMember, false); }},
      {"SortInPlaceByGroupMemberKeepsSetGid", C::kSort,
       [](Scene& s) { SortsSharedFile(s, 02770, kGroupMember, false); }},
      {"SortInPlaceByGroupMemberKeepsSetUidAndGid", C::kSort,
       [](Scene& s) { SortsSharedFile(s, 06770, kGroupMember, true); }},
      {"SortInPlaceByOwnerWithTwoNamesKeepsSetId", C::kSort,
       [](Scene& s) { SortsSharedFile(s, 06770, kOwner, true); }},
  };
  struct PerCommand {
    const char* name;
    std::function<void(Scene&, Command)> setup;
  };
  const std::vector<PerCommand> every_command = {
      {"InputFifo", InputFifo},
      {"InputDevice", InputDevice},
      {"InputBecomesFifo", InputBecomesFifo},
      {"InputDeletedAfterCheck", InputDeletedAfterCheck},
      {"InputUnreadable", [](Scene& s, Command) { InputUnreadable(s); }},
      {"NulBytes",
       [](Scene& s, Command c) { Hostile(s, c, NulBytes(), "\0"s, 0.5); }},
      {"InvalidUtf8",
       [](Scene& s, Command c) {
         Hostile(s, c, InvalidUtf8(), "Tagline", 0.3);
       }},
      {"HugeLineWithoutTerminator",
       [](Scene& s, Command c) { Hostile(s, c, HugeLine(), "TAGLINE", 0); }},
      {"OneByteLines65535",
       [](Scene& s, Command c) { Hostile(s, c, OneByteLines(), "A", 0.5); }},
      {"OnlyCr",
       [](Scene& s, Command c) { Hostile(s, c, OnlyCr(), "x", 0.6); }},
      {"MixedLineEnds",
       [](Scene& s, Command c) { Hostile(s, c, MixedEnds(), "tagline", 0.9); }},
  };
  const std::pair<const char*, Command> commands[] = {
      {"Sort", C::kSort}, {"Find", C::kFind}, {"Random", C::kRandom}};
  for (const auto& situation : every_command) {
    for (const auto& [prefix, command] : commands) {
      auto setup = situation.setup;
      Command c = command;
      cases.push_back({std::string(prefix) + situation.name, command,
                       [setup, c](Scene& s) { setup(s, c); }});
    }
  }
  return cases;
}

void RunCommand(Command command, CommandEnv& env) {
  switch (command) {
    case Command::kSort:
      mnuSort_Click(env);
      break;
    case Command::kFind:
      mnuFind_Click(env);
      break;
    case Command::kRandom:
      mnuRandom_Click(env);
      break;
  }
}

class CommandFaults : public ::testing::TestWithParam<CommandCase> {
 protected:
  // A command that waits on a FIFO or loops for ever ends the test.
  void SetUp() override { ::alarm(120); }
  void TearDown() override {
    ::alarm(0);
    SetLeasesTaken(true);
  }
};

TEST_P(CommandFaults, EndsCleanAndLosesNothing) {
  const CommandCase& c = GetParam();
  TempDir folder(FolderEveryoneReaches());
  Rig rig(folder);
  Scene scene(folder, rig);
  c.setup(scene);
  if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  SetLeasesTaken(!scene.changed_from_seam);
  auto run_and_check = [&] {
    RunCommand(c.command, rig.env);
    Problems problems;
    CheckCleanEnd(rig, scene.messages, problems);
    return problems;
  };
  std::string skip;
  Problems problems;
  if (scene.run_as) {
    const std::pair<uid_t, gid_t> user = *scene.run_as;
    problems = RunInChild(
        [user] { return BecomeUser(user.first, user.second); }, run_and_check);
  } else if (scene.unprivileged) {
    problems = RunUnprivileged(run_and_check, &skip);
  } else {
    problems = run_and_check();
  }
  if (!skip.empty()) GTEST_SKIP() << skip;
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  if (scene.verify) scene.verify();

  ::chmod(scene.In().c_str(), 0644);
  if (scene.check_input) {
    if (scene.input_after) {
      EXPECT_TRUE(ReadBytes(scene.In()) == *scene.input_after)
          << "the input changed";
    } else {
      EXPECT_EQ(::access(scene.In().c_str(), F_OK), -1)
          << "the input came back";
    }
  }
  if (scene.output) {
    ASSERT_EQ(::access(scene.Out().c_str(), F_OK), 0) << "no output written";
    EXPECT_TRUE(ReadBytes(scene.Out()) == *scene.output)
        << "the output is not what the command should write";
  }
  if (scene.output_absent) {
    EXPECT_EQ(::access(scene.Out().c_str(), F_OK), -1)
        << "an output was created though nothing was written";
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, CommandFaults, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nimbrel::faults
