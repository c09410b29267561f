// Scaling, sharpening, smoothing and tone adjustments.
//
// ScaleDib is on the thumbnail path (every thumbnail made for the cache goes through it), so it
// works row by row in one pass over the source, with a handful of row buffers per call whatever
// the image size. The adjustments work on the shown image,
// a QImage of pane size, and always build a fresh QImage so that callers can tell a change by its
// cacheKey().

#include "imaging/processing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane8 {

namespace {

std::uint8_t clampToByte(float v) {
  // v is positive here, where adding a half and truncating rounds to nearest.
  return v <= 0.0f     ? 0
         : v >= 255.0f ? 255
                       : std::uint8_t(v + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
}
std::uint8_t clampToByte(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// --- Separable resampling ------------------------------------------------------------------------

// The source pixels one target pixel reads along one axis, and where their weights start.
struct Tap {
  int first = 0;
  int count = 0;
  int weightOffset = 0;
};

struct AxisPlan {
  std::vector<Tap> taps;       // one per target pixel
  std::vector<float> weights;  // each target pixel's weights sum to 1
};

// Shrinking: target pixel i covers the source interval [i*src/dst, (i+1)*src/dst). Lengths are
// counted in units of 1/dst of a source pixel, so every overlap is an exact integer and the
// weights are exact fractions before they become floats.
AxisPlan boxPlan(int src, int dst) {
  AxisPlan plan;
  plan.taps.resize(std::size_t(dst));
  plan.weights.reserve(std::size_t(src) + std::size_t(dst));
  const std::int64_t s = src, d = dst;
  for (std::int64_t i = 0; i < d; ++i) {
    const std::int64_t lo = i * s, hi = (i + 1) * s;
    const std::int64_t j0 = lo / d, j1 = (hi - 1) / d;
    Tap& tap = plan.taps[std::size_t(i)];
    tap.first = int(j0);
    tap.count = int(j1 - j0 + 1);
    tap.weightOffset = int(plan.weights.size());
    for (std::int64_t j = j0; j <= j1; ++j) {
      const std::int64_t overlap = std::min((j + 1) * d, hi) - std::max(j * d, lo);
      plan.weights.push_back(float(double(overlap) / double(s)));
    }
  }
  return plan;
}

// Enlarging (or keeping) a side: linear interpolation between the two nearest source centres,
// the edge pixels repeated beyond the outermost centres.
AxisPlan linearPlan(int src, int dst) {
  AxisPlan plan;
  plan.taps.resize(std::size_t(dst));
  plan.weights.reserve(2 * std::size_t(dst));
  for (int i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) * double(src) / double(dst) - 0.5;
    Tap& tap = plan.taps[std::size_t(i)];
    tap.weightOffset = int(plan.weights.size());
    const double j = std::floor(centre);
    const double f = centre - j;
    if (centre <= 0.0 || src == 1) {
      tap.first = 0;
      tap.count = 1;
      plan.weights.push_back(1.0f);
    } else if (centre >= double(src - 1)) {
      tap.first = src - 1;
      tap.count = 1;
      plan.weights.push_back(1.0f);
    } else if (f == 0.0) {
      tap.first = int(j);
      tap.count = 1;
      plan.weights.push_back(1.0f);
    } else {
      tap.first = int(j);
      tap.count = 2;
      plan.weights.push_back(float(1.0 - f));
      plan.weights.push_back(float(f));
    }
  }
  return plan;
}

AxisPlan planFor(int src, int dst) { return dst < src ? boxPlan(src, dst) : linearPlan(src, dst); }

// Gives source rows as B, G, R bytes whatever the Dib's depth: 24-bit rows directly, the others
// expanded into one reused buffer.
class RowReader {
 public:
  explicit RowReader(const Dib& dib) : dib_(dib) {
    const int bits = dib.bitCount();
    if (bits == 24) return;
    buffer_.resize(std::size_t(dib.width()) * 3);
    if (bits <= 8) {
      const auto& pal = dib.palette();
      for (std::size_t i = 0; i < palette_.size(); ++i) {
        const RgbQuad q = i < pal.size() ? pal[i] : RgbQuad{};
        palette_[i] = {q.blue, q.green, q.red};
      }
    }
  }

  const std::uint8_t* row(int y) {
    const std::uint8_t* s = dib_.row(y);
    const int bits = dib_.bitCount();
    if (bits == 24) return s;
    std::uint8_t* d = buffer_.data();
    const int w = dib_.width();
    if (bits == 32) {
      for (int x = 0; x < w; ++x, s += 4, d += 3) {
        d[0] = overWhite(s[0], s[3]);
        d[1] = overWhite(s[1], s[3]);
        d[2] = overWhite(s[2], s[3]);
      }
    } else {
      const int perByte = 8 / bits;
      const int mask = (1 << bits) - 1;
      for (int x = 0; x < w; ++x, d += 3) {
        int index = s[x / perByte];
        if (bits < 8) index = (index >> ((perByte - 1 - x % perByte) * bits)) & mask;
        const auto& c = palette_[std::size_t(index)];
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
      }
    }
    return buffer_.data();
  }

 private:
  const Dib& dib_;
  std::vector<std::uint8_t> buffer_;
  std::array<std::array<std::uint8_t, 3>, 256> palette_{};
};

// One row of B, G, R values (bytes or floats) scaled across into floats.
template <typename Sample>
void scaleRowHorizontally(const Sample* src, const AxisPlan& plan, float* out) {
  const float* weights = plan.weights.data();
  for (const Tap& tap : plan.taps) {
    const Sample* s = src + 3 * std::size_t(tap.first);
    const float* w = weights + tap.weightOffset;
    float b = 0, g = 0, r = 0;
    for (int k = 0; k < tap.count; ++k, s += 3) {
      b += w[k] * float(s[0]);
      g += w[k] * float(s[1]);
      r += w[k] * float(s[2]);
    }
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out += 3;
  }
}

// The two most recently scaled source rows. When the height grows or stays, each target row
// reads at most two neighbouring source rows and the next one reads the same or later ones, so
// two slots are enough to scale each source row across once.
class ScaledRows {
 public:
  ScaledRows(RowReader& reader, const AxisPlan& plan)
      : reader_(reader), plan_(plan), width_(plan.taps.size() * 3) {
    for (auto& s : slots_) s.assign(width_, 0.0f);
  }

  const float* get(int y) {
    for (std::size_t i = 0; i < 2; ++i)
      if (index_[i] == y) return slots_[i].data();
    const std::size_t victim = index_[0] < index_[1] ? 0 : 1;
    scaleRowHorizontally(reader_.row(y), plan_, slots_[victim].data());
    index_[victim] = y;
    return slots_[victim].data();
  }

 private:
  RowReader& reader_;
  const AxisPlan& plan_;
  std::size_t width_;
  std::array<std::vector<float>, 2> slots_;
  std::array<int, 2> index_{-1, -1};
};

// --- Neighbourhood helpers for the QImage adjustments --------------------------------------------

// The image as RGB32 (a shallow copy when it already is).
QImage asRgb32(const QImage& image) {
  if (image.format() == QImage::Format_RGB32) return image;
  return image.convertToFormat(QImage::Format_RGB32);
}

const QRgb* scanLine(const QImage& image, int y) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}
QRgb* scanLine(QImage& image, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); }

