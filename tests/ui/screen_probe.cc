// SPDX-License-Identifier: GPL-3.0-or-later
// Reads photographs of an X screen, as Xvfb keeps it in its -fbdir file (X
// window dump format, ZPixmap, any byte order), for the real-program tests:
//
//   screen_probe region X Y W H FILE...
//       one line per FILE: its name, the number of distinct colours in the
//       rectangle and a hash of the rectangle's pixels ("-" for a file that
//       cannot be read, such as one copied while Xvfb was writing it)
//   screen_probe png OUT.png FILE [X Y W H]
//       the whole screen, or the rectangle, as a PNG to look at
//   screen_probe blocks N X Y W H FILE
//       how many of the N x N blocks of the rectangle (from its corner) are
//       not one colour: 0 for a picture drawn with each pixel N times as
//       large, many for one smoothed while it was scaled
//   screen_probe run RRGGBB X Y W H FILE
//       the longest unbroken row of pixels of about that colour (each
//       channel within 40) in the rectangle: how far a picture's shelf or
//       a rule reaches
//   screen_probe pixel X Y FILE
//       the colour of one pixel, as RRGGBB
//   screen_probe styles
//       the widget styles Qt offers on this machine, one a line
#include <QImage>
#include <QString>
#include <QStyleFactory>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The header's fields, in file order; each is a 32-bit big-endian number.
enum Field {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kColorCount,
  kFieldCount = 25,
};
constexpr std::uint32_t kZPixmap = 2;
constexpr std::size_t kColorEntrySize = 12;

std::uint32_t BigEndian(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
         std::uint32_t(p[2]) << 8 | p[3];
}

// Scales the bits of `pixel` under `mask` to 0..255.
int Channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const std::uint32_t top = mask >> shift;
  return int(((pixel & mask) >> shift) * 255 / top);
}

std::optional<QImage> ReadScreen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (data.size() < kFieldCount * 4) return std::nullopt;
  std::uint32_t h[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) h[i] = BigEndian(&data[i * 4]);
  const std::uint32_t bpp = h[kBitsPerPixel];
  if (h[kFileVersion] != 7 || h[kPixmapFormat] != kZPixmap ||
      (bpp != 16 && bpp != 24 && bpp != 32)) {
    return std::nullopt;
  }
  const std::size_t width = h[kPixmapWidth], height = h[kPixmapHeight];
  const std::size_t line = h[kBytesPerLine], bytes = bpp / 8;
  const std::size_t start =
      std::size_t(h[kHeaderSize]) + kColorEntrySize * h[kColorCount];
  if (width == 0 || height == 0 || line < width * bytes ||
      data.size() < start + line * height) {
    return std::nullopt;
  }
  const bool most_significant_first = h[kByteOrder] != 0;
  QImage image(int(width), int(height), QImage::Format_RGB32);
  for (std::size_t y = 0; y < height; ++y) {
    const unsigned char* row = &data[start + y * line];
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * bytes;
      std::uint32_t pixel = 0;
      for (std::size_t b = 0; b < bytes; ++b) {
        const std::size_t shift = most_significant_first ? bytes - 1 - b : b;
        pixel |= std::uint32_t(p[b]) << (8 * shift);
      }
      out[x] = qRgb(Channel(pixel, h[kRedMask]), Channel(pixel, h[kGreenMask]),
                    Channel(pixel, h[kBlueMask]));
    }
  }
  return image;
}

bool ParseRect(char** args, QRect& rect) {
  int v[4];
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    v[i] = int(std::strtol(args[i], &end, 10));
    if (end == args[i] || *end != '\0') return false;
  }
  rect = QRect(v[0], v[1], v[2], v[3]);
  return rect.width() > 0 && rect.height() > 0;
}

int Usage() {
  std::fputs(
      "usage: screen_probe region X Y W H FILE...\n"
      "       screen_probe png OUT.png FILE [X Y W H]\n"
      "       screen_probe blocks N X Y W H FILE\n"
      "       screen_probe run RRGGBB X Y W H FILE\n"
      "       screen_probe pixel X Y FILE\n"
      "       screen_probe styles\n",
      stderr);
  return 2;
}

