// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tagline_collection.h"

#include <algorithm>
#include <numeric>

#include "engine/commands/command_env.h"
#include "engine/lines/line_files.h"
#include "engine/text/line_ends.h"
#include "engine/text/search_plan.h"
#include "engine/text/text_finder.h"

namespace nimbrel {

namespace {

// The sample whose bytes plan the search, as Find takes its first 64 KiB.
constexpr std::size_t kPlanSample = 64 * 1024;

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

std::vector<std::uint32_t> TaglineCollection::Matching(
    std::string_view part) const {
  std::vector<std::uint32_t> rows;
  if (part.empty()) {
    rows.resize(entries_.size());
    std::iota(rows.begin(), rows.end(), 0u);
    return rows;
  }
  const std::string_view text = text_;
  const TextFinder finder(part, ByteFrequencies::Of(text.substr(
                                    0, std::min(text.size(), kPlanSample))));
  // A match never spans the LF between taglines unless the part holds a
  // line break, which no tagline does.
  if (!finder.SearchesLines()) return rows;
  auto next = entries_.begin();
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t hit = finder.FindFrom(text, from);
    if (hit == std::string_view::npos) break;
    next = std::upper_bound(
        next, entries_.end(), hit,
        [](std::size_t at, const Entry& entry) { return at < entry.offset; });
    const auto row = static_cast<std::uint32_t>(next - entries_.begin() - 1);
    rows.push_back(row);
    from = entries_[row].offset + entries_[row].length + 1;
  }
  return rows;
}

}  // namespace nimbrel