// Normalised Gaussian weights for offsets -radius..radius.
std::vector<float> gaussianKernel(double sigma) {
  const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
  std::vector<float> k(std::size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double v = std::exp(-double(i * i) / (2.0 * sigma * sigma));
    const int at = i + radius;  // 0 ..= 2 * radius
    k[std::size_t(at)] = float(v);
    sum += v;
  }
  for (float& v : k) v = float(v / sum);
  return k;
}

// A Gaussian blur of an RGB32 image (edges repeated), handed over one row at a time as floats
// B, G, R per pixel: onRow(y, row). Only the rows the vertical kernel spans are kept, in a ring.
template <typename RowSink>
void gaussianBlurRows(const QImage& image, double sigma, RowSink onRow) {
  const std::vector<float> kernel = gaussianKernel(sigma);
  const int radius = int(kernel.size() / 2);
  const int span = 2 * radius + 1;
  const int w = image.width(), h = image.height();
  const std::size_t rowFloats = std::size_t(w) * 3;
  std::vector<float> ring(rowFloats * std::size_t(span));
  std::vector<float> padded((std::size_t(w) + 2 * std::size_t(radius)) * 3);
  std::vector<float> out(rowFloats);

  auto blurAcross = [&](int y) {
    const QRgb* s = scanLine(image, y);
    for (int x = -radius; x < w + radius; ++x) {
      const QRgb p = s[std::clamp(x, 0, w - 1)];
      float* d = &padded[std::size_t(x + radius) * 3];
      d[0] = float(qBlue(p));
      d[1] = float(qGreen(p));
      d[2] = float(qRed(p));
    }
    float* d = &ring[rowFloats * std::size_t(y % span)];
    for (std::size_t i = 0; i < rowFloats; ++i) {
      float acc = 0;
      const float* p = &padded[i];
      for (std::size_t k = 0; k < kernel.size(); ++k) acc += kernel[k] * p[3 * k];
      d[i] = acc;
    }
  };

  // Every row output y reads lies in [y - radius, y + radius] clipped to the image: at most
  // `span` consecutive rows, so they are all still in the ring.
  int ready = 0;  // rows blurred across so far
  for (int y = 0; y < h; ++y) {
    for (; ready < std::min(y + radius + 1, h); ++ready) blurAcross(ready);
    std::fill(out.begin(), out.end(), 0.0f);
    for (int k = -radius; k <= radius; ++k) {
      const int at = k + radius;  // 0 ..= 2 * radius
      const float wk = kernel[std::size_t(at)];
      const float* in = &ring[rowFloats * std::size_t(std::clamp(y + k, 0, h - 1) % span)];
      for (std::size_t i = 0; i < rowFloats; ++i) out[i] += wk * in[i];
    }
    onRow(y, out.data());
  }
}

