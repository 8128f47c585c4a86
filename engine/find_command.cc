#include "engine/find_command.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/command_support.h"
#include "engine/commands.h"
#include "engine/text.h"
#include "engine/vector_code.h"

namespace nimbrel {

namespace {

// Rounds half to even without depending on the floating-point environment.
double RoundHalfEven(double x) {
  double floor = std::floor(x);
  double fraction = x - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// The find text, read from the box for every block of lines (nothing can
// change it between two lines of a block: the main window is disabled and
// no events are processed); the search prepared from it is rebuilt only
// when the box's text has changed.
class FindTextWatch {
 public:
  explicit FindTextWatch(CommandContext& context) : context_(context) {}

  const TextFinder& Current() {
    std::string_view text = context_.FindText();
    std::uint64_t generation = context_.FindTextGeneration();
    if (!prepared_ || generation != generation_) {
      finder_ = TextFinder(text);
      generation_ = generation;
      prepared_ = true;
    }
    return finder_;
  }

 private:
  CommandContext& context_;
  TextFinder finder_;
  std::uint64_t generation_ = 0;
  bool prepared_ = false;
};

#if defined(NIMBREL_AVX2)
// Strict UTF-8 tested 32 bytes at a time by looking up each pair of bytes
// (the lead's high and low half, the next byte's high half) in three tables
// of the errors they can show, and the lengths of longer sequences by the
// bytes two and three places back: the method of Keiser and Lemire
// ("Validating UTF-8 in less than one instruction per byte", 2021).
namespace utf8_check {

constexpr std::uint8_t kTooShort = 1 << 0;      // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90.. and above
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5.. 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;      // continuation, continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

NIMBREL_TARGET_AVX2 inline __m256i Table(const std::uint8_t (&t)[16]) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

NIMBREL_TARGET_AVX2 inline __m256i HighHalf(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of `input` moved up by n places, the last n of `previous`
// coming in below.
template <int n>
NIMBREL_TARGET_AVX2 inline __m256i Back(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(
      input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

// The errors of one 32-byte step; 0 where the bytes so far are valid.
NIMBREL_TARGET_AVX2 inline __m256i StepErrors(__m256i input, __m256i previous,
                                              __m256i prev1) {
  static constexpr std::uint8_t kByte1High[16] = {
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTwoConts,
      kTwoConts,
      kTwoConts,
      kTwoConts,
      kTooShort | kOverlong2,
      kTooShort,
      kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  static constexpr std::uint8_t kByte1Low[16] = {
      kCarry | kOverlong3 | kOverlong2 | kOverlong4,
      kCarry | kOverlong2,
      kCarry,
      kCarry,
      kCarry | kTooLarge,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000};
  static constexpr std::uint8_t kByte2High[16] = {
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 |
          kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort};
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(
          _mm256_shuffle_epi8(Table(kByte1High), HighHalf(prev1)),
          _mm256_shuffle_epi8(Table(kByte1Low),
                              _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
      _mm256_shuffle_epi8(Table(kByte2High), HighHalf(input)));
  // A third or fourth byte of a sequence must be a continuation, and only
  // those may follow a continuation.
  const __m256i third = _mm256_subs_epu8(Back<2>(input, previous),
                                         _mm256_set1_epi8(char(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(Back<3>(input, previous),
                                          _mm256_set1_epi8(char(0xF0 - 0x80)));
  const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                                 _mm256_set1_epi8(char(0x80)));
  return _mm256_xor_si256(must_continue, special);
}

}  // namespace utf8_check

// Which line terminators CountValidUtf8Avx2 takes off the count.
enum class Terminators { kNone, kLf, kCrOrCrLf };

// When `text` is strict UTF-8 throughout, its characters are its bytes
// that do not continue a sequence: `characters` gets their number, less the
// terminator bytes that `terminators` names, and the result is true. False
// when some byte is invalid (each such byte counts on its own: the caller
// then counts one by one).
NIMBREL_TARGET_AVX2 bool CountValidUtf8Avx2(std::string_view text,
                                            Terminators terminators,
                                            std::int64_t* characters) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  __m256i previous = _mm256_setzero_si256();
  __m256i errors = _mm256_setzero_si256();
  std::int64_t taken = 0;  // continuation and terminator bytes
  // Continuation bytes are those below -64 as signed bytes (80..BF). A LF
  // after a CR is seen where the LF stands, its CR one place back.
  const __m256i below = _mm256_set1_epi8(-64);
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  // Each byte lane takes at most 1 a step (a byte is a continuation, a CR
  // or a LF after a CR, or none of them): 255 steps fit in it.
  auto step = [&](__m256i input, __m256i* lanes) NIMBREL_TARGET_AVX2 {
    const __m256i prev1 = utf8_check::Back<1>(input, previous);
    errors =
        _mm256_or_si256(errors, utf8_check::StepErrors(input, previous, prev1));
    *lanes = _mm256_sub_epi8(*lanes, _mm256_cmpgt_epi8(below, input));
    if (terminators == Terminators::kLf) {
      *lanes = _mm256_sub_epi8(*lanes, _mm256_cmpeq_epi8(input, lf));
    } else if (terminators == Terminators::kCrOrCrLf) {
      const __m256i lfs = _mm256_cmpeq_epi8(input, lf);
      *lanes = _mm256_sub_epi8(*lanes, _mm256_cmpeq_epi8(input, cr));
      *lanes = _mm256_sub_epi8(
          *lanes, _mm256_and_si256(lfs, _mm256_cmpeq_epi8(prev1, cr)));
    }
    previous = input;
  };
  auto sum = [](__m256i lanes) NIMBREL_TARGET_AVX2 {
    __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    return _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
           _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
  };
  std::size_t k = 0;
  while (n - k >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    for (int count = 0; count < 255 && n - k >= 32; ++count, k += 32) {
      step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k)), &lanes);
    }
    if (!_mm256_testz_si256(errors, errors)) return false;
    taken += sum(lanes);
  }
  // The rest, fewer than 32 bytes, padded with zero bytes: a sequence cut
  // short by the end shows as one cut short by ASCII.
  alignas(32) unsigned char tail[32] = {};
  std::memcpy(tail, p + k, n - k);
  __m256i lanes = _mm256_setzero_si256();
  step(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)), &lanes);
  if (!_mm256_testz_si256(errors, errors)) return false;
  taken += sum(lanes);
  *characters = static_cast<std::int64_t>(n) - taken;
  return true;
}
#endif

// Line ends inside a block of whole lines (LineBlock): the terminator
// byte searched for, and the positions around one.
char Terminator(bool unix_lines) { return unix_lines ? '\n' : '\r'; }

// Where the terminator of the line holding `at` stands; the block's end for
// a last line without one.
std::size_t LineEnd(std::string_view bytes, bool unix_lines, std::size_t at) {
  const void* found =
      std::memchr(bytes.data() + at, Terminator(unix_lines), bytes.size() - at);
  return found == nullptr ? bytes.size()
                          : static_cast<std::size_t>(
                                static_cast<const char*>(found) - bytes.data());
}

// Where the next line begins after the terminator that stands at `end`.
std::size_t AfterLine(std::string_view bytes, bool unix_lines,
                      std::size_t end) {
  if (end >= bytes.size()) return bytes.size();
  ++end;
  if (!unix_lines && end < bytes.size() && bytes[end] == '\n') ++end;
  return end;
}

// Where the line holding `at` begins, given that a line begins at `from`.
std::size_t LineStart(std::string_view bytes, bool unix_lines, std::size_t from,
                      std::size_t at) {
  const void* found =
      ::memrchr(bytes.data() + from, Terminator(unix_lines), at - from);
  if (found == nullptr) return from;
  return AfterLine(
      bytes, unix_lines,
      static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()));
}

// The bytes of a block's terminators: every LF of a Unix file; every CR of
// another file, and every LF that follows a CR.
std::int64_t TerminatorBytes(std::string_view bytes, bool unix_lines) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::int64_t count = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Each byte lane counts up to 2 a step (a CR and the LF after it), so a
  // run of 127 steps cannot overflow it; the lanes are then summed.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  };
  // The LF test of a CR file reads one byte further.
  const std::size_t reach = unix_lines ? 16 : 17;
  while (k + reach <= n) {
    __m128i lanes = _mm_setzero_si128();
    for (int step = 0; step < 127 && k + reach <= n; ++step, k += 16) {
      __m128i v = load(k);
      if (unix_lines) {
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
      } else {
        __m128i crs = _mm_cmpeq_epi8(v, cr);
        __m128i pairs = _mm_and_si128(crs, _mm_cmpeq_epi8(load(k + 1), lf));
        lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, crs), pairs);
      }
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) +
             _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  }
#endif
  for (; k < n; ++k) {
    if (unix_lines) {
      count += p[k] == '\n';
    } else if (p[k] == '\r') {
      count += 1 + (k + 1 < n && p[k + 1] == '\n');
    }
  }
  return count;
}

