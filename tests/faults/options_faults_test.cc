// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the settings file under faults and hostile bytes: the
// expected message (or none), no file open, the check marks always set,
// the flags as the file says or the defaults, and a settings file that is
// never lost or half written by a failed save.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/faults/fault_rig.h"

namespace nimbrel::faults {
namespace {

using testing::ReadBytes;
using testing::ScopedWorkingDir;
using testing::TempDir;
using namespace std::string_literals;

constexpr char kSettings[] = "nimbrel.ini";
const std::string kSaved =
    "[Nimbrel]\r\nActivateNP = False\r\nRandInText = True\r\n"
    "Nocnfdlg = True\r\nText Editor = notepad.exe\r\n";

enum class Operation { kLoad, kSave };

struct Flags {
  bool activate_np = true;
  bool rand_in_text = false;
  bool nocnfdlg = false;
  bool operator==(const Flags&) const = default;
};

struct Scene {
  Scene(TempDir& f, Rig& r) : folder(f), rig(r) {}
  TempDir& folder;
  Rig& rig;
  std::unique_ptr<SmallDisk> disk;
  std::vector<Expected> messages;
  // The settings file's bytes after the run; nullopt: it must be gone.
  std::optional<std::string> settings_after;
  bool check_settings = true;
  // When the settings name is no regular file: what it must still be.
  mode_t settings_type = S_IFDIR;
  Flags flags;  // after a load
  bool unprivileged = false;
  // Run in a child whose address space has this much room left.
  std::size_t memory_headroom = 0;
  // The case's own checks, after the run.
  std::function<void()> verify;
  std::string skip;

