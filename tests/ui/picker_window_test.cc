// SPDX-License-Identifier: GPL-3.0-or-later
// The picker's model, filter and keys, offscreen: the filter finds what
// Find finds in each tagline, the rows are the files' taglines, and the
// keys pick, draw, add, edit and remove through the collection's commands
// with the dialogs scripted.
#include "ui/picker_window.h"

#include <unistd.h>

#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/commands/random_source.h"
#include "engine/text/text_finder.h"
#include "tests/support/fakes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/picker_memory.h"
#include "ui/tagline_collection.h"

namespace nimbrel {
namespace {

using testing::ReadBytes;

using testing::ScriptedDialogs;
using testing::TempDir;

// Taglines that fold in every way Find folds: accents, Greek final sigma,
// the Kelvin sign and long s, invalid bytes, and lines ended three ways.
constexpr char kFolding[] =
    "\xc3\x89"
    "cole des Beaux-Arts\r\n"  // École
    "l'\xc3\xa9"
    "cole du soir\r\n"                                            // école
    "\xce\xa3\xce\x99\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3\n"  // ΣΙΣΥΦΟΣ
    "\xcf\x83\xce\xb9\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82\r"  // σισυφος
    "273 \xe2\x84\xaa is cold\n"  // 273 K (Kelvin sign)
    "Kitten \xc5\xbf"
    "ings\n"  // long s
    "bytes \xff\xfe here\n"
    "\n"
    "Apple pie\n"
    "pieces of eight";

std::vector<std::string> Texts(const TaglineCollection& collection,
                               const std::vector<std::uint32_t>& rows) {
  std::vector<std::string> texts;
  for (std::uint32_t row : rows) texts.emplace_back(collection.Text(row));
  return texts;
}

class PickerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_.emplace();
    // The rotation's state, written at every draw, where a sync costs
    // nothing when there is such a place.
    if (std::filesystem::is_directory("/dev/shm") &&
        ::access("/dev/shm", W_OK) == 0) {
      state_dir_.emplace(std::filesystem::path("/dev/shm"));
    } else {
      state_dir_.emplace();
    }
    state_.emplace("XDG_STATE_HOME", state_dir_->File("state"));
  }
  void cleanup() {
    state_.reset();
    state_dir_.reset();
    dir_.reset();
  }

  // Each filter finds exactly the taglines in which Find finds it, one
  // tagline at a time; none across the end of one tagline and the start
  // of the next, none for a text with a line break.
  void FilterFindsWhatFindFindsInEachTagline() {
    const std::string file = dir_->Write("f.txt", kFolding);
    ScriptedDialogs dialogs;
    TaglineCollection collection;
    collection.Load({file}, dialogs);
    QCOMPARE(collection.size(), std::size_t{9});
    const char* filters[] = {
        "\xc3\xa9"
        "cole",
        "\xc3\x89"
        "COLE",
        "ECOLE",
        "\xcf\x82",
        "\xcf\x83\xce\xb9\xcf\x83",
        "k",
        "kitten s",
        "S",
        "\xff",
        "\xff\xfe",
        "\xfe\xff",
        "pie",
        "iepi",
        "pie\npieces",
        "e\n",
        "PIECES OF EIGHT",
        "of eight!",
        "a",
    };
    for (const char* filter : filters) {
      std::vector<std::string> expected;
      for (std::size_t row = 0; row < collection.size(); ++row) {
        if (FindText(collection.Text(row), filter) != 0) {
          expected.emplace_back(collection.Text(row));
        }
      }
      if (std::string_view(filter).find('\n') != std::string_view::npos) {
        QVERIFY(expected.empty());
      }
      QCOMPARE(Texts(collection, collection.Matching(filter)), expected);
    }
    // A few by hand, so that the reference itself is held to what a user
    // expects: both spellings of École, both Sisyphuses, the Kelvin sign.
    QCOMPARE(collection
                 .Matching("\xc3\xa9"
                           "COLE")
                 .size(),
             std::size_t{2});
    QCOMPARE(collection
                 .Matching("\xcf\x83\xce\xb9\xcf\x83\xcf\x85\xcf\x86"
                           "\xce\xbf\xcf\x83")
                 .size(),
             std::size_t{2});
    QCOMPARE(Texts(collection, collection.Matching("273 k")),
             std::vector<std::string>{"273 \xe2\x84\xaa is cold"});
    QVERIFY(collection.Matching("iepi").empty());
    QCOMPARE(collection.Matching("").size(), collection.size());
  }

