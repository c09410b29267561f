// The floor of the clipboard paste benchmark: a plain program that encodes one image as PNG with
// libpng, with the settings the clipboard uses (8-bit RGB, zlib level 1, the Sub filter), from the
// 32-bit pixels the program holds. It also times Qt's own PNG writer at its defaults, which is
// what an image put on the clipboard as pixels costs the window's thread at every paste.
//   png_floor IMAGE [RUNS]  prints: floor_ms=… floor_bytes=… qt_default_ms=… qt_default_bytes=…
// (the median of RUNS encodes each, default 3).
//   png_floor --make WIDTH HEIGHT OUT.jpg  writes a photo-like picture (shading, edges and grain)
// as a JPEG of quality 90, for the benchmark to copy.

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void append(png_structp png, png_bytep data, size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}
void noFlush(png_structp) {}

QByteArray encodeFloor(const QImage& rgb32) {
  QByteArray out;
  out.reserve(qsizetype{rgb32.width()} * rgb32.height() * 3 / 2);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append, noFlush);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, png_uint_32(rgb32.width()), png_uint_32(rgb32.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < rgb32.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(rgb32.constScanLine(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

QByteArray encodeQtDefault(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

template <class Encode>
double medianMs(int runs, Encode encode, qsizetype& bytes) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    bytes = encode().size();
    ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

QImage photoLike(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QRandomGenerator noise(2000);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int grain = static_cast<int>(noise.bounded(24)) - 12;
      row[x] =
          qRgb(std::clamp(x * 255 / w + grain, 0, 255), std::clamp(y * 255 / h + grain / 2, 0, 255),
               std::clamp(((x / 7 + y / 5) % 255) / 2 + 64 + grain, 0, 255));
    }
  }
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 40; ++i) {
    p.setPen(QPen(QColor(255 - i * 5, i * 6, 128), 12));
    p.drawEllipse((i * 613) % w, (i * 379) % h, 400, 260);
  }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && QByteArray(argv[1]) == "--make") {
    const QImage img = photoLike(std::atoi(argv[2]), std::atoi(argv[3]));
    return img.save(QString::fromLocal8Bit(argv[4]), "JPG", 90) ? 0 : 1;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_floor IMAGE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const QImage image =
      QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "png_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  qsizetype floorBytes = 0, qtBytes = 0;
  const double floorMs = medianMs(
      runs, [&] { return encodeFloor(image); }, floorBytes);
  const double qtMs = medianMs(
      1, [&] { return encodeQtDefault(image); }, qtBytes);
  std::printf("floor_ms=%.1f floor_bytes=%lld qt_default_ms=%.1f qt_default_bytes=%lld\n", floorMs,
              static_cast<long long>(floorBytes), qtMs, static_cast<long long>(qtBytes));
  return floorBytes > 0 ? 0 : 1;
}
