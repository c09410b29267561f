// A scan from SANE's test device against SANE's own `scanimage --format=pnm`, as a ratio measured
// in one run. Both sides scan the same colour test pattern over the same area and resolution from
// the same private configuration (only the test backend), and both pay for starting the library
// and opening the device; scanimage also for starting its process and writing the PNM to
// /dev/null, we for making the 24-bit image (scanimage's figure is mostly its process's start).
// An untimed pass checks that both got the same pixels, and every timed scan of ours is compared
// with it.
// Each side runs seven times, alternating; the medians are compared.
//
//   scan_bench [dpi, default 300]

#include "scan/scanner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvane8;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 7;
constexpr double kWidthMm = 80, kHeightMm = 100;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Dib ourScan(int dpi) {
  const Scanner scanner;
  auto device = scanner.open(QStringLiteral("test:0"));
  if (!device) return {};
  device->setOption(QStringLiteral("mode"), QStringLiteral("Color"));
  device->setOption(QStringLiteral("depth"), 8);
  device->setOption(QStringLiteral("test-picture"), QStringLiteral("Color pattern"));
  device->setOption(QStringLiteral("resolution"), dpi);
  device->setOption(QStringLiteral("tl-x"), 0.0);
  device->setOption(QStringLiteral("tl-y"), 0.0);
  device->setOption(QStringLiteral("br-x"), kWidthMm);
  device->setOption(QStringLiteral("br-y"), kHeightMm);
  ScanResult r = device->scan();
  return std::move(r.dib);
}

std::string scanimageCommand(int dpi, const std::string& out) {
  return "scanimage -d test:0 --mode Color --depth 8 --test-picture 'Color pattern' --resolution " +
         std::to_string(dpi) + " -l 0 -t 0 -x " + std::to_string(int(kWidthMm)) + " -y " +
         std::to_string(int(kHeightMm)) + " --format=pnm > " + out + " 2>/dev/null";
}

// The pixels of a P6 file, skipping its comment lines.
bool samePixels(const Dib& dib, const fs::path& pnm) {
  std::ifstream in(pnm, std::ios::binary);
  std::string magic;
  in >> magic;
  auto skip = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string line;
      std::getline(in, line);
      in >> std::ws;
    }
  };
  int w = 0, h = 0, maxval = 0;
  skip();
  in >> w;
  skip();
  in >> h;
  skip();
  in >> maxval;
  in.get();
  if (magic != "P6" || w != dib.width() || h != dib.height() || maxval != 255) return false;
  std::vector<char> rgb(std::size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    if (!in.read(rgb.data(), std::streamsize(rgb.size()))) return false;
    const std::uint8_t* row = dib.row(y);
    for (int x = 0; x < w; ++x)
      if (row[x * 3 + 2] != std::uint8_t(rgb[std::size_t(x) * 3]) ||
          row[x * 3 + 1] != std::uint8_t(rgb[std::size_t(x) * 3 + 1]) ||
          row[x * 3] != std::uint8_t(rgb[std::size_t(x) * 3 + 2]))
        return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int dpi = argc > 1 ? std::atoi(argv[1]) : 300;
  const fs::path config =
      fs::temp_directory_path() / ("corvane8-scan-bench-" + std::to_string(::getpid()));
  fs::create_directories(config);
  std::ofstream(config / "dll.conf") << "test\n";
  setenv("SANE_CONFIG_DIR", config.c_str(), 1);

  const fs::path pnm = config / "scan.pnm";
  // The first scan of the process also pays for loading the backend and for fresh memory pages:
  // its time is printed beside the medians.
  const auto first = Clock::now();
  const Dib check = ourScan(dpi);
  const double firstMs = ms(Clock::now() - first);
  if (check.isNull() || std::system(scanimageCommand(dpi, pnm.string()).c_str()) != 0 ||
      !samePixels(check, pnm)) {
    std::fprintf(stderr, "scan_bench: the two scans differ or one failed\n");
    fs::remove_all(config);
    return 1;
  }

  std::vector<double> ours, theirs;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    const Dib dib = ourScan(dpi);
    ours.push_back(ms(Clock::now() - t0));
    if (!(dib == check)) {
      std::fprintf(stderr, "scan_bench: scan %d differs from the first\n", i);
      fs::remove_all(config);
      return 1;
    }
    t0 = Clock::now();
    std::system(scanimageCommand(dpi, "/dev/null").c_str());
    theirs.push_back(ms(Clock::now() - t0));
  }
  fs::remove_all(config);
  const double a = median(ours), b = median(theirs);
  std::printf(
      "scan %dx%d px (%g x %g mm at %d dpi, colour): ours %.1f ms, scanimage %.1f ms, "
      "ratio %.2f (our first scan in the process %.1f ms)\n",
      check.width(), check.height(), kWidthMm, kHeightMm, dpi, a, b, a / b, firstMs);
  return 0;
}