// Applies one lookup table per channel; the table order is B, G, R.
QImage applyTables(const QImage& rgb, const std::array<std::array<std::uint8_t, 256>, 3>& t) {
  QImage out(rgb.size(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* s = scanLine(rgb, y);
    QRgb* d = scanLine(out, y);
    for (int x = 0; x < rgb.width(); ++x)
      d[x] = qRgb(t[2][qRed(s[x])], t[1][qGreen(s[x])], t[0][qBlue(s[x])]);
  }
  return out;
}

bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const std::size_t bytes = std::size_t(a.width()) * sizeof(QRgb);
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) return false;
  return true;
}

// Minimum and maximum by value: unlike std::min and std::max, which go through references, these
// let the compiler vectorise the rank filters.
inline int lesser(int a, int b) { return a < b ? a : b; }
inline int greater(int a, int b) { return a > b ? a : b; }
inline std::uint8_t lesser8(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
inline std::uint8_t greater8(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }

// The second smallest and second largest of eight values.
void secondExtremes(const std::array<int, 8>& v, int& low2, int& high2) {
  int lo1 = 256, lo2 = 256, hi1 = -1, hi2 = -1;
  for (int x : v) {
    lo2 = lesser(lo2, greater(lo1, x));
    lo1 = lesser(lo1, x);
    hi2 = greater(hi2, lesser(hi1, x));
    hi1 = greater(hi1, x);
  }
  low2 = lo2;
  high2 = hi2;
}

// The tuning of "High Quality". The unsharp amount gives back about what a box downscale takes
// from a one-pixel edge without visible halos; differences below the threshold are noise and
// are not amplified.
constexpr int kHighQualityMode = 6;
constexpr float kBetterSharpenAmount = 0.5f;
constexpr float kBetterSharpenThreshold = 2.0f;

// Slider scales of the adjustments.
constexpr double kBrightnessLevelsPerStep = 1.28;  // 100 steps lift by 128 levels
constexpr double kContrastDoublingSteps = 50.0;    // +50 doubles the spread, -50 halves it
constexpr double kSharpenPerStep = 1.0 / 6.0;      // unsharp amount per step (9 gives 1.5)
constexpr double kSharpenSigma = 1.0;
constexpr double kBlurSigmaPerStep = 0.4;    // -9 blurs with sigma 3.6
constexpr double kAutoContrastClip = 0.005;  // share of pixels clipped at each end

}  // namespace

