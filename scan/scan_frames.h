#pragma once
// Turning the frames a scanner sends into a 24-bit Dib: gray and line-art samples become gray
// pixels, 16-bit samples are scaled to 8 bits, and the three frames of a three-pass scanner (red,
// green, blue, in any order) are put together. A one-frame scan whose height the device announced
// is converted line by line as its bytes arrive, straight into the image; the others are kept as
// they come and converted at the end.

#include "imaging/dib.h"
#include "scan/scanner.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane8 {

class FrameAssembler {
 public:
  // Starts a frame. False for a layout that cannot be used: an unknown depth, lines shorter than
  // their pixels, a frame that does not go with the frames before it, an image over the pixel
  // limit.
  bool begin(const ScanParameters& p);
  // The frame's next bytes, as the device sent them. False when they are more than any image
  // could be made of.
  bool addBytes(const std::uint8_t* data, std::size_t size);
  // Ends the frame; only complete lines count, and none beyond what the device announced.
  void endFrame();
  // A whole frame at once.
  bool add(const ScanParameters& p, const std::vector<std::uint8_t>& bytes);
  // The image of the frames added; null when none was, or when a three-pass image lacks a colour.
  Dib finish();

 private:
  struct Frame {
    ScanParameters p;
    std::vector<std::uint8_t> bytes;
    int lines = 0;  // complete lines in `bytes`
  };
  void convertDirect(const std::uint8_t* line);

  std::vector<Frame> frames_;
  bool open_ = false;
  // Converting as the bytes come: the image, the lines made, a line that came in parts.
  bool direct_ = false;
  ScanParameters directParams_;
  Dib dib_;
  int linesDone_ = 0;
  std::vector<std::uint8_t> partial_;
};

// The 8-bit value of sample `i` of a line (1, 8 or 16 bits per sample, 16-bit samples in the
// machine's byte order). A 1-bit gray sample set is black; a 1-bit colour sample set is full.
std::uint8_t sampleAt(const std::uint8_t* line, int i, int depth, bool invertBits);

}  // namespace corvane8
