#pragma once
// Looking at a printed page: a PDF file rasterised by poppler's pdftoppm, an independent reader,
// and where the ink on it lies.

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

namespace corvane8::test {

// The first page of `pdf` at `dpi` dots per inch; null when pdftoppm fails or is missing.
inline QImage rasterisePdf(const QString& pdf, int dpi) {
  const QString prefix = pdf + QStringLiteral(".raster");
  QProcess p;
  p.start(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
           QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix});
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  return QImage(prefix + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB32);
}

// A pixel with ink: any channel clearly below white.
inline bool inked(QRgb c) { return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200; }

// The smallest rectangle holding every inked pixel; empty for a blank page.
inline QRect inkBox(const QImage& page) {
  int left = page.width(), top = page.height(), right = -1, bottom = -1;
  for (int y = 0; y < page.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
    for (int x = 0; x < page.width(); ++x) {
      if (!inked(row[x])) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace corvane8::test
