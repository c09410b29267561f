#pragma once
// Turning the frames a scanner sends into a 24-bit Dib: gray and line-art samples become gray
// pixels, 16-bit samples are scaled to 8 bits, and the three frames of a three-pass scanner (red,
// green, blue, in any order) are put together.

#include "imaging/dib.h"
#include "scan/scanner.h"

#include <cstdint>
#include <vector>

namespace corvane8 {

class FrameAssembler {
 public:
  // Adds one frame's bytes as the device sent them. False, and nothing kept, for a layout that
  // cannot be used: an unknown depth, lines shorter than their pixels, a frame that does not
  // match the frames before it, an image over the pixel limit.
  bool add(const ScanParameters& p, std::vector<std::uint8_t> bytes);
  // The image of the frames added; null when none was, or when a three-pass image lacks a colour.
  Dib finish() const;

 private:
  struct Frame {
    ScanParameters p;
    std::vector<std::uint8_t> bytes;
    int lines = 0;  // complete lines in `bytes`
  };
  std::vector<Frame> frames_;
};

// The 8-bit value of sample `i` of a line (1, 8 or 16 bits per sample, 16-bit samples in the
// machine's byte order). A 1-bit gray sample set is black; a 1-bit colour sample set is full.
std::uint8_t sampleAt(const std::uint8_t* line, int i, int depth, bool invertBits);

}  // namespace corvane8
