// Makes a folder of photo-like JPEGs for the benchmarks: a smooth sky over textured ground, a few
// hard-edged shapes, a slight grain, written as baseline quality-90 4:2:0 files the way cameras
// write them (a 4000 x 3000 file comes out at a few megabytes). The same arguments give the same
// bytes: every value comes from one seeded generator per file.
//
//   make_photos DIR COUNT WxH [SEED]
//
// Writes DIR/IMG_0001.jpg ... over all cores; each file is written under a temporary name and
// renamed, so a folder cut short holds only whole files. Prints a summary line on stderr.

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// splitmix64: small, fast, and the same numbers on every platform.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
  int below(int n) { return int(next() % std::uint64_t(n)); }
};

// A coarse grid of random values, read back with smooth (cubic Hermite) interpolation: low
// frequencies that compress like the soft areas of a photograph.
struct ValueNoise {
  int cols, rows;
  std::vector<float> v;
  ValueNoise(Random& r, int c, int rw)
      : cols(c), rows(rw), v(std::size_t(c + 1) * std::size_t(rw + 1)) {
    for (float& x : v) x = float(r.unit());
  }
  // u and w in [0, 1].
  float at(float u, float w) const {
    const float x = u * float(cols), y = w * float(rows);
    const int x0 = std::min(int(x), cols - 1), y0 = std::min(int(y), rows - 1);
    float fx = x - float(x0), fy = y - float(y0);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto g = [&](int i, int j) {
      return v[std::size_t(j) * std::size_t(cols + 1) + std::size_t(i)];
    };
    const float top = g(x0, y0) + (g(x0 + 1, y0) - g(x0, y0)) * fx;
    const float bottom = g(x0, y0 + 1) + (g(x0 + 1, y0 + 1) - g(x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
  }
};

struct Shape {
  bool ellipse;
  float cx, cy, rx, ry;  // in pixels
  float rgb[3];
};

std::uint8_t clamp8(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

std::vector<std::uint8_t> makePhoto(std::uint64_t seed, int w, int h) {
  Random r{seed};
  const float horizon = float(r.range(0.25, 0.55));  // the part of the frame that is sky
  const float detail = float(r.range(0.6, 1.4));     // texture strength: spreads the file sizes
  const float sky0[3] = {float(r.range(60, 140)), float(r.range(110, 180)),
                         float(r.range(180, 250))};
  const float sky1[3] = {float(r.range(170, 235)), float(r.range(180, 235)),
                         float(r.range(200, 250))};
  const float ground[3] = {float(r.range(50, 150)), float(r.range(70, 150)),
                           float(r.range(30, 100))};
  ValueNoise clouds(r, 6, 4), hue[3] = {{r, 12, 9}, {r, 12, 9}, {r, 12, 9}};
  ValueNoise fine(r, 160, 120), finer(r, 480, 360);
  std::vector<Shape> shapes(std::size_t(4 + r.below(8)));
  for (Shape& s : shapes) {
    s.ellipse = r.below(2) == 0;
    s.cx = float(r.range(0, w));
    s.cy = float(r.range(horizon * h, h));
    s.rx = float(r.range(0.02, 0.12) * w);
    s.ry = float(r.range(0.02, 0.12) * h);
    for (float& c : s.rgb) c = float(r.range(20, 240));
  }
  std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    const float fy = (float(y) + 0.5f) / float(h);
    std::uint8_t* row = rgb.data() + std::size_t(y) * std::size_t(w) * 3;
    for (int x = 0; x < w; ++x) {
      const float fx = (float(x) + 0.5f) / float(w);
      float c[3];
      if (fy < horizon) {
        const float t = fy / horizon, cloud = std::max(0.0f, clouds.at(fx, fy) - 0.55f) * 2.2f;
        for (int k = 0; k < 3; ++k)
          c[k] = sky0[k] + (sky1[k] - sky0[k]) * t + (255 - sky0[k]) * cloud;
      } else {
        const float tex =
            (fine.at(fx, fy) - 0.5f) * 70 * detail + (finer.at(fx, fy) - 0.5f) * 50 * detail;
        for (int k = 0; k < 3; ++k) c[k] = ground[k] * (0.6f + 0.8f * hue[k].at(fx, fy)) + tex;
      }
      for (const Shape& s : shapes) {
        const float dx = (float(x) - s.cx) / s.rx, dy = (float(y) - s.cy) / s.ry;
        const bool in =
            s.ellipse ? dx * dx + dy * dy <= 1 : std::fabs(dx) <= 1 && std::fabs(dy) <= 1;
        if (in)
          for (int k = 0; k < 3; ++k) c[k] = s.rgb[k] + (c[k] - 128) * 0.25f;
      }
      const float grain = float(int(r.next() & 15) - 8);
      for (int k = 0; k < 3; ++k) row[3 * x + k] = clamp8(c[k] + grain);
    }
  }
  return rgb;
}

bool writeJpeg(const std::string& path, const std::vector<std::uint8_t>& rgb, int w, int h) {
  tjhandle tj = tjInitCompress();
  if (!tj) return false;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  bool ok = tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0) == 0;
  if (ok) {
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    ok = f && std::fwrite(out, 1, size, f) == size;
    if (f) ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
  }
  tjFree(out);
  tjDestroy(tj);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  if (argc < 4 || argc > 5 || std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w < 8 || h < 8 ||
      std::atoi(argv[2]) < 1) {
    std::fputs("usage: make_photos DIR COUNT WxH [SEED]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  const std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
  std::filesystem::create_directories(dir);

  std::atomic<int> nextIndex{0}, failed{0};
  std::atomic<std::uint64_t> bytes{0};
  auto work = [&] {
    for (int i; (i = nextIndex++) < count;) {
      char name[32];
      std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i + 1);
      const std::string path = dir + name;
      if (!writeJpeg(path, makePhoto(seed * 1000003u + std::uint64_t(i), w, h), w, h)) {
        std::fprintf(stderr, "make_photos: cannot write %s\n", path.c_str());
        ++failed;
        continue;
      }
      bytes += std::filesystem::file_size(path);
    }
  };
  std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
  for (std::thread& t : threads) t = std::thread(work);
  for (std::thread& t : threads) t.join();
  std::fprintf(stderr, "%s: %d files of %dx%d, %.2f MB per file\n", dir.c_str(), count - failed, w,
               h, double(bytes) / 1e6 / std::max(1, count - int(failed)));
  return failed ? 1 : 0;
}
