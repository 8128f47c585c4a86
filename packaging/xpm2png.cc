// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: converts the program's own 32 x 32 notebook picture (XPM, kept
// as text in ui/pictures/) into the PNG the hicolor icon theme wants, so the
// installed icon is always the very picture the window shows.
//   nimbrel-xpm2png INPUT.xpm OUTPUT.png SIZE

#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.png SIZE\n", argv[0]);
    return 2;
  }
  const QString input = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);
  const int size = std::atoi(argv[3]);

  const QImage image(input, "XPM");
  if (image.isNull()) {
    std::fprintf(stderr, "%s: cannot read an XPM picture\n", argv[1]);
    return 1;
  }
  // A theme directory promises its size; a picture of another size would be
  // scaled by every desktop, so refuse it here rather than ship it.
  if (image.width() != size || image.height() != size) {
    std::fprintf(stderr, "%s: is %d x %d pixels, expected %d x %d\n", argv[1],
                 image.width(), image.height(), size, size);
    return 1;
  }
  if (!image.convertToFormat(QImage::Format_ARGB32).save(output, "PNG")) {
    std::fprintf(stderr, "%s: cannot write the PNG\n", argv[2]);
    return 1;
  }
  return 0;
}