int Region(int argc, char** argv) {
  QRect rect;
  if (argc < 7 || !ParseRect(argv + 2, rect)) return Usage();
  for (int i = 6; i < argc; ++i) {
    std::optional<QImage> screen = ReadScreen(argv[i]);
    if (!screen || !screen->rect().contains(rect)) {
      std::printf("%s - -\n", argv[i]);
      continue;
    }
    std::unordered_set<QRgb> colours;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(screen->scanLine(y));
      for (int x = rect.left(); x <= rect.right(); ++x) {
        colours.insert(row[x] & 0xffffff);
        hash = (hash ^ (row[x] & 0xffffff)) * 1099511628211ull;
      }
    }
    std::printf("%s %zu %016llx\n", argv[i], colours.size(),
                static_cast<unsigned long long>(hash));
  }
  return 0;
}

int Blocks(int argc, char** argv) {
  QRect rect;
  const int n = std::atoi(argc > 2 ? argv[2] : "0");
  if (argc != 8 || n < 1 || !ParseRect(argv + 3, rect)) return Usage();
  std::optional<QImage> screen = ReadScreen(argv[7]);
  if (!screen || !screen->rect().contains(rect)) {
    std::fprintf(stderr, "screen_probe: %s: cannot read that part\n", argv[7]);
    return 1;
  }
  int mixed = 0;
  for (int y = rect.top(); y + n - 1 <= rect.bottom(); y += n) {
    for (int x = rect.left(); x + n - 1 <= rect.right(); x += n) {
      const QRgb first = screen->pixel(x, y);
      bool one = true;
      for (int dy = 0; dy < n && one; ++dy) {
        for (int dx = 0; dx < n && one; ++dx) {
          one = screen->pixel(x + dx, y + dy) == first;
        }
      }
      if (!one) ++mixed;
    }
  }
  std::printf("%d\n", mixed);
  return 0;
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 40 &&
         std::abs(qGreen(a) - qGreen(b)) <= 40 &&
         std::abs(qBlue(a) - qBlue(b)) <= 40;
}

int Run(int argc, char** argv) {
  QRect rect;
  bool ok = false;
  const QRgb colour = argc > 2 ? QString(argv[2]).toUInt(&ok, 16) : 0;
  if (argc != 8 || !ok || !ParseRect(argv + 3, rect)) return Usage();
  std::optional<QImage> screen = ReadScreen(argv[7]);
  if (!screen || !screen->rect().contains(rect)) {
    std::fprintf(stderr, "screen_probe: %s: cannot read that part\n", argv[7]);
    return 1;
  }
  int longest = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    int run = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) {
      run = Near(screen->pixel(x, y), colour) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  std::printf("%d\n", longest);
  return 0;
}

int Pixel(int argc, char** argv) {
  if (argc != 5) return Usage();
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  std::optional<QImage> screen = ReadScreen(argv[4]);
  if (!screen || !screen->rect().contains(x, y)) {
    std::fprintf(stderr, "screen_probe: %s: cannot read that pixel\n", argv[4]);
    return 1;
  }
  std::printf("%06x\n", screen->pixel(x, y) & 0xffffff);
  return 0;
}

int Png(int argc, char** argv) {
  if (argc != 4 && argc != 8) return Usage();
  std::optional<QImage> screen = ReadScreen(argv[3]);
  if (!screen) {
    std::fprintf(stderr, "screen_probe: %s: not a screen photograph\n",
                 argv[3]);
    return 1;
  }
  QImage picture = *screen;
  if (argc == 8) {
    QRect rect;
    if (!ParseRect(argv + 4, rect)) return Usage();
    picture = screen->copy(rect);
  }
  if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "screen_probe: %s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "region") return Region(argc, argv);
  if (command == "png") return Png(argc, argv);
  if (command == "blocks") return Blocks(argc, argv);
  if (command == "run") return Run(argc, argv);
  if (command == "pixel") return Pixel(argc, argv);
  if (command == "styles" && argc == 2) {
    for (const QString& style : QStyleFactory::keys()) {
      std::printf("%s\n", style.toUtf8().constData());
    }
    return 0;
  }
  return Usage();
}