  // A collection of some megabytes is searched in parts by several
  // threads: the rows found are those one tagline at a time finds, in
  // order, none lost or doubled where the parts meet.
  void ALargeCollectionIsSearchedInPartsAlike() {
    std::string bytes;
    for (int k = 0; k < 240000; ++k) {
      bytes += "tagline number " + std::to_string(k) +
               (k % 3 == 0 ? " \xc3\x89t\xc3\xa9 d'\xc3\xa9"
                             "cole\r\n"
                           : " of the long winter\r\n");
    }
    const std::string file = dir_->Write("large.txt", bytes);
    ScriptedDialogs dialogs;
    TaglineCollection collection;
    collection.Load({file}, dialogs);
    QCOMPARE(collection.size(), std::size_t{240000});
    for (const char* filter : {"7", "\xc3\xa9T\xc3\x89", "999 ", "t"}) {
      std::vector<std::uint32_t> expected;
      const TextFinder finder(filter);
      for (std::size_t row = 0; row < collection.size(); ++row) {
        if (finder.Contains(collection.Text(row))) {
          expected.push_back(static_cast<std::uint32_t>(row));
        }
      }
      QCOMPARE(collection.Matching(filter), expected);
    }
    // Typed on, the list searches only the rows it shows, and finds the
    // same; taken back, all of them again.
    TaglineListModel model;
    model.collection().Load({file}, dialogs);
    QString typed;
    for (QChar c : QString::fromUtf8("99 \xc3\xa9T\xc3\xa9")) {
      model.SetFilter(typed += c);
      std::vector<std::uint32_t> rows;
      for (int k = 0; k < model.rowCount(); ++k) {
        rows.push_back(static_cast<std::uint32_t>(model.RowAt(k)));
      }
      QCOMPARE(rows, model.collection().Matching(typed.toStdString()));
    }
    QCOMPARE(model.rowCount(), 800);
    model.SetFilter("9");
    QCOMPARE(static_cast<std::size_t>(model.rowCount()),
             model.collection().Matching("9").size());
  }