Dib ScaleDib(Dib dib, int newWidth, int newHeight) {
  if (dib.isNull() || newWidth <= 0 || newHeight <= 0) return {};
  const int w = dib.width(), h = dib.height();
  if (w == newWidth && h == newHeight) return dib;
  const int bits = dib.bitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};

  Dib out = Dib::create(newWidth, newHeight, 24);
  if (out.isNull()) return out;

  const AxisPlan across = planFor(w, newWidth);
  const AxisPlan down = planFor(h, newHeight);
  RowReader reader(dib);

  if (newHeight < h) {
    // Shrinking down: sum the source rows of each target row first (a plain multiply-add along
    // whole rows, which the compiler vectorises), then scale only the target rows across. Each
    // source row is read once, or twice where it straddles two target rows.
    const std::size_t sourceFloats = std::size_t(w) * 3;
    std::vector<float> sum(sourceFloats);
    std::vector<float> scaled(std::size_t(newWidth) * 3);
    for (int y = 0; y < newHeight; ++y) {
      const Tap& tap = down.taps[std::size_t(y)];
      const float* weights = down.weights.data() + tap.weightOffset;
      {
        const std::uint8_t* r = reader.row(tap.first);
        const float w0 = weights[0];
        for (std::size_t i = 0; i < sourceFloats; ++i) sum[i] = w0 * float(r[i]);
      }
      for (int k = 1; k < tap.count; ++k) {
        const std::uint8_t* r = reader.row(tap.first + k);
        const float wk = weights[k];
        for (std::size_t i = 0; i < sourceFloats; ++i) sum[i] += wk * float(r[i]);
      }
      scaleRowHorizontally(sum.data(), across, scaled.data());
      std::uint8_t* d = out.row(y);
      for (std::size_t i = 0; i < scaled.size(); ++i) d[i] = clampToByte(scaled[i]);
    }
    return out;
  }

  // Enlarging down (or keeping the height): scale each source row across once, then interpolate
  // between the two nearest scaled rows.
  ScaledRows rows(reader, across);
  const std::size_t rowFloats = std::size_t(newWidth) * 3;
  std::vector<float> acc(rowFloats);

  for (int y = 0; y < newHeight; ++y) {
    const Tap& tap = down.taps[std::size_t(y)];
    const float* weights = down.weights.data() + tap.weightOffset;
    std::uint8_t* d = out.row(y);
    if (tap.count == 1) {
      const float* r = rows.get(tap.first);
      for (std::size_t i = 0; i < rowFloats; ++i) d[i] = clampToByte(r[i]);
      continue;
    }
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < tap.count; ++k) {
      const float* r = rows.get(tap.first + k);
      const float wk = weights[k];
      for (std::size_t i = 0; i < rowFloats; ++i) acc[i] += wk * r[i];
    }
    for (std::size_t i = 0; i < rowFloats; ++i) d[i] = clampToByte(acc[i]);
  }
  return out;
}