// A stretch of 124 steps of 16 bytes: a byte lane of a counter counts at
// most 2 a step (a CR and the LF after it), so it cannot overflow.
constexpr std::size_t kStretch = 124 * 16;

#if defined(__SSE2__)
// True when the kStretch bytes at `p` are plain ASCII; `terminators` then
// gets their terminator bytes. A CR file's LF test reads one byte further.
bool AsciiStretchSse2(const unsigned char* p, bool unix_lines,
                      std::int64_t* terminators) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i any = _mm_setzero_si128();
  __m128i lanes = _mm_setzero_si128();
  for (std::size_t k = 0; k < kStretch; k += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    any = _mm_or_si128(any, v);
    if (unix_lines) {
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
    } else {
      __m128i next =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
      __m128i crs = _mm_cmpeq_epi8(v, cr);
      __m128i pairs = _mm_and_si128(crs, _mm_cmpeq_epi8(next, lf));
      lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, crs), pairs);
    }
  }
  if (_mm_movemask_epi8(any) != 0) return false;
  __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  *terminators = _mm_cvtsi128_si32(sums) +
                 _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  return true;
}
#endif

#if defined(NIMBREL_AVX2)
// AsciiStretchSse2, 32 bytes a step.
NIMBREL_TARGET_AVX2 bool AsciiStretchAvx2(const unsigned char* p,
                                          bool unix_lines,
                                          std::int64_t* terminators) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i any = _mm256_setzero_si256();
  __m256i lanes = _mm256_setzero_si256();
  for (std::size_t k = 0; k < kStretch; k += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    any = _mm256_or_si256(any, v);
    if (unix_lines) {
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, lf));
    } else {
      __m256i next =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + 1));
      __m256i crs = _mm256_cmpeq_epi8(v, cr);
      __m256i pairs = _mm256_and_si256(crs, _mm256_cmpeq_epi8(next, lf));
      lanes = _mm256_sub_epi8(_mm256_sub_epi8(lanes, crs), pairs);
    }
  }
  if (_mm256_movemask_epi8(any) != 0) return false;
  __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  *terminators = _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                 _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
  return true;
}
#endif

