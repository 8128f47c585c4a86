// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tagline_collection.h"

#include <algorithm>
#include <numeric>
#include <thread>

#include "engine/commands/command_env.h"
#include "engine/lines/line_files.h"
#include "engine/text/line_ends.h"
#include "engine/text/search_plan.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

namespace {

// The sample whose bytes plan the search, as Find takes its first 64 KiB.
constexpr std::size_t kPlanSample = 64 * 1024;
// A collection is searched by several threads from this size on, each with
// at least this much text, and by at most so many.
constexpr std::size_t kPartBytes = 4 << 20;
constexpr std::size_t kMostParts = 8;

}  // namespace

void TaglineCollection::ReadFile(std::size_t k, Dialogs& dialogs,
                                 std::string& text,
                                 std::vector<Entry>& entries) const {
  const std::size_t text_before = text.size();
  const std::size_t entries_before = entries.size();
  FileTable table;
  const bool read = RunGuarded(dialogs, table, files_[k], [&] {
    table.OpenInput(files_[k], 1);
    while (!table.AtEnd(1)) {
      ForEachLine(table.ReadBlock(1).bytes, [&](std::string_view line) {
        if (line.empty()) return;
        entries.push_back({text.size(), static_cast<std::uint32_t>(line.size()),
                           static_cast<std::uint32_t>(k)});
        text += line;
        text += '\n';
      });
    }
    table.CloseAll();
  });
  if (!read) {
    text.resize(text_before);
    entries.resize(entries_before);
  }
}

void TaglineCollection::Load(const std::vector<std::string>& files,
                             Dialogs& dialogs) {
  files_ = files;
  text_.clear();
  entries_.clear();
  for (std::size_t k = 0; k < files_.size(); ++k) {
    ReadFile(k, dialogs, text_, entries_);
  }
}

void TaglineCollection::Reload(std::size_t k, Dialogs& dialogs) {
  std::string text;
  std::vector<Entry> entries;
  text.reserve(text_.size());
  entries.reserve(entries_.size());
  for (std::size_t f = 0; f < files_.size(); ++f) {
    if (f == k) {
      ReadFile(k, dialogs, text, entries);
      continue;
    }
    for (const Entry& entry : entries_) {
      if (entry.file != f) continue;
      entries.push_back({text.size(), entry.length, entry.file});
      text.append(text_, entry.offset, entry.length + 1);
    }
  }
  text_ = std::move(text);
  entries_ = std::move(entries);
}

std::string_view TaglineCollection::Text(std::size_t row) const {
  const Entry& entry = entries_[row];
  return std::string_view(text_).substr(entry.offset, entry.length);
}

TaglineAt TaglineCollection::PlaceOf(std::size_t row) const {
  TaglineAt at{std::string(Text(row)), 0};
  for (std::size_t k = 0; k < row; ++k) {
    if (entries_[k].file == entries_[row].file && Text(k) == at.text) {
      ++at.occurrence;
    }
  }
  return at;
}

std::size_t TaglineCollection::Find(std::size_t file,
                                    std::string_view text) const {
  for (std::size_t row = 0; row < entries_.size(); ++row) {
    if (entries_[row].file == file && Text(row) == text) return row;
  }
  return entries_.size();
}

std::size_t TaglineCollection::FindAnywhere(std::string_view text) const {
  for (std::size_t row = 0; row < entries_.size(); ++row) {
    if (Text(row) == text) return row;
  }
  return entries_.size();
}

TextFinder TaglineCollection::FinderFor(std::string_view part) const {
  const std::string_view text = text_;
  return TextFinder(part, ByteFrequencies::Of(text.substr(
                              0, std::min(text.size(), kPlanSample))));
}

std::vector<std::uint32_t> TaglineCollection::MatchingAmong(
    std::string_view part, const std::vector<std::uint32_t>& rows) const {
  std::vector<std::uint32_t> found;
  const TextFinder finder = FinderFor(part);
  if (!finder.SearchesLines()) return found;
  for (std::uint32_t row : rows) {
    if (finder.Contains(Text(row))) found.push_back(row);
  }
  return found;
}

void TaglineCollection::MatchRows(const TextFinder& finder, std::size_t first,
                                  std::size_t last,
                                  std::vector<std::uint32_t>& rows) const {
  if (first == last) return;
  // The run of text that holds rows [first, last), searched as one.
  const std::size_t begin = entries_[first].offset;
  const std::size_t end = entries_[last - 1].offset + entries_[last - 1].length;
  const std::string_view text(text_.data(), end);
  std::size_t row = first;
  for (std::size_t from = begin; from < end;) {
    const std::size_t hit = finder.FindFrom(text, from);
    if (hit == std::string_view::npos) break;
    // The hits come in order, so the row is found by stepping on from the
    // last: every row is passed at most once in the whole search.
    while (row + 1 < last && entries_[row + 1].offset <= hit) ++row;
    rows.push_back(static_cast<std::uint32_t>(row));
    from = entries_[row].offset + entries_[row].length + 1;
  }
}

std::vector<std::uint32_t> TaglineCollection::Matching(
    std::string_view part) const {
  std::vector<std::uint32_t> rows;
  if (part.empty()) {
    rows.resize(entries_.size());
    std::iota(rows.begin(), rows.end(), 0u);
    return rows;
  }
  const std::string_view text = text_;
  const TextFinder finder = FinderFor(part);
  // A match never spans the LF between taglines unless the part holds a
  // line break, which no tagline does.
  if (!finder.SearchesLines()) return rows;
  // A large collection is searched in parts at once, a part a thread, so
  // that a keystroke that leaves most taglines in stays quick.
  const std::size_t parts =
      text.size() < kPartBytes
          ? 1
          : std::clamp<std::size_t>(
                std::thread::hardware_concurrency(), 1,
                std::min(kMostParts, text.size() / kPartBytes));
  if (parts == 1) {
    MatchRows(finder, 0, entries_.size(), rows);
    return rows;
  }
  std::vector<std::vector<std::uint32_t>> found(parts);
  std::vector<std::thread> threads;
  const std::size_t share = entries_.size() / parts;
  for (std::size_t k = 0; k < parts; ++k) {
    const std::size_t first = k * share;
    const std::size_t last = k + 1 == parts ? entries_.size() : first + share;
    threads.emplace_back(
        [&, k, first, last] { MatchRows(finder, first, last, found[k]); });
  }
  std::size_t total = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    threads[k].join();
    total += found[k].size();
  }
  rows.reserve(total);
  for (const std::vector<std::uint32_t>& part_rows : found) {
    rows.insert(rows.end(), part_rows.begin(), part_rows.end());
  }
  return rows;
}

}  // namespace nimbrel