Dib Better(const Dib& dib, int mode, DibRect rect) {
  if (dib.isNull() || mode != kHighQualityMode) return {};
  const int w = dib.width(), h = dib.height();
  const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int right = std::min(rect.right, w), bottom = std::min(rect.bottom, h);
  if (left >= right || top >= bottom) return {};

  const Dib source = dib.bitCount() == 24 ? dib : toDepth24(dib);
  if (source.isNull()) return {};

  // 1. Isolated noise: a value outside the range of all but the most extreme of its eight
  // neighbours is pulled back to that range. A one- or two-pixel speck goes; edges, corners and
  // one-pixel lines have enough like neighbours to stay. The sharpening below reads one pixel
  // around the rectangle, so that margin is cleaned too.
  Dib clean = source;
  const int cl = std::max(left - 1, 0), ct = std::max(top - 1, 0);
  const int cr = std::min(right + 1, w), cb = std::min(bottom + 1, h);
  // This runs for every thumbnail a folder job makes. Inside the picture a pixel's neighbours are
  // the bytes 3 before and after it in the rows above, at and below it, so the rank filter runs
  // over each row's bytes in one loop the compiler vectorises; the first and last columns repeat
  // their edge and are done one by one.
  for (int y = ct; y < cb; ++y) {
    std::uint8_t* d = clean.row(y);
    const std::uint8_t* up = source.row(std::max(y - 1, 0));
    const std::uint8_t* s = source.row(y);
    const std::uint8_t* down = source.row(std::min(y + 1, h - 1));
    auto atEdge = [&](int x) {
      const int xl = 3 * std::max(x - 1, 0), xc = 3 * x, xr = 3 * std::min(x + 1, w - 1);
      for (int c = 0; c < 3; ++c) {
        const std::array<int, 8> around{up[xl + c], up[xc + c],   up[xr + c],   s[xl + c],
                                        s[xr + c],  down[xl + c], down[xc + c], down[xr + c]};
        int low2 = 0, high2 = 0;
        secondExtremes(around, low2, high2);
        d[xc + c] = std::uint8_t(std::clamp(int(s[xc + c]), low2, high2));
      }
    };
    const int inFrom = std::max(cl, 1), inTo = std::min(cr, w - 1);
    for (int x = cl; x < std::min(inFrom, cr); ++x) atEdge(x);
    for (int i = 3 * inFrom; i < 3 * inTo; ++i) {
      const std::uint8_t around[8] = {up[i - 3], up[i],       up[i + 3], s[i - 3],
                                      s[i + 3],  down[i - 3], down[i],   down[i + 3]};
      std::uint8_t lo1 = 255, lo2 = 255, hi1 = 0, hi2 = 0;
      for (const std::uint8_t v : around) {
        lo2 = lesser8(lo2, greater8(lo1, v));
        lo1 = lesser8(lo1, v);
        hi2 = greater8(hi2, lesser8(hi1, v));
        hi1 = greater8(hi1, v);
      }
      d[i] = lesser8(greater8(s[i], lo2), hi2);
    }
    for (int x = std::max(inTo, inFrom); x < cr; ++x) atEdge(x);
  }

  // 2. A mild unsharp mask against a 1-2-1 blur; like the filter above, one loop over the inner
  // bytes of a row and the edge columns one by one.
  Dib out = source;
  bool changed = false;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* above = clean.row(std::max(y - 1, 0));
    const std::uint8_t* here = clean.row(y);
    const std::uint8_t* below = clean.row(std::min(y + 1, h - 1));
    std::uint8_t* d = out.row(y);
    auto sharpen = [&](int i, int l, int r) {
      auto across = [&](const std::uint8_t* row) { return row[l] + 2 * row[i] + row[r]; };
      const int blur16 = across(above) + 2 * across(here) + across(below);
      const float centre = float(here[i]);
      const float detail = centre - float(blur16) / 16.0f;
      const float v = std::abs(detail) < kBetterSharpenThreshold
                          ? centre
                          : centre + kBetterSharpenAmount * detail;
      return clampToByte(v);
    };
    bool rowChanged = false;
    auto atEdge = [&](int x) {
      const int xl = 3 * std::max(x - 1, 0), xc = 3 * x, xr = 3 * std::min(x + 1, w - 1);
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t result = sharpen(xc + c, xl + c, xr + c);
        rowChanged = rowChanged || result != d[xc + c];
        d[xc + c] = result;
      }
    };
    const int inFrom = std::max(left, 1), inTo = std::min(right, w - 1);
    for (int x = left; x < std::min(inFrom, right); ++x) atEdge(x);
    int differ = 0;
    for (int i = 3 * inFrom; i < 3 * inTo; ++i) {
      const std::uint8_t result = sharpen(i, i - 3, i + 3);
      differ |= result ^ d[i];
      d[i] = result;
    }
    for (int x = std::max(inTo, inFrom); x < right; ++x) atEdge(x);
    changed = changed || rowChanged || differ != 0;
  }
  if (!changed) return {};
  return out;
}

