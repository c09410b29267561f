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

// One line of a gray or RGB frame into a row of B, G, R pixels.
void convertLine(const std::uint8_t* in, const ScanParameters& p, std::uint8_t* out) {
  const int width = p.pixelsPerLine;
  if (p.frame == ScanFrame::Rgb) {
    if (p.depth == 8) {
      for (int x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      return;
    }
    for (int x = 0; x < width; ++x, out += 3) {
      out[2] = sampleAt(in, x * 3, p.depth, false);
      out[1] = sampleAt(in, x * 3 + 1, p.depth, false);
      out[0] = sampleAt(in, x * 3 + 2, p.depth, false);
    }
    return;
  }
  if (p.depth == 8) {
    for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
    return;
  }
  // Line-art is the one depth whose set bits are dark.
  for (int x = 0; x < width; ++x, out += 3)
    out[0] = out[1] = out[2] = sampleAt(in, x, p.depth, p.depth == 1);
}

// What an image of `pixels` pixels may be sent as at most, in bytes: 16-bit RGB and line padding.
std::int64_t byteCap(const ScanParameters& p) {
  return dibPixelLimit() * 6 + std::int64_t(p.bytesPerLine);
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

bool FrameAssembler::begin(const ScanParameters& p) {
  open_ = false;
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
  if (p.pixelsPerLine <= 0 || p.bytesPerLine <= 0) return false;
  if (p.bytesPerLine < lineBytesNeeded(p.pixelsPerLine, samplesPerPixel(p.frame), p.depth))
    return false;
  if (direct_) return false;  // a converted image is complete in one frame
  if (!frames_.empty()) {
    // Only the colours of a three-pass scan come as more than one frame.
    const Frame& first = frames_.front();
    if (!singleColour(p.frame) || !singleColour(first.p.frame)) return false;
    if (p.pixelsPerLine != first.p.pixelsPerLine) return false;
  }
  if (p.lines > 0 && std::int64_t(p.lines) * p.pixelsPerLine > dibPixelLimit()) return false;
  if (!singleColour(p.frame) && p.lines > 0) {
    dib_ = Dib::createUninitialized(p.pixelsPerLine, p.lines, 24);
    if (dib_.isNull()) return false;
    direct_ = true;
    directParams_ = p;
    linesDone_ = 0;
    partial_.clear();
  } else {
    frames_.push_back(Frame{p, {}, 0});
  }
  open_ = true;
  return true;
}

void FrameAssembler::convertDirect(const std::uint8_t* line) {
  if (linesDone_ >= directParams_.lines) return;  // more than announced: not ours to show
  convertLine(line, directParams_, dib_.row(linesDone_));
  ++linesDone_;
}

bool FrameAssembler::addBytes(const std::uint8_t* data, std::size_t size) {
  if (!open_) return false;
  if (!direct_) {
    Frame& f = frames_.back();
    if (std::int64_t(f.bytes.size() + size) > byteCap(f.p)) return false;
    f.bytes.insert(f.bytes.end(), data, data + size);
    return true;
  }
  const auto bpl = std::size_t(directParams_.bytesPerLine);
  if (!partial_.empty()) {
    const std::size_t take = std::min(size, bpl - partial_.size());
    partial_.insert(partial_.end(), data, data + take);
    data += take;
    size -= take;
    if (partial_.size() < bpl) return true;
    convertDirect(partial_.data());
    partial_.clear();
  }
  for (; size >= bpl; data += bpl, size -= bpl) convertDirect(data);
  partial_.assign(data, data + size);
  return true;
}

void FrameAssembler::endFrame() {
  if (!open_) return;
  open_ = false;
  partial_.clear();
  if (direct_) return;
  Frame& f = frames_.back();
  std::int64_t lines = std::int64_t(f.bytes.size()) / f.p.bytesPerLine;
  // A device that said how many lines it sends gets no more from us.
  if (f.p.lines >= 0) lines = std::min<std::int64_t>(lines, f.p.lines);
  f.lines = int(std::min<std::int64_t>(lines, dibPixelLimit() / f.p.pixelsPerLine));
}

bool FrameAssembler::add(const ScanParameters& p, const std::vector<std::uint8_t>& bytes) {
  if (!begin(p) || !addBytes(bytes.data(), bytes.size())) return false;
  endFrame();
  return true;
}

Dib FrameAssembler::finish() {
  if (direct_) {
    direct_ = false;
    if (linesDone_ == dib_.height()) return std::move(dib_);
    // The device ended before the lines it announced: the image is the lines it sent.
    Dib cut = Dib::createUninitialized(dib_.width(), linesDone_, 24);
    for (int y = 0; y < linesDone_; ++y)
      std::memcpy(cut.row(y), dib_.row(y), std::size_t(dib_.width()) * 3);
    dib_ = Dib();
    return cut;
  }
  if (frames_.empty()) return {};
  const int width = frames_.front().p.pixelsPerLine;
  int height = frames_.front().lines;
  for (const Frame& f : frames_) height = std::min(height, f.lines);
  Dib dib = Dib::createUninitialized(width, height, 24);
  if (dib.isNull()) return {};

  const Frame& first = frames_.front();
  if (!singleColour(first.p.frame)) {
    for (int y = 0; y < height; ++y)
      convertLine(first.bytes.data() + std::size_t(y) * first.p.bytesPerLine, first.p, dib.row(y));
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