bool AsciiStretch(const unsigned char* p, bool unix_lines,
                  std::int64_t* terminators) {
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) return AsciiStretchAvx2(p, unix_lines, terminators);
#endif
#if defined(__SSE2__)
  return AsciiStretchSse2(p, unix_lines, terminators);
#else
  return false;
#endif
}

// The characters of a run of whole lines as the running total counts them:
// a terminator is ASCII and never part of a UTF-8 sequence, so the run's
// characters are its lines' characters and its terminator bytes. While the
// run is plain ASCII, each byte is a character: one pass tests for other
// bytes and counts the terminators. From the first stretch that holds
// another byte on, characters are counted one by one.
std::int64_t LineCharacters(std::string_view run, bool unix_lines) {
  const auto* p = reinterpret_cast<const unsigned char*>(run.data());
  std::size_t ascii = 0;
  std::int64_t characters = 0;
  std::int64_t terminators;
  // The LF test reads one byte beyond the stretch.
  while (run.size() - ascii > kStretch &&
         AsciiStretch(p + ascii, unix_lines, &terminators)) {
    characters += static_cast<std::int64_t>(kStretch) - terminators;
    ascii += kStretch;
  }
  // A CR LF across the boundary was counted with its CR, before it.
  const std::string_view rest = run.substr(ascii);
#if defined(NIMBREL_AVX2)
  std::int64_t valid_count;
  if (rest.size() >= 256 && HasAvx2() &&
      CountValidUtf8Avx2(rest,
                         unix_lines ? Terminators::kLf : Terminators::kCrOrCrLf,
                         &valid_count)) {
    return characters + valid_count;
  }
#endif
  return characters + CharacterCount(rest) - TerminatorBytes(rest, unix_lines);
}

