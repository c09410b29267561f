// Rendering a cached 24-megapixel source (6000 x 4000, 24 bits) for a 1000 x 700 pane:
//   FitAuto         the nearest-neighbour stretch to 1000 x 666 (every preview of a photograph)
//   NormalHalf      FitNormal at zoom 0.5 with E_Quality: the image library's scaler to 3000 x 2000,
//                   including the copy of the source the scaler takes by value
//   NormalOne       FitNormal at zoom 1: the pane's part of the 24-megapixel image, copied from
//                   the source
//   ZoomTenStep     a zoom step to 10 in FitNormal: the pane's part of a 60000 x 40000 image
//   ZoomTenPan      a pan at zoom 10 by one key press of the viewer (80 pixels), alternately right
//                   and left: the surface moves and the newly shown strip comes from the source
//   PaneCopyFloor   the floor for the two above: one copy of a pane-sized RGB32 image
//   SourceCopy      the copy of the source alone, the part of NormalHalf that is not scaling
//   WholeToImage    Dib::toImage of the whole source, what converting it first would cost
// Times are wall-clock per render; the source is decoded once, before timing. Compare ZoomTenStep
// and ZoomTenPan with PaneCopyFloor as ratios.

#include "viewer/display_surface.h"

#include <QRect>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "viewer/fit.h"

namespace {

using namespace corvane8;

constexpr int kSourceW = 6000, kSourceH = 4000;
constexpr int kPaneW = 1000, kPaneH = 700;

// Smooth gradients with noise, so that no sampling pattern hides in uniform memory.
const Dib& source() {
  static const Dib dib = [] {
    keepImageMemory();
    Dib d = Dib::createUninitialized(kSourceW, kSourceH, 24);
    std::mt19937 rng(6);
    for (int y = 0; y < kSourceH; ++y) {
      std::uint8_t* p = d.row(y);
      for (int x = 0; x < kSourceW; ++x, p += 3) {
        const unsigned n = rng() & 15;
        p[0] = std::uint8_t(x * 255 / kSourceW + n);
        p[1] = std::uint8_t(y * 255 / kSourceH + n);
        p[2] = std::uint8_t((x + y) & 0xFF);
      }
    }
    return d;
  }();
  return dib;
}

void render(benchmark::State& state, FitMode mode, ZoomValue zoom, bool quality) {
  DisplaySurface surface;
  surface.hSourceDib = source();
  surface.sourceHandle = 1;
  Settings settings;
  settings.E_Quality = quality;
  for (auto _ : state) {
    if (!surface.RenderFitted(QString(), kPaneW, kPaneH, mode, zoom, settings)) {
      state.SkipWithError("render failed");
      break;
    }
    benchmark::DoNotOptimize(surface.surface.constBits());
  }
  state.counters["surface_w"] = surface.ImageW;
  state.counters["surface_h"] = surface.ImageH;
}

void FitAuto(benchmark::State& state) { render(state, FitMode::Auto, kZoomOne, true); }
void NormalHalf(benchmark::State& state) { render(state, FitMode::Normal, 5000, true); }
void NormalOne(benchmark::State& state) { render(state, FitMode::Normal, kZoomOne, true); }

void ZoomTenStep(benchmark::State& state) { render(state, FitMode::Normal, kZoomMax, false); }

void ZoomTenPan(benchmark::State& state) {
  DisplaySurface surface;
  surface.hSourceDib = source();
  surface.sourceHandle = 1;
  if (!surface.RenderFitted(QString(), kPaneW, kPaneH, FitMode::Normal, kZoomMax, Settings{})) {
    state.SkipWithError("render failed");
    return;
  }
  surface.ComputePlacement();
  constexpr int kKeyPan = 80;  // twenty steps of four pixels
  int step = kKeyPan;
  for (auto _ : state) {
    surface.ViewRect.left += step;
    step = -step;
    surface.holdPart(QRect(surface.ViewRect.left, surface.ViewRect.top, kPaneW, kPaneH));
    benchmark::DoNotOptimize(surface.surface.constBits());
  }
  state.counters["surface_w"] = surface.surface.width();
  state.counters["surface_h"] = surface.surface.height();
}

void PaneCopyFloor(benchmark::State& state) {
  QImage pane(kPaneW, kPaneH, QImage::Format_RGB32);
  pane.fill(Qt::gray);
  for (auto _ : state) {
    QImage copy = pane.copy();
    benchmark::DoNotOptimize(copy.constBits());
  }
}

void SourceCopy(benchmark::State& state) {
  const Dib& s = source();
  for (auto _ : state) {
    Dib copy(s);
    benchmark::DoNotOptimize(copy.bits());
  }
}

void WholeToImage(benchmark::State& state) {
  const Dib& s = source();
  for (auto _ : state) {
    QImage image = s.toImage();
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(FitAuto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NormalHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NormalOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZoomTenStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZoomTenPan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaneCopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SourceCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeToImage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
