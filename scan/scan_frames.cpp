#include "scan/scan_frames.h"

#include <algorithm>
#include <cstring>

namespace corvane8 {
namespace {

int samplesPerPixel(ScanFrame f) { return f == ScanFrame::Rgb ? 3 : 1; }

bool singleColour(ScanFrame f) {
  return f == ScanFrame::Red || f == ScanFrame::Green || f == ScanFrame::Blue;
}

// Bytes that `pixels` samples of `depth` bits take in a line.
std::int64_t lineBytesNeeded(int pixels, int samples, int depth) {
  const std::int64_t bits = std::int64_t(pixels) * samples * depth;
  return (bits + 7) / 8;
}

}  // namespace

std::uint8_t sampleAt(const std::uint8_t* line, int i, int depth, bool invertBits) {
  switch (depth) {
    case 1: {
      const bool set = (line[i >> 3] >> (7 - (i & 7))) & 1u;
      return (set != invertBits) ? 255 : 0;
    }
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, line + std::size_t(i) * 2, 2);
      return std::uint8_t((unsigned(v) * 255u + 32767u) / 65535u);
    }
    default:
      return line[i];
  }
}

bool FrameAssembler::add(const ScanParameters& p, std::vector<std::uint8_t> bytes) {
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
  if (p.pixelsPerLine <= 0 || p.bytesPerLine <= 0) return false;
  if (p.bytesPerLine < lineBytesNeeded(p.pixelsPerLine, samplesPerPixel(p.frame), p.depth))
    return false;
  if (!frames_.empty()) {
    // Only the colours of a three-pass scan come as more than one frame.
    const Frame& first = frames_.front();
    if (!singleColour(p.frame) || !singleColour(first.p.frame)) return false;
    if (p.pixelsPerLine != first.p.pixelsPerLine) return false;
  }
  Frame f;
  f.p = p;
  std::int64_t lines = std::int64_t(bytes.size()) / p.bytesPerLine;
  // A device that said how many lines it sends gets no more from us.
  if (p.lines >= 0) lines = std::min<std::int64_t>(lines, p.lines);
  if (lines * p.pixelsPerLine > dibPixelLimit()) return false;
  f.lines = int(lines);
  f.bytes = std::move(bytes);
  frames_.push_back(std::move(f));
  return true;
}

Dib FrameAssembler::finish() const {
  if (frames_.empty()) return {};
  const int width = frames_.front().p.pixelsPerLine;
  int height = frames_.front().lines;
  for (const Frame& f : frames_) height = std::min(height, f.lines);
  Dib dib = Dib::create(width, height, 24);
  if (dib.isNull()) return {};

  const Frame& first = frames_.front();
  if (!singleColour(first.p.frame)) {
    const bool rgb = first.p.frame == ScanFrame::Rgb;
    // Line-art is the one depth whose set bits are dark.
    const bool invert = !rgb && first.p.depth == 1;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = first.bytes.data() + std::size_t(y) * first.p.bytesPerLine;
      std::uint8_t* out = dib.row(y);
      for (int x = 0; x < width; ++x, out += 3) {
        if (rgb) {
          out[2] = sampleAt(in, x * 3, first.p.depth, false);
          out[1] = sampleAt(in, x * 3 + 1, first.p.depth, false);
          out[0] = sampleAt(in, x * 3 + 2, first.p.depth, false);
        } else {
          out[0] = out[1] = out[2] = sampleAt(in, x, first.p.depth, invert);
        }
      }
    }
    return dib;
  }

  // Three-pass: each colour fills its own byte of every pixel (B, G, R in a Dib).
  bool seen[3] = {false, false, false};
  for (const Frame& f : frames_) {
    const int channel = f.p.frame == ScanFrame::Blue ? 0 : f.p.frame == ScanFrame::Green ? 1 : 2;
    seen[channel] = true;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = f.bytes.data() + std::size_t(y) * f.p.bytesPerLine;
      std::uint8_t* out = dib.row(y) + channel;
      for (int x = 0; x < width; ++x, out += 3) *out = sampleAt(in, x, f.p.depth, false);
    }
  }
  if (!seen[0] || !seen[1] || !seen[2]) return {};
  return dib;
}

}  // namespace corvane8