// Writes every line of the block that holds the find text, with CR LF.
// A part that holds no CR or LF is searched over the whole block, and each
// match's line found around it; any other part line by line.
void CopyMatchingLines(const LineBlock& block, const TextFinder& finder,
                       FileTable& files) {
  const std::string_view bytes = block.bytes;
  const bool unix_lines = block.unix_lines;
  std::size_t from = 0;
  while (from < bytes.size()) {
    std::size_t end;
    if (finder.SearchesLines()) {
      const std::size_t hit = finder.FindFrom(bytes, from);
      if (hit == std::string_view::npos) return;
      from = LineStart(bytes, unix_lines, from, hit);
      end = LineEnd(bytes, unix_lines, hit);
      files.WriteLine(2, bytes.substr(from, end - from));
    } else {
      end = LineEnd(bytes, unix_lines, from);
      std::string_view line = bytes.substr(from, end - from);
      if (finder.Find(line) != 0) files.WriteLine(2, line);
    }
    from = AfterLine(bytes, unix_lines, end);
  }
}

// The progress bar, set as it would be after every line, but worked out a
// block at a time: the percentage only grows, so when it is the same after
// a run of lines as it was before, no line of the run changed it. Only a
// run that does change it is split, at a line end near its middle, down to
// the single lines where it changes.
class FindBar {
 public:
  FindBar(StatusWindow& status, std::int64_t size)
      : status_(status), size_(size) {}

  void Advance(const LineBlock& block) {
    unix_lines_ = block.unix_lines;
    AdvanceRun(block.bytes, LineCharacters(block.bytes, unix_lines_));
  }

 private:
  void AdvanceRun(std::string_view run, std::int64_t characters) {
    const std::int64_t after = total_ + characters;
    const std::int16_t percentage = FindProgress(after, size_);
    if (percentage == shown_) {
      total_ = after;
      return;
    }
    const std::size_t cut = MiddleLineEnd(run);
    if (cut == 0) {  // one line: the bar changes after it
      total_ = after;
      shown_ = percentage;
      status_.SetValue(static_cast<float>(percentage));
      return;
    }
    const std::int64_t first = LineCharacters(run.substr(0, cut), unix_lines_);
    AdvanceRun(run.substr(0, cut), first);
    AdvanceRun(run.substr(cut), characters - first);
  }

  // Where a line of the run ends near its middle (after the terminator),
  // never at the run's end; 0 when the run is one line.
  std::size_t MiddleLineEnd(std::string_view run) const {
    std::size_t middle = run.size() / 2;
    // The LF of a CR LF belongs to the line its CR ends.
    if (!unix_lines_ && middle > 0 && run[middle] == '\n' &&
        run[middle - 1] == '\r') {
      --middle;
    }
    const std::size_t cut =
        AfterLine(run, unix_lines_, LineEnd(run, unix_lines_, middle));
    if (cut < run.size()) return cut;
    return LineStart(run, unix_lines_, 0, middle);
  }

  StatusWindow& status_;
  const std::int64_t size_;
  std::int64_t total_ = 0;
  std::int16_t shown_ = 0;
  bool unix_lines_ = false;
};

}  // namespace

