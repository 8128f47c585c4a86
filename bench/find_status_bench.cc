// SPDX-License-Identifier: GPL-3.0-or-later
// What the live progress window costs Find: FindInFile on a generated
// tagline file, once through the Qt status window (run with
// QT_QPA_PLATFORM=offscreen) and once through one that draws nothing.
//
//   NIMBREL_BENCH_DIR  folder for the generated file (default: a new one
//                      under the temporary folder, removed at the end)
//   NIMBREL_BENCH_MIB  size of the file in MiB (default 64)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/commands/command_env.h"
#include "engine/commands/commands.h"
#include "ui/status_form.h"

namespace {

namespace fs = std::filesystem;
using nimbrel::CommandEnv;

constexpr char kNeedle[] = "zephyrquill";

// The main window as Find sees it: one selected file, the find text, the
// destination.
class BenchContext : public nimbrel::CommandContext {
 public:
  explicit BenchContext(std::string folder) : folder_(std::move(folder)) {}
  std::string DirListPath() override { return folder_; }
  std::string FileName() override { return "taglines.txt"; }
  std::int16_t FileListCount() override { return 1; }
  std::string_view FindText() override { return kNeedle; }
  std::uint64_t FindTextGeneration() override { return 1; }
  void SetFindText(const std::string&) override {}
  std::string DestinationText() override { return "tag_outp.txt"; }
  void SetMainboxEnabled(bool) override {}
  void RefreshFileList() override {}
  void Repaint() override {}

 private:
  std::string folder_;
};

// A status window that keeps its values and draws nothing.
class NullStatus : public nimbrel::StatusWindow {
 public:
  void SetCaption(const std::string&) override {}
  void SetMessage(const std::string&) override {}
  float Max() override { return max_; }
  void SetMax(float max) override { max_ = max; }
  float Value() override { return value_; }
  void SetValue(float value) override { value_ = value; }
  void Show() override {}
  void Refresh() override {}
  void Hide() override {}

 private:
  float max_ = 100;
  float value_ = 0;
};

// Answers every box with OK; a warning means the run is not what it
// claims to measure.
class QuietDialogs : public nimbrel::Dialogs {
 public:
  nimbrel::Answer MessageBox(const nimbrel::Notice& notice) override {
    if (nimbrel::FormOf(notice.id).icon == nimbrel::Icon::kWarning) {
      throw std::runtime_error(nimbrel::WindowText(notice));
    }
    return nimbrel::Answer::kOk;
  }
  std::string InputBox(nimbrel::MessageId, const std::string&) override {
    return {};
  }
};

class NoLaunch : public nimbrel::Launcher {
 public:
  void Launch(const std::string&, const std::string&) override {}
};

// Taglines of 20 to 120 letters and spaces, CR LF, one in a thousand
// holding the needle; the same bytes on every run.
void WriteCorpus(const std::string& path, std::int64_t size) {
  std::mt19937_64 rng(20261222);
  std::uniform_int_distribution<int> length(20, 120);
  std::uniform_int_distribution<int> letter(0, 52);
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string line;
  for (std::int64_t written = 0, n = 0; written < size; ++n) {
    line.clear();
    int count = length(rng);
    for (int i = 0; i < count; ++i) line += kLetters[letter(rng)];
    if (n % 1000 == 500) line.replace(line.size() / 2, 0, "ZePhYrQuIlL");
    line += "\r\n";
    out << line;
    written += static_cast<std::int64_t>(line.size());
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct Corpus {
  std::string folder;
  bool owned = false;
  Corpus() {
    const char* dir = getenv("NIMBREL_BENCH_DIR");
    if (dir != nullptr && *dir != '\0') {
      folder = dir;
    } else {
      std::string pattern =
          (fs::temp_directory_path() / "nimbrel-gbench-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
      }
      folder = pattern;
      owned = true;
    }
    const char* mib = getenv("NIMBREL_BENCH_MIB");
    std::int64_t size = (mib != nullptr ? std::atoll(mib) : 64) << 20;
    WriteCorpus(folder + "/taglines.txt", size);
  }
  ~Corpus() {
    std::error_code ignored;
    if (owned) {
      fs::remove_all(folder, ignored);
    } else {
      fs::remove(folder + "/taglines.txt", ignored);
      fs::remove(folder + "/tag_outp.txt", ignored);
    }
  }
};

void RunFind(benchmark::State& state, const Corpus& corpus,
             nimbrel::StatusWindow& status) {
  BenchContext context(corpus.folder);
  QuietDialogs dialogs;
  NoLaunch launcher;
  nimbrel::OptionFlags options;
  options.ActivateNP = false;
  nimbrel::FileTable files;
  nimbrel::StandardRandom random;
  CommandEnv env{context, status, dialogs, launcher, options, files, random};
  std::string in = nimbrel::FullPath(corpus.folder, "taglines.txt");
  std::string out = nimbrel::FullPath(corpus.folder, "tag_outp.txt");
  for (auto _ : state) nimbrel::FindInFile(env, in, out);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(in)));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Corpus corpus;
  NullStatus null_status;
  nimbrel::StatusForm status_form;
  benchmark::RegisterBenchmark(
      "BM_FindInFile/null_status",
      [&](benchmark::State& state) { RunFind(state, corpus, null_status); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(5);
  benchmark::RegisterBenchmark(
      "BM_FindInFile/qt_status_form",
      [&](benchmark::State& state) { RunFind(state, corpus, status_form); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
