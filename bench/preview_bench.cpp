// Showing a selected photograph in the preview at Fit Auto, against the full-size decode floor:
//   DecodeFloor     libjpeg-turbo's own full-size decode of the file to RGB (tjDecompress2)
//   ClickToPixels   what a selection costs from the file to the pixels in the pane: our full-size
//                   decode, the Fit Auto render for a 1000 x 700 pane and the copy into the pane
//   WindowBlocked   the part of it the window's thread does: the decode runs on a pool thread,
//                   the window renders the decoded source and copies it into the pane
// Run with the photograph in CORVANE8_PHOTO (a 24-megapixel JPEG, such as one that
// bench/make_photos makes); without one a 6000 x 4000 JPEG is made first. Compare the medians.

#include <turbojpeg.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image_file.h"
#include "viewer/display_surface.h"
#include "viewer/fit.h"

namespace {

using namespace corvane8;

constexpr int kPaneW = 1000, kPaneH = 700;

QString photo() {
  static const QString path = [] {
    const QByteArray given = qgetenv("CORVANE8_PHOTO");
    if (!given.isEmpty()) return QString::fromLocal8Bit(given);
    static QTemporaryDir dir;
    QImage img(6000, 4000, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < img.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        const int n = int(rng() & 15);
        row[x] = qRgb((x * 255 / 6000 + n) & 0xFF, (y * 255 / 4000 + n) & 0xFF, (x + y) & 0xFF);
      }
    }
    const QString out = dir.path() + QStringLiteral("/photo.jpg");
    img.save(out, "JPEG", 90);
    return out;
  }();
  return path;
}

std::vector<unsigned char> fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return {all.begin(), all.end()};
}

void DecodeFloor(benchmark::State& state) {
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> out;
  for (auto _ : state) {
    const std::vector<unsigned char> jpeg = fileBytes(photo());
    int w = 0, h = 0, sub = 0, space = 0;
    tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub,
                        &space);
    out.resize(std::size_t(w) * std::size_t(h) * 3);
    if (tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), w, 0, h,
                      TJPF_BGR, 0) != 0) {
      state.SkipWithError("libjpeg-turbo could not decode the photograph");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(tj);
}

void showOnPane(DisplaySurface& surface, QImage& pane, const Settings& settings) {
  const Placement placement = surface.ComputePlacement();
  QPainter p(&pane);
  DrawPlaced(p, surface, placement, colourOf(settings.ViewColor));
}

void ClickToPixels(benchmark::State& state) {
  Settings settings;
  QImage pane(kPaneW, kPaneH, QImage::Format_RGB32);
  DisplaySurface surface;
  for (auto _ : state) {
    surface.ReleaseSource();
    if (!surface.RenderFitted(photo(), kPaneW, kPaneH, FitMode::Auto, kZoomOne, settings)) {
      state.SkipWithError("the photograph could not be shown");
      break;
    }
    showOnPane(surface, pane, settings);
    benchmark::DoNotOptimize(pane.constBits());
  }
}

void WindowBlocked(benchmark::State& state) {
  Settings settings;
  QImage pane(kPaneW, kPaneH, QImage::Format_RGB32);
  DisplaySurface surface;
  surface.adoptSource(LoadImageDib(photo(), kScreen, true, settings));
  for (auto _ : state) {
    if (!surface.RenderFitted(QString(), kPaneW, kPaneH, FitMode::Auto, kZoomOne, settings)) {
      state.SkipWithError("the photograph could not be shown");
      break;
    }
    showOnPane(surface, pane, settings);
    benchmark::DoNotOptimize(pane.constBits());
  }
}

BENCHMARK(DecodeFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ClickToPixels)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(WindowBlocked)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  keepImageMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
