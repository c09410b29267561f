// One step of a slider drag in the adjustments on a 1000 x 700 preview, the work the window's
// thread does per step (the image from the unadjusted copy, then shown):
//   Brightness      brightness and contrast (sharpness 0), the common drag
//   Sharpen9        brightness, contrast and the strongest sharpening
//   Blur9           brightness, contrast and the strongest blur
//   AutoContrast    the "Auto Contrast" button, for comparison
//   CopyFloor       the floor: one copy of the 1000 x 700 RGB32 image, which every step makes
// Wall-clock per step. The step must stay within one frame (16.7 ms) on the machine the program
// runs on; read the steps as ratios to CopyFloor, and the frame share from the printed time.

#include "editing/image_edits.h"
#include "imaging/processing.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace corvane8;

constexpr int kPreviewW = 1000, kPreviewH = 700;

const QImage& preview() {
  static const QImage img = [] {
    QImage i(kPreviewW, kPreviewH, QImage::Format_RGB32);
    std::mt19937 rng(3);
    for (int y = 0; y < kPreviewH; ++y) {
      auto* line = reinterpret_cast<QRgb*>(i.scanLine(y));
      for (int x = 0; x < kPreviewW; ++x) {
        const int n = int(rng() & 15);
        line[x] = qRgb((x * 255 / kPreviewW + n) & 0xff, (y * 255 / kPreviewH + n) & 0xff,
                       (x + y) & 0xff);
      }
    }
    return i;
  }();
  return img;
}

// The slider walks its range as a drag does, so that no value is cached.
void levels(benchmark::State& state, int sharpness) {
  int b = -100;
  for (auto _ : state) {
    QImage shown = levelsOf(preview(), b, b / 2, sharpness);
    benchmark::DoNotOptimize(shown.constBits());
    b = b >= 100 ? -100 : b + 1;
    if (b == 0 && sharpness == 0) b = 1;
  }
}

void BM_Brightness(benchmark::State& state) { levels(state, 0); }
void BM_Sharpen9(benchmark::State& state) { levels(state, 9); }
void BM_Blur9(benchmark::State& state) { levels(state, -9); }

void BM_AutoContrast(benchmark::State& state) {
  for (auto _ : state) {
    QImage shown = preview();
    VAutoContrastBMP(shown);
    benchmark::DoNotOptimize(shown.constBits());
  }
}

void BM_CopyFloor(benchmark::State& state) {
  for (auto _ : state) {
    QImage copy = preview().copy();
    benchmark::DoNotOptimize(copy.constBits());
  }
}

BENCHMARK(BM_Brightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
