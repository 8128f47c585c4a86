// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The line rule every reader of lines follows: CR LF, a lone CR and a lone
// LF each end a line, in every file, decided byte by byte as the bytes come
// (a LF CR is two line ends, the second ending an empty line). A last line
// without a line end is whole; a line end at the very end of a file gives
// no extra line. The functions below work on a run of bytes that begins
// where a line begins; "a run of whole lines" also ends where a line ends
// and never between the CR and the LF of a CR LF.

namespace nimbrel {

// The line end an output writes after each of its lines.
enum class LineEnd { kCrLf, kLf };

// The system's own line end, which an output takes when its input has no
// line end to follow: LF here, CR LF on Windows.
#ifdef _WIN32
inline constexpr LineEnd kSystemLineEnd = LineEnd::kCrLf;
#else
inline constexpr LineEnd kSystemLineEnd = LineEnd::kLf;
#endif

// "\r\n" or "\n".
std::string_view LineEndText(LineEnd end);

// The line end an output takes from the first line end of its input, which
// stands at `at` in `bytes`: LF for a lone LF, CR LF for the other two.
inline LineEnd OutputLineEnd(std::string_view bytes, std::size_t at) {
  return bytes[at] == '\n' ? LineEnd::kLf : LineEnd::kCrLf;
}

// The bytes of the first line end of a run of whole lines: "\r\n", "\r"
// or "\n"; empty when it has none. What a line added to a file ends with,
// so that it ends as the file's own lines do.
std::string_view FirstLineEndText(std::string_view lines);

inline bool IsLineEndByte(char byte) { return byte == '\r' || byte == '\n'; }

// True when `bytes` holds a CR or LF: a text that does can be no line, nor
// be found in one.
bool HoldsLineEnd(std::string_view bytes);

// Where the first CR or LF at or after `from` stands; bytes.size() when
// there is none.
std::size_t NextLineEnd(std::string_view bytes, std::size_t from);

// Where the last CR or LF of bytes [from, to) stands; npos when there is
// none.
std::size_t PreviousLineEnd(std::string_view bytes, std::size_t from,
                            std::size_t to);

// Where the next line begins after the line end that starts at `end` (past
// both bytes of a CR LF); bytes.size() when `end` is at or past the end.
std::size_t AfterLineEnd(std::string_view bytes, std::size_t end);

// Where the line holding `at` begins, given that a line begins at `from`.
std::size_t LineStart(std::string_view bytes, std::size_t from, std::size_t at);

// The bytes of the line end that closes a run of whole lines: 2 for CR LF,
// 1 for a lone CR or LF, 0 for a last line without one.
std::size_t FinalLineEnd(std::string_view lines);

// The lines of a run of whole lines: its line ends, plus the last line of
// the file when that has none.
std::int64_t LinesIn(std::string_view lines);

// The last line of a non-empty run of whole lines, without its line end.
std::string_view LastLine(std::string_view lines);

// The characters of the lines of a run of whole lines (as CharacterCount
// counts them), their line ends left out.
std::int64_t LineCharacters(std::string_view lines);

// How many line ends `bytes` holds: every LF, and every CR that no LF
// follows. A vector at a time.
std::size_t CountLineEnds(std::string_view bytes);

// How many CRs and LFs of `bytes` after its first byte follow a byte that
// is neither: the line ends of its non-empty lines, when it begins where a
// line begins. A vector at a time.
std::size_t CountLineEndRunStarts(std::string_view bytes);

// The non-empty lines of a run of whole lines: its line ends that follow a
// byte of a line (a line end right after another, or at the start, ends an
// empty line or is the LF of a CR LF), and a last line without a line end.
std::int64_t NonEmptyLinesIn(std::string_view lines);

// How many line ends bytes [64 * word, 64 * (word + count)) of a run of
// whole lines hold, each LF and each CR that no LF follows (the last byte
// of a line end), listed in `ends` by their places from 64 * word on, in
// order. `ends` holds room for 64 * count + 4; count is at most 64. The
// bytes are looked at a vector at a time, the places listed a few per 64
// bytes at once, without a branch on how many there are.
std::size_t ListLineEnds(std::string_view lines, std::size_t word,
                         std::size_t count, std::uint32_t* ends);

// Calls `visit(line)` for each line of a run of whole lines in order, the
// line without its line end: the same lines as stepping with NextLineEnd
// and AfterLineEnd, found 4 KiB at a time (ListLineEnds) rather than a
// line at a time, so that the loop over the lines has branches the
// processor foresees.
template <typename Visit>
[[gnu::always_inline]] inline void ForEachLine(std::string_view lines,
                                               Visit&& visit) {
  constexpr std::size_t kWords = 64;
  std::uint32_t ends[kWords * 64 + 4];
  const std::size_t words = (lines.size() + 63) / 64;
  std::size_t start = 0;
  for (std::size_t word = 0; word < words; word += kWords) {
    const std::size_t listed =
        ListLineEnds(lines, word, std::min(kWords, words - word), ends);
    for (std::size_t k = 0; k < listed; ++k) {
      const std::size_t end = 64 * word + ends[k];
      // The CR of a CR LF ends the line too; `end` itself holds a CR or a
      // LF, so the byte read before it stays in the run.
      const std::size_t pair =
          static_cast<std::size_t>(lines[end] == '\n') &
          static_cast<std::size_t>(lines[end - (end > start ? 1 : 0)] == '\r');
      visit(std::string_view(lines.data() + start, end - start - pair));
      start = end + 1;
    }
  }
  if (start < lines.size()) {
    visit(std::string_view(lines.data() + start, lines.size() - start));
  }
}

// True when the line end at `at` in `bytes` is known whole: anything but a
// CR as the very last byte while `more` bytes may follow, which may be the
// first half of a CR LF.
inline bool LineEndDecided(std::string_view bytes, std::size_t at, bool more) {
  return !more || at + 1 < bytes.size() || bytes[at] == '\n';
}

// How many of the last bytes of `bytes` may still be the start of a line
// end together with bytes that follow: 1 for a CR at the very end, else 0.
inline std::size_t UndecidedTail(std::string_view bytes) {
  return !bytes.empty() && bytes.back() == '\r' ? 1 : 0;
}

// Where a line of a run of whole lines begins near `at`: after the first
// line end from `at` on (the LF of a CR LF belonging to the line its CR
// ends), or where the line holding `at` begins when that would be the end
// of the run; 0 when the run is one line.
std::size_t LineBoundaryNear(std::string_view lines, std::size_t at);

// How many of the first bytes of `bytes` are whole lines: up to and with
// the last line end, 0 when there is none. While `more` bytes may follow, a
// CR as the very last byte may be the first half of a CR LF: its line waits
// for them.
std::size_t WholeLinesEnd(std::string_view bytes, bool more);

}  // namespace nimbrel