  // The rows of several files in order, empty lines left out, each with
  // its file; one file that cannot be read is reported and the others
  // are listed. The model shows the filter's rows and the file's name.
  void ModelListsEveryFileAndFilters() {
    const std::string a = dir_->Write("a.txt", "one\r\n\r\ntwo\r\n");
    const std::string b = dir_->Write("b.txt", "Two\rthree");
    ScriptedDialogs dialogs;
    PickerWindow window({dialogs, random_}, {a, dir_->File("gone.txt"), b});
    const TaglineListModel& model = window.model();
    QCOMPARE(dialogs.notices.size(), std::size_t{1});
    QCOMPARE(dialogs.notices[0].id, MessageId::kFileError);
    QCOMPARE(model.rowCount(), 4);
    // The draw names the missing file again, and draws from the others.
    QTest::keyClick(&window.filter_box(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(dialogs.notices.size(), std::size_t{2});
    QVERIFY(!window.CurrentText().empty());
    QTest::keyClicks(&window.filter_box(), "TWO");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, TaglineListModel::kTagline).data().toString(),
             QString("Two"));
    QCOMPARE(model.index(1, TaglineListModel::kFile).data().toString(),
             QString("b.txt"));
    QCOMPARE(window.CurrentText(), std::string("two"));
    QTest::keyClick(&window.filter_box(), Qt::Key_Down);
    QCOMPARE(window.CurrentText(), std::string("Two"));
    QSignalSpy picked(&window, &PickerWindow::Picked);
    QTest::keyClick(&window.filter_box(), Qt::Key_Return);
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked[0][0].toByteArray(), QByteArray("Two"));
  }

  // Ctrl+R draws through the engine's draw with --no-repeat's rotation:
  // every cycle of three draws holds each tagline once, and which one
  // begins a cycle is spread evenly over many cycles (a chi-squared test
  // at the 0.1% level, with the generator seeded, so it never flakes).
  // Enter on an empty filter with nothing chosen draws and picks at once.
  void CtrlRDrawsUniformlyInTheRotation() {
    const std::string file = dir_->Write("t.txt", "a\nb\nc\n");
    ScriptedDialogs dialogs;
    random_.SeedRandom(7);
    PickerWindow window({dialogs, random_}, {file});
    std::map<std::string, int> firsts;
    constexpr int kCycles = 300;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      std::vector<std::string> drawn;
      for (int k = 0; k < 3; ++k) {
        QTest::keyClick(&window.filter_box(), Qt::Key_R, Qt::ControlModifier);
        drawn.push_back(window.CurrentText());
      }
      ++firsts[drawn[0]];
      std::sort(drawn.begin(), drawn.end());
      QCOMPARE(drawn, (std::vector<std::string>{"a", "b", "c"}));
    }
    double chi = 0;
    for (const auto& [text, count] : firsts) {
      const double expected = kCycles / 3.0;
      chi += (count - expected) * (count - expected) / expected;
    }
    QCOMPARE(firsts.size(), std::size_t{3});
    QVERIFY2(chi < 13.82, qPrintable(QString("chi-squared %1").arg(chi)));
    QVERIFY(dialogs.notices.empty());

    PickerWindow fresh({dialogs, random_}, {file});
    QSignalSpy picked(&fresh, &PickerWindow::Picked);
    QTest::keyClick(&fresh.filter_box(), Qt::Key_Return);
    QCOMPARE(picked.size(), 1);
    QVERIFY(std::string("abc").find(picked[0][0].toByteArray().toStdString()) !=
            std::string::npos);
  }

  // Insert adds the text the input box gives (offered the filter), in the
  // file's line end; F2 edits the current tagline in its file; Delete asks
  // and removes it on Yes, keeps it on No, and asks nothing under "No
  // Confirmation Dialogs". In the filter box Delete deletes a character
  // while one follows the cursor.
  // The remembered files are the files picked from, and only those: a
  // name holding a line break is not remembered as the names of others.
  void RememberedFilesAreThoseGiven() {
    const std::string kept = dir_->Write("kept.txt", "a\n");
    const std::string other = dir_->Write("other.txt", "b\n");
    ScriptedDialogs dialogs;
    RememberFiles({dir_->File("x\n") + other, kept, dir_->File("y\r") + other},
                  dialogs);
    QCOMPARE(RememberedFiles(), std::vector<std::string>{kept});

    // A link at the memory's name is replaced, never written through: the
    // file it names keeps its taglines.
    const std::string memory = PickerMemoryPath();
    std::filesystem::remove(memory);
    std::filesystem::create_symlink(other, memory);
    RememberFiles({kept}, dialogs);
    QCOMPARE(ReadBytes(other), std::string("b\n"));
    QVERIFY(!std::filesystem::is_symlink(memory));
    QCOMPARE(RememberedFiles(), std::vector<std::string>{kept});
  }

  void InsertEditAndDeleteChangeTheFile() {
    const std::string file = dir_->Write("t.txt", "one\r\ntwo\r\n");
    ScriptedDialogs dialogs;
    PickerWindow window({dialogs, random_}, {file});
    QLineEdit& filter = window.filter_box();

    QTest::keyClicks(&filter, "thr");
    dialogs.inputs.push_back("three");
    QTest::keyClick(&filter, Qt::Key_Insert);
    QCOMPARE(dialogs.input_boxes.back().back(), std::string("thr"));
    QCOMPARE(ReadBytes(file), std::string("one\r\ntwo\r\nthree\r\n"));
    QCOMPARE(window.CurrentText(), std::string("three"));

    filter.clear();
    QTest::keyClicks(&filter, "two");
    dialogs.inputs.push_back("deux");
    QTest::keyClick(&filter, Qt::Key_F2);
    QCOMPARE(dialogs.input_boxes.back().back(), std::string("two"));
    QCOMPARE(ReadBytes(file), std::string("one\r\ndeux\r\nthree\r\n"));

    filter.clear();
    QTest::keyClicks(&filter, "one");
    filter.setCursorPosition(1);
    QTest::keyClick(&filter, Qt::Key_Delete);
    QCOMPARE(filter.text(), QString("oe"));
    filter.setText("one");
    dialogs.answers.push_back(kIdNo);
    QTest::keyClick(&filter, Qt::Key_Delete);
    QCOMPARE(dialogs.notices.back().id, MessageId::kRemoveTagline);
    QCOMPARE(ReadBytes(file), std::string("one\r\ndeux\r\nthree\r\n"));
    dialogs.answers.push_back(kIdYes);
    QTest::keyClick(&filter, Qt::Key_Delete);
    QCOMPARE(ReadBytes(file), std::string("deux\r\nthree\r\n"));

    const std::size_t asked = dialogs.notices.size();
    PickerWindow unasked({dialogs, random_, true}, {file});
    QTest::keyClicks(&unasked.filter_box(), "three");
    QTest::keyClick(&unasked.list(), Qt::Key_Delete);
    QCOMPARE(dialogs.notices.size(), asked);
    QCOMPARE(ReadBytes(file), std::string("deux\r\n"));
  }

 private:
  std::optional<TempDir> dir_;
  std::optional<TempDir> state_dir_;
  std::optional<ScopedEnv> state_;
  StandardRandom random_;
};

}  // namespace
}  // namespace nimbrel

QTEST_MAIN(nimbrel::PickerWindowTest)
#include "picker_window_test.moc"
