// SPDX-License-Identifier: GPL-3.0-or-later
// The picker's keystroke on a large collection: a PickerWindow over a
// generated file of NIMBREL_BENCH_LINES taglines (default 1,000,000),
// shown (run with QT_QPA_PLATFORM=offscreen), and each key of a few
// filters typed and taken back timed from the key to the list painted:
// the filter's search of every tagline, the model's reset and the view's
// paint of its visible rows. Prints one line a filter (the slowest, the
// median keystroke) and the time to load the collection.
//
//   NIMBREL_BENCH_DIR    folder for the generated file (default: a new one
//                        under the temporary folder, removed at the end)
//   NIMBREL_BENCH_LINES  taglines in the file
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/commands/random_source.h"
#include "ui/picker_window.h"
#include "ui/qt_dialogs.h"

namespace {

namespace fs = std::filesystem;

// Words of taglines, some beyond ASCII so that the folded search is timed
// too.
constexpr const char* kWords[] = {
    "the",
    "cat",
    "ate",
    "my",
    "homework",
    "never",
    "trust",
    "a",
    "tagline",
    "that",
    "rhymes",
    "with",
    "orange",
    "modem",
    "BBS",
    "sysop",
    "caf\xc3\xa9",
    "na\xc3\xafve",
    "\xd0\xba\xd0\xbe\xd1\x82",
    "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82",
    "zephyr",
    "quill",
    "errors",
    "are",
    "features",
    "today",
};

std::string MakeFile(const fs::path& folder, long lines) {
  const fs::path path = folder / "taglines.txt";
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::uniform_int_distribution<int> count(4, 12);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  for (long k = 0; k < lines; ++k) {
    const int words = count(random);
    for (int w = 0; w < words; ++w) {
      if (w > 0) out << ' ';
      out << kWords[word(random)];
    }
    out << "\r\n";
  }
  return path.string();
}

// One key to the filter box, and the list painted, in milliseconds.
double Keystroke(nimbrel::PickerWindow& window, int key, const QString& text) {
  QElapsedTimer timer;
  timer.start();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&window.filter_box(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&window.filter_box(), &release);
  window.list().viewport()->repaint();
  QApplication::processEvents();
  return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const char* lines_text = ::getenv("NIMBREL_BENCH_LINES");
  const long lines = lines_text ? std::atol(lines_text) : 1000000;
  const char* dir_text = ::getenv("NIMBREL_BENCH_DIR");
  const fs::path folder =
      dir_text ? fs::path(dir_text)
               : fs::temp_directory_path() /
                     ("nimbrel-picker-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string file = MakeFile(folder, lines);

  nimbrel::QtDialogs dialogs;
  nimbrel::StandardRandom random;
  QElapsedTimer load;
  load.start();
  nimbrel::PickerWindow window({dialogs, random}, {file});
  window.show();
  QApplication::processEvents();
  std::printf("%ld taglines, %.1f MiB: loaded and shown in %.0f ms\n", lines,
              fs::file_size(file) / 1048576.0, load.nsecsElapsed() / 1e6);

  const char* filters[] = {"zephyr", "the cat", "caf\xc3\xa9",
                           "\xd0\x9a\xd0\x9e\xd0\xa2", "xyzzy"};
  std::printf("%-12s %8s %10s %10s %10s\n", "filter", "keys", "median ms",
              "slowest ms", "rows left");
  double slowest_of_all = 0;
  for (const char* filter : filters) {
    const QString text = QString::fromUtf8(filter);
    std::vector<double> times;
    for (QChar c : text) times.push_back(Keystroke(window, 0, QString(c)));
    if (::getenv("NIMBREL_BENCH_EACH")) {
      for (double t : times) std::printf(" %.1f", t);
      QElapsedTimer search;
      search.start();
      window.model().collection().Matching(window.model().filter());
      std::printf("  (search alone %.1f ms)\n", search.nsecsElapsed() / 1e6);
    }
    const int rows = window.model().rowCount();
    for (qsizetype k = 0; k < text.size(); ++k) {
      times.push_back(Keystroke(window, Qt::Key_Backspace, QString()));
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    slowest_of_all = std::max(slowest_of_all, sorted.back());
    std::printf("%-12s %8zu %10.1f %10.1f %10d\n", filter, times.size(),
                sorted[sorted.size() / 2], sorted.back(), rows);
  }
  // The search alone, for the filters that leave most taglines in.
  for (const char* part : {"t", "e", " ", "\xc3\xa9"}) {
    QElapsedTimer search;
    search.start();
    const std::size_t found = window.model().collection().Matching(part).size();
    std::printf("search for '%s' alone: %.1f ms, %zu rows\n", part,
                search.nsecsElapsed() / 1e6, found);
  }
  std::printf("slowest keystroke: %.1f ms (goal: under 50 ms)\n",
              slowest_of_all);
  if (!dir_text) fs::remove_all(folder);
  return slowest_of_all < 50 ? 0 : 1;
}