  std::string Settings() const { return rig.dir + "/" + kSettings; }
  void WriteSettings(const std::string& bytes) {
    FILE* file = std::fopen(Settings().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
    settings_after = bytes;
  }
};

struct OptionsCase {
  std::string name;
  Operation operation;
  std::function<void(Scene&)> setup;
};

void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

void SettingsFolder(Scene& s) {
  ::mkdir(s.Settings().c_str(), 0755);
  s.check_settings = false;
}

void Unreadable(Scene& s) {
  s.WriteSettings(kSaved);
  ::chmod(s.Settings().c_str(), 0);
  ::chmod(s.rig.dir.c_str(), 0755);
  s.unprivileged = true;
  s.messages.push_back(Expected::Warning(kSettings, "Permission denied", 70));
}

// A header followed by lines that set every flag, with hostile bytes
// around the texts that matter.
void HostileLoad(Scene& s, const std::string& bytes, Flags flags) {
  s.WriteSettings(bytes);
  s.flags = flags;
}

// "nimbrel.ini" that is a FIFO or a link to a device: no settings file, and
// no wait for a writer that never comes.
void SettingsFifo(Scene& s) {
  ::mkfifo(s.Settings().c_str(), 0644);
  s.check_settings = false;
  s.settings_type = S_IFIFO;
}

void SettingsDevice(Scene& s) {
  ::symlink("/dev/zero", s.Settings().c_str());
  s.check_settings = false;
  s.settings_type = S_IFLNK;
}

// An editor line naming a FIFO: the test of the name fails (no regular
// file) without waiting, with no message, and reading stops there.
void EditorIsFifo(Scene& s) {
  ::mkfifo((s.rig.dir + "/editor").c_str(), 0755);
  s.WriteSettings(
      "[Nimbrel]\r\nRandInText = True\r\nText Editor = editor\r\n"
      "Nocnfdlg = True\r\n");
  s.flags = Flags{true, true, false};
}

// What a save writes for the flags the test sets before every run.
const std::string kSavedByTest =
    "[Nimbrel]\r\nActivateNP = False\r\nRandInText = False\r\n"
    "Nocnfdlg = True\r\nText Editor = leftover\r\n";

// A line far longer than the memory the loading has left: an error 7, the
// defaults, the check marks, and the file kept.
void LineBeyondMemory(Scene& s) {
  if (AddressSanitized()) {
    s.skip = "an address space limit leaves no room for the sanitizer";
    return;
  }
  s.WriteSettings("[Nimbrel]\r\nNocnfdlg = True\r\nText Editor = " +
                  std::string(std::size_t{128} << 20, 'x'));
  s.memory_headroom = std::size_t{48} << 20;
  s.flags = Flags{true, false, true};
  s.messages.push_back(Expected::Warning(kSettings, "Out of memory", 7));
}

// Saving keeps the settings file's owner, group, mode, attributes and, for
// a file with a second name, its inode.
void SaveKeepsIdentity(Scene& s, bool second_name) {
  if (::geteuid() != 0) {
    s.skip = "giving a file another owner needs root";
    return;
  }
  s.WriteSettings(kSaved);
  const std::string path = s.Settings();
  const std::string other = s.rig.dir + "/settings copy.ini";
  if (second_name) ::link(path.c_str(), other.c_str());
  const Identity before = GiveIdentity(path, 0640);
  s.settings_after = kSavedByTest;
  s.verify = [path, other, second_name, before] {
    const Identity after = IdentityOf(path);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.attributes, before.attributes);
    EXPECT_EQ(after.links, before.links);
    if (second_name) {
      EXPECT_EQ(after.inode, before.inode);
      EXPECT_TRUE(ReadBytes(other) == kSavedByTest) << "the link was split";
    }
  };
}

std::vector<OptionsCase> Cases() {
  using O = Operation;
  const Flags all_set{false, true, true};
  return {
      {"LoadSettingsFolder", O::kLoad, SettingsFolder},
      {"LoadUnreadable", O::kLoad, Unreadable},
      {"LoadSettingsFifo", O::kLoad, SettingsFifo},
      {"LoadSettingsDevice", O::kLoad, SettingsDevice},
      {"LoadEditorIsFifo", O::kLoad, EditorIsFifo},
      {"LoadZeroBytes", O::kLoad,
       [](Scene& s) {
         s.WriteSettings("");
         s.settings_after.reset();
       }},
      {"LoadNulInHeader", O::kLoad,
       [](Scene& s) {
         s.WriteSettings("[Nimbrel]\0\r\nNocnfdlg = True\r\n"s);
         s.settings_after.reset();
       }},
      {"LoadNulBytes", O::kLoad,
       [all_set](Scene& s) {
         HostileLoad(s,
                     "[Nimbrel]\r\n\0ActivateNP = False\0\r\n"
                     "\0\0RandInText = True Nocnfdlg = True\r\n"s,
                     all_set);
       }},
      {"LoadInvalidUtf8", O::kLoad,
       [all_set](Scene& s) {
         HostileLoad(s,
                     "[Nimbrel]\r\n\xff\xfe"
                     "ActivateNP = False\xc3\r\n\xed\xa0\x80"
                     "randintext = true\r\nNOCNFDLG = TRUE\xe9\r\n",
                     all_set);
       }},
      {"LoadHugeLine", O::kLoad,
       [](Scene& s) {
         std::string bytes = "[Nimbrel]\r\n" + std::string(64 << 20, 'x');
         bytes += "Nocnfdlg = True";
         HostileLoad(s, bytes, Flags{true, false, true});
       }},
      {"LoadOnlyCr", O::kLoad,
       [](Scene& s) { HostileLoad(s, "[Nimbrel]\r\r\r\r\r", Flags{}); }},
      {"LoadMixedLineEnds", O::kLoad,
       [](Scene& s) {
         HostileLoad(s,
                     "[Nimbrel]\rActivateNP = False\nRandInText = True\r\n"
                     "\r\rNocnfdlg = True",
                     Flags{false, true, true});
       }},
      {"LoadLfHeaderInMixedFile", O::kLoad,
       [](Scene& s) {
         // Each line end is decided where it stands: a LF ends the header
         // line though a CR LF follows.
         HostileLoad(s, "[Nimbrel]\nNocnfdlg = True\r\n",
                     Flags{true, false, true});
       }},
      {"SaveFullDisk", O::kSave,
       [](Scene& s) {
         const std::string mount_point = s.folder.File("disk");
         ::mkdir(mount_point.c_str(), 0755);
         s.disk = std::make_unique<SmallDisk>(mount_point);
         if (!s.disk->mounted()) {
           s.skip = s.disk->reason();
           return;
         }
         s.rig.dir = mount_point;
         s.WriteSettings(kSaved);
         s.disk->Fill();
         s.messages.push_back(
             Expected::Warning(kSettings, "No space left on device", 61));
       }},
      {"SaveOverFolder", O::kSave,
       [](Scene& s) {
         ::mkdir(s.Settings().c_str(), 0755);
         s.check_settings = false;
         s.messages.push_back(
             Expected::Warning(kSettings, "Is a directory", 75));
       }},
      {"LoadLineBeyondMemory", O::kLoad, LineBeyondMemory},
      {"SaveKeepsOwnerModeAttributes", O::kSave,
       [](Scene& s) { SaveKeepsIdentity(s, false); }},
      {"SaveKeepsHardLinks", O::kSave,
       [](Scene& s) { SaveKeepsIdentity(s, true); }},
      {"SaveInReadOnlyFolder", O::kSave,
       [](Scene& s) {
         s.WriteSettings(kSaved);
         // Closed to its owner too, for a run that is not root's.
         ::chmod(s.rig.dir.c_str(), 0555);
         s.unprivileged = true;
         s.messages.push_back(
             Expected::Warning(kSettings, "Permission denied", 70));
       }},
  };
}

class OptionsFaults : public ::testing::TestWithParam<OptionsCase> {
 protected:
  void SetUp() override { ::alarm(120); }
  void TearDown() override { ::alarm(0); }
};

TEST_P(OptionsFaults, EndsCleanAndLosesNothing) {
  const OptionsCase& c = GetParam();
  TempDir folder(FolderEveryoneReaches());
  Rig rig(folder);
  Scene scene(folder, rig);
  c.setup(scene);
  if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ScopedWorkingDir here(rig.dir);

  // Values that differ from the defaults, so that a load must set them.
  rig.options.ActivateNP = false;
  rig.options.Nocnfdlg = true;
  rig.options.TextEditor = "leftover";
  const Flags expected = scene.flags;
  auto run_and_check = [&] {
    Problems problems;
    if (c.operation == Operation::kLoad) {
      LoadOptions(rig.options_env);
      const Flags got{rig.options.ActivateNP, rig.options.RandInText,
                      rig.options.Nocnfdlg};
      if (!(got == expected)) problems.push_back("flags not as the file says");
      if (rig.options.TextEditor != "notepad.exe") {
        problems.push_back("editor is \"" + rig.options.TextEditor + "\"");
      }
      if (rig.marks.order.size() != 3 ||
          rig.marks.open_np != rig.options.ActivateNP ||
          rig.marks.ri_text != rig.options.RandInText ||
          rig.marks.nocnfdlg != rig.options.Nocnfdlg) {
        problems.push_back("check marks not set from the flags");
      }
    } else {
      mnuSaveOpts_Click(rig.options_env);
    }
    CheckCleanEnd(rig, scene.messages, problems);
    return problems;
  };
  std::string skip;
  Problems problems;
  if (scene.memory_headroom > 0) {
    const std::size_t headroom = scene.memory_headroom;
    problems =
        RunInChild([headroom] { return LimitMemory(headroom); }, run_and_check);
  } else if (scene.unprivileged) {
    problems = RunUnprivileged(run_and_check, &skip);
  } else {
    problems = run_and_check();
  }
  if (!skip.empty()) GTEST_SKIP() << skip;
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  if (scene.verify) scene.verify();

  if (scene.check_settings) {
    ::chmod(scene.Settings().c_str(), 0644);
    if (scene.settings_after) {
      EXPECT_TRUE(ReadBytes(scene.Settings()) == *scene.settings_after)
          << "the settings file changed";
    } else {
      EXPECT_EQ(::access(scene.Settings().c_str(), F_OK), -1)
          << "the settings file without header was kept";
    }
  } else {
    struct stat info;
    EXPECT_TRUE(::lstat(scene.Settings().c_str(), &info) == 0 &&
                (info.st_mode & S_IFMT) == scene.settings_type)
        << "what was named nimbrel.ini is gone";
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, OptionsFaults, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nimbrel::faults