void VEnhanceBMP(QImage& bitmap, int brightness, int contrast, int red, int green, int blue) {
  if (bitmap.isNull()) return;
  brightness = std::clamp(brightness, -100, 100);
  contrast = std::clamp(contrast, -100, 100);
  const double factor = std::pow(2.0, double(contrast) / kContrastDoublingSteps);
  const double offset = double(brightness) * kBrightnessLevelsPerStep;
  const std::array<int, 3> gammaTenths{std::clamp(blue, 1, 100), std::clamp(green, 1, 100),
                                       std::clamp(red, 1, 100)};

  std::array<std::array<std::uint8_t, 256>, 3> tables{};
  bool identity = true;
  for (std::size_t c = 0; c < 3; ++c) {
    const double exponent = 10.0 / double(gammaTenths[c]);
    for (int v = 0; v < 256; ++v) {
      double level = std::clamp((double(v) - 128.0) * factor + 128.0 + offset, 0.0, 255.0);
      if (gammaTenths[c] != 10) level = 255.0 * std::pow(level / 255.0, exponent);
      const auto result = std::uint8_t(std::lround(std::clamp(level, 0.0, 255.0)));
      tables[c][std::size_t(v)] = result;
      identity = identity && result == v;
    }
  }
  if (identity) return;
  QImage out = applyTables(asRgb32(bitmap), tables);
  if (!out.isNull()) bitmap = out;
}

void VBetterBMP(QImage& bitmap, double amount) {
  if (bitmap.isNull() || !std::isfinite(amount)) return;
  amount = std::clamp(amount, -9.0, 9.0);
  if (std::abs(amount) < 1e-6) return;
  const QImage rgb = asRgb32(bitmap);
  const bool sharpen = amount > 0;
  const float k = float(amount * kSharpenPerStep);
  QImage out(rgb.size(), QImage::Format_RGB32);
  if (out.isNull()) return;
  gaussianBlurRows(
      rgb, sharpen ? kSharpenSigma : -amount * kBlurSigmaPerStep, [&](int y, const float* blurred) {
        const QRgb* s = scanLine(rgb, y);
        QRgb* d = scanLine(out, y);
        const float* b = blurred;
        for (int x = 0; x < rgb.width(); ++x, b += 3) {
          const float src[3] = {float(qBlue(s[x])), float(qGreen(s[x])), float(qRed(s[x]))};
          std::uint8_t v[3];
          for (int c = 0; c < 3; ++c)
            v[c] = clampToByte(sharpen ? src[c] + k * (src[c] - b[c]) : b[c]);
          d[x] = qRgb(v[2], v[1], v[0]);
        }
      });
  bitmap = out;
}

void VAutoContrastBMP(QImage& bitmap) {
  if (bitmap.isNull()) return;
  const QImage rgb = asRgb32(bitmap);
  std::array<std::int64_t, 256> histogram{};
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* s = scanLine(rgb, y);
    for (int x = 0; x < rgb.width(); ++x)
      ++histogram[std::size_t((77 * qRed(s[x]) + 150 * qGreen(s[x]) + 29 * qBlue(s[x])) >> 8)];
  }
  const std::int64_t total = std::int64_t(rgb.width()) * rgb.height();
  const auto clip = std::int64_t(double(total) * kAutoContrastClip);
  int low = 0, high = 255;
  for (std::int64_t seen = 0; low < 255; ++low) {
    seen += histogram[std::size_t(low)];
    if (seen > clip) break;
  }
  for (std::int64_t seen = 0; high > 0; --high) {
    seen += histogram[std::size_t(high)];
    if (seen > clip) break;
  }
  if (high <= low || (low == 0 && high == 255)) return;

  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    table[std::size_t(v)] = clampToByte(int(std::lround(double(v - low) * 255.0 / (high - low))));
  QImage out = applyTables(rgb, {table, table, table});
  if (!out.isNull() && !samePixels(out, rgb)) bitmap = out;
}

