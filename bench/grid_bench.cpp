// Drawing the thumbnail grid: 10,000 cells of real 72 x 54 JPEG thumbnails (about 3 KB each, as
// the store holds them) in an 800 x 600 box, with captions and without, into an RGB32 image as a paint event
// does. A one-row scroll must fit well inside a frame: it moves the row strip and decodes one row.
// A jump of ten rows decodes the whole strip; a rebuild (new layout) makes the strip anew.
// BM_OneRowFloor is what a one-row scroll cannot do without: decode one row of thumbnails with
// libjpeg-turbo and copy one box-sized picture; compare BM_ScrollOneRow with it.
//
//   build/release/bench/grid_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "thumbs/grid_painter.h"

namespace {

using namespace corvane8;

constexpr std::int32_t kCells = 10000;
constexpr int kBoxW = 800, kBoxH = 600;
constexpr int kDistinct = 8;

// A small photo-like picture: smooth gradients with texture and grain, so the JPEG comes out near the
// size of a real thumbnail rather than a few hundred bytes of flat colour.
QImage pictureFor(int seed) {
  QImage image(72, 54, QImage::Format_RGB32);
  std::uint32_t grain = 2166136261u ^ std::uint32_t(seed);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const double t = seed * 0.7;
      const int r = int(128 + 100 * std::sin(x * 0.09 + t) + 20 * std::sin(x * y * 0.031));
      const int g = int(128 + 90 * std::cos(y * 0.12 - t) + 25 * std::sin((x + y) * 0.5));
      const int b = int(128 + 80 * std::sin((x - y) * 0.07 + t * 2) + 15 * std::cos(x * 0.9));
      grain = grain * 1664525u + 1013904223u;
      const int n = int(grain >> 26) - 32;  // sensor grain, -32..31
      line[x] =
          qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
    }
  }
  return image;
}

std::vector<std::uint8_t> jpegOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

class BenchContent : public GridContent {
 public:
  BenchContent() {
    for (int i = 0; i < kDistinct; ++i) thumbs_[std::size_t(i)] = jpegOf(pictureFor(i));
  }
  std::int32_t count() const override { return kCells; }
  QString name(std::int32_t cell) const override {
    return QStringLiteral("IMG_%1.JPG").arg(cell + 1000, 5, 10, QLatin1Char('0'));
  }
  QString caption2(std::int32_t cell) const override {
    return QStringLiteral("%1 KB").arg(1200 + cell % 900);
  }
  std::span<const std::uint8_t> slot(std::int32_t position) const override {
    return thumbs_[std::size_t(position % kDistinct)];
  }
  double averageBytes() const {
    double sum = 0;
    for (const auto& t : thumbs_) sum += double(t.size());
    return sum / kDistinct;
  }

 private:
  std::array<std::vector<std::uint8_t>, kDistinct> thumbs_;
};

Settings benchSettings(bool captions) {
  Settings s;
  s.ThumbW = 72;
  s.ThumbH = 54;
  s.MarginW = 10;
  s.MarginH = 20;
  s.ThumbColor = 0x00F0F0F0;
  s.ThumbColorFrame = 0x00505050;
  s.ThumbColorText = 0x00FFFFFF;
  s.ShowCaption = captions;
  return s;
}

// Scrolls by `rows` rows per call, turning round at either end of the grid so that every call is
// the same kind of move; `dirty` asks for a new layout on every call. Argument: captions on (1) or
// off (0).
void runGrid(benchmark::State& state, int rows, bool dirty) {
  BenchContent content;
  ThumbGrid grid;
  grid.setSettings(benchSettings(state.range(0) != 0));
  grid.makeCellSurface();
  grid.GridDirty = true;
  ThumbBoxState box;
  box.width = kBoxW;
  box.height = kBoxH;
  GridScrollBar bar;
  const QFont font;
  QImage target(kBoxW, kBoxH, QImage::Format_RGB32);

  const GridGeometry g = GridMetrics(kBoxW, kBoxH, kCells, grid.settings());
  const int step = rows * g.CH;
  const std::int64_t lastTop = std::int64_t(g.R - g.V) * g.CH;
  std::int64_t scrollTop = 0;
  int direction = 1;
  {
    QPainter painter(&target);
    grid.PaintThumbGrid(painter, box, 0, content, bar, font);
  }

  const std::int64_t before = grid.cellsPainted();
  for (auto _ : state) {
    if (scrollTop + direction * step < 0 || scrollTop + direction * step > lastTop)
      direction = -direction;
    scrollTop += direction * step;
    box.view.ScrollTop = std::int32_t(scrollTop);
    box.FocusIndex = std::int32_t(scrollTop / g.CH * g.C);
    box.FocusRect = {0, std::int32_t(scrollTop / g.CH * g.CH - scrollTop), g.CW,
                     std::int32_t(scrollTop / g.CH * g.CH - scrollTop + g.CH)};
    grid.GridDirty = dirty;
    QPainter painter(&target);
    grid.PaintThumbGrid(painter, box, 0, content, bar, font);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["cells_decoded"] =
      benchmark::Counter(double(grid.cellsPainted() - before), benchmark::Counter::kAvgIterations);
  state.counters["thumb_bytes"] = content.averageBytes();
  state.counters["columns"] = g.C;
}

// The floor of a one-row scroll, measured in the same run: libjpeg-turbo decoding one row of
// thumbnails (tjDecompress2 into a buffer) and one copy of a whole box-sized picture into the box.
void BM_OneRowFloor(benchmark::State& state) {
  BenchContent content;
  const GridGeometry g = GridMetrics(kBoxW, kBoxH, kCells, benchSettings(true));
  QImage frame(kBoxW, kBoxH, QImage::Format_RGB32);
  frame.fill(Qt::gray);
  QImage target(kBoxW, kBoxH, QImage::Format_RGB32);
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> pixels(std::size_t(256) * 256 * 3);
  int cell = 0;
  for (auto _ : state) {
    for (int c = 0; c < g.C; ++c, ++cell) {
      const std::span<const std::uint8_t> jpeg = content.slot(cell % kCells + 1);
      int w = 0, h = 0, sub = 0, space = 0;
      tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub,
                          &space);
      if (std::size_t(w) * std::size_t(h) * 3 > pixels.size())
        pixels.resize(std::size_t(w) * std::size_t(h) * 3);
      tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0,
                    h, TJPF_BGR, 0);
    }
    QPainter painter(&target);
    painter.drawImage(0, 0, frame);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
    benchmark::DoNotOptimize(pixels.data());
  }
  tjDestroy(tj);
}

void BM_ScrollOneRow(benchmark::State& state) { runGrid(state, 1, false); }
void BM_Repaint(benchmark::State& state) { runGrid(state, 0, false); }
void BM_JumpTenRows(benchmark::State& state) { runGrid(state, 10, false); }
void BM_NewLayout(benchmark::State& state) { runGrid(state, 0, true); }

BENCHMARK(BM_OneRowFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOneRow)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpTenRows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewLayout)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