std::int64_t CharacterCount(std::string_view line) {
#if defined(NIMBREL_AVX2)
  // Long texts beyond ASCII are mostly valid UTF-8: tested and counted at
  // once, 32 bytes a step.
  std::int64_t valid_count;
  if (line.size() >= 256 && HasAvx2() &&
      CountValidUtf8Avx2(line, Terminators::kNone, &valid_count)) {
    return valid_count;
  }
#endif
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  std::int64_t count = 0;
  while (p != end) {
#if defined(__SSE2__)
    // Plain ASCII, 64 bytes at a time.
    if (end - p >= 64) {
      auto load = [p](int at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      };
      __m128i any = _mm_or_si128(_mm_or_si128(load(0), load(16)),
                                 _mm_or_si128(load(32), load(48)));
      if (_mm_movemask_epi8(any) == 0) {
        p += 64;
        count += 64;
        continue;
      }
    }
#endif
    // Plain ASCII, eight bytes at a time.
    std::uint64_t word;
    if (end - p >= 8 &&
        (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
      p += 8;
      count += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
    } else {
      std::size_t length = Utf8SequenceLength(p, end);
      p += length == 0 ? 1 : length;
    }
    ++count;
  }
  return count;
}

std::int16_t FindProgress(std::int64_t total, std::int64_t size) {
  if (size <= 0) return total > 0 ? 100 : 0;
  if (total >= size) return 100;
  double percentage =
      static_cast<double>(total) / static_cast<double>(size) * 100.0;
  return static_cast<std::int16_t>(RoundHalfEven(percentage));
}

void mnuFind_Click(CommandEnv& env) {
  CommandContext& context = env.context;
  const std::string folder = context.DirListPath();
  const std::string InFile = FullPath(folder, context.FileName());
  const std::string OutFile = FullPath(folder, context.DestinationText());

  if (context.FileListCount() == 0) {
    env.dialogs.MessageBox("You must select a file!", kMbWarning, "Stupid!");
    return;
  }
  if (context.FindText().empty()) {
    env.dialogs.MessageBox("You must input the text to find!", kMbWarning,
                           "Stupider!");
    return;
  }
  if (!FileExists(InFile)) {
    env.dialogs.MessageBox("Input file doesn't exist!", kMbWarning, "Help!");
    return;
  }
  // Find reads the input while it writes the output, so the two must be
  // different files under every spelling.
  if (NamesSameFile(InFile, OutFile)) {
    env.dialogs.MessageBox("Output file is input file!", kMbWarning, "Oops");
    return;
  }
  RunReported(env, InFile, [&] {
    // Nothing is deleted on Yes: the output is replaced once it is
    // complete, so a Find that fails keeps the old file.
    if (!env.options.Nocnfdlg && OutputExists(OutFile) &&
        env.dialogs.MessageBox("Output file already exists!  Overwrite?",
                               kMbYesNo, "Uh, Oh") == kIdNo) {
      return;
    }
    FindInFile(env, InFile, OutFile);
  });
}

void FindInFile(CommandEnv& env, const std::string& InFile,
                const std::string& OutFile) {
  FileTable& files = env.files;
  StatusWindow& status = env.status;
  FilesAbandoned abandon_on_failure(files);

  files.CloseAll();
  files.OpenInput(InFile, 1);
  files.OpenReplacement(OutFile, 2);

  MainboxDisabled disabled(env.context);
  status.SetMessage("Please Wait, Finding Text...");
  status.SetValue(0);
  status.SetMax(100);
  status.SetCaption("Finding Text");
  StatusShown shown(status);
  status.Show();
  status.Refresh();

  // 64-bit, so that files beyond 2 GiB neither overflow the total nor
  // show a wrong percentage.
  FindBar bar(status, files.FileSize(1));
  FindTextWatch find_text(env.context);
  while (!files.AtEnd(1)) {
    const TextFinder& finder = find_text.Current();
    const LineBlock block = files.ReadBlock(1);
    CopyMatchingLines(block, finder, files);
    bar.Advance(block);
  }

  files.CloseAll();
  shown.Release();
  disabled.Release();
  if (env.options.ActivateNP) {
    StartEditor(env, OutFile);
  } else {
    env.dialogs.MessageBox("Done Finding!", kMbOkOnly, "Yaaaa!");
  }
  env.context.RefreshFileList();
  env.context.Repaint();
}

}  // namespace nimbrel