void VPixelFixBMP(QImage& bitmap) {
  if (bitmap.isNull()) return;
  const QImage rgb = asRgb32(bitmap);
  const int w = rgb.width(), h = rgb.height();
  QImage out(rgb.size(), QImage::Format_RGB32);
  if (out.isNull()) return;

  // The three rows around the current one split into channel planes, each padded with its edge
  // pixels, so that the filter below is a plain loop of byte minimums and maximums along a row
  // (which the compiler vectorises).
  const std::size_t padded = std::size_t(w) + 2;
  std::vector<std::uint8_t> planes(9 * padded);
  std::vector<std::uint8_t> filtered(3 * std::size_t(w));
  auto plane = [&](int row, int channel) {
    return planes.data() + std::size_t(3 * row + channel) * padded;
  };
  bool changed = false;
  for (int y = 0; y < h; ++y) {
    const int sourceRows[3] = {std::max(y - 1, 0), y, std::min(y + 1, h - 1)};
    for (int r = 0; r < 3; ++r) {
      const QRgb* s = scanLine(rgb, sourceRows[r]);
      std::uint8_t* red = plane(r, 0);
      std::uint8_t* green = plane(r, 1);
      std::uint8_t* blue = plane(r, 2);
      for (int x = -1; x <= w; ++x) {
        const QRgb p = s[std::clamp(x, 0, w - 1)];
        red[x + 1] = std::uint8_t(qRed(p));
        green[x + 1] = std::uint8_t(qGreen(p));
        blue[x + 1] = std::uint8_t(qBlue(p));
      }
    }
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t* a = plane(0, c);
      const std::uint8_t* m = plane(1, c);
      const std::uint8_t* b = plane(2, c);
      std::uint8_t* result = filtered.data() + std::size_t(c) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        // The centre counted five times among its eight neighbours, and the median of those 13
        // taken: the same as clamping it between the second lowest and second highest neighbour.
        int lo1 = 255, lo2 = 255, hi1 = 0, hi2 = 0;
        auto take = [&](int v) {
          lo2 = lesser(lo2, greater(lo1, v));
          lo1 = lesser(lo1, v);
          hi2 = greater(hi2, lesser(hi1, v));
          hi1 = greater(hi1, v);
        };
        take(a[x]), take(a[x + 1]), take(a[x + 2]), take(m[x]);
        take(m[x + 2]), take(b[x]), take(b[x + 1]), take(b[x + 2]);
        result[x] = std::uint8_t(lesser(greater(m[x + 1], lo2), hi2));
      }
    }
    const QRgb* s = scanLine(rgb, y);
    QRgb* d = scanLine(out, y);
    const std::uint8_t* red = filtered.data();
    const std::uint8_t* green = red + w;
    const std::uint8_t* blue = green + w;
    for (int x = 0; x < w; ++x) {
      d[x] = qRgb(red[x], green[x], blue[x]);
      changed = changed || (d[x] & 0xffffffu) != (s[x] & 0xffffffu);
    }
  }
  if (changed) bitmap = out;
}

void ILMirrorBMP(QImage& bitmap, int leftToRight, int topToBottom) {
  if (bitmap.isNull() || (leftToRight == 0 && topToBottom == 0)) return;
  QImage out = bitmap.mirrored(leftToRight != 0, topToBottom != 0);
  if (!out.isNull()) bitmap = out;
}

}  // namespace corvane8
