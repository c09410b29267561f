#pragma once
// A device-independent bitmap: a BITMAPINFOHEADER-shaped header, an optional colour table and the
// pixel rows, stored as a DIB file holds them (bottom-up rows, each padded to 4 bytes; 24-bit pixels
// are B, G, R; 32-bit pixels B, G, R, A). The decoders make them, the encoders take them, and the
// thumbnail and viewing code turns them into QImages (the device-dependent bitmaps of this program).
//
// A Dib owns its memory and moves cheaply; a default one is null, which is how a failed load reads.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace corvane8 {

// One colour-table entry, in the order a DIB stores it.
struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

// The 40-byte header's fields, named as the format names them.
struct DibHeader {
  std::int32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;  // positive: rows stored bottom-up
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;  // always BI_RGB in memory
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// Decoders refuse images whose pixel count is above this limit (2^28 pixels, 768 MiB at 24 bits)
// before they allocate. Fuzz targets lower it so that a hostile header cannot make every run slow.
std::int64_t dibPixelLimit();
void setDibPixelLimit(std::int64_t pixels);
// The bytes of pixel memory every Dib made so far asked for, over the life of the process: what a
// decoder refuses before allocating leaves it unchanged.
std::int64_t dibBytesAllocated();

// Lets the process keep and reuse the memory of large bitmaps instead of mapping fresh pages for
// each one: a 24-megapixel image is 72 MB, and faulting that in anew for every picture the user
// steps through costs as much as decoding it. Programs call it once at start.
void keepImageMemory();

class Dib {
 public:
  Dib() = default;

  // A zero-filled bitmap of 1, 4, 8, 24 or 32 bits per pixel with a colour table of 2^bitCount
  // entries for palette depths; null when a side is not positive or the size is over the limit.
  static Dib create(int width, int height, int bitCount);
  // The same, with the pixel bytes left unset (only each row's padding is zeroed): for decoders
  // that write every row, so that a large image is not cleared first.
  static Dib createUninitialized(int width, int height, int bitCount);

  bool isNull() const { return header_.biWidth <= 0; }
  int width() const { return header_.biWidth; }
  int height() const { return header_.biHeight; }
  int bitCount() const { return header_.biBitCount; }
  const DibHeader& header() const { return header_; }
  DibHeader& header() { return header_; }

  // Bytes per stored row: width * bitCount bits rounded up to whole 32-bit words.
  std::size_t stride() const { return stride_; }
  static std::size_t strideFor(int width, int bitCount);

  // Row y counted from the top of the picture.
  std::uint8_t* row(int y) { return bits_.data() + std::size_t(height() - 1 - y) * stride_; }
  const std::uint8_t* row(int y) const {
    return bits_.data() + std::size_t(height() - 1 - y) * stride_;
  }
  // All rows as stored, bottom row first.
  std::uint8_t* bits() { return bits_.data(); }
  const std::uint8_t* bits() const { return bits_.data(); }
  std::size_t bitsSize() const { return bits_.size(); }

  std::vector<RgbQuad>& palette() { return palette_; }
  const std::vector<RgbQuad>& palette() const { return palette_; }

  // The bitmap as a QImage: RGB32 for 24 bits, ARGB32 for 32 bits, Indexed8 with the colour table
  // for palette depths. A null Dib gives a null QImage.
  QImage toImage() const;
  // A 24-bit Dib of any QImage (alpha is composed over white, see docs/ARCHITECTURE.md); null for null.
  static Dib fromImage(const QImage& image);

  friend bool operator==(const Dib& a, const Dib& b);

 private:
  DibHeader header_;
  std::size_t stride_ = 0;
  // Bytes that resize() leaves unset, so that createUninitialized costs no clearing pass.
  template <typename T>
  struct DefaultInit : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = DefaultInit<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };

  static Dib allocate(int width, int height, int bitCount);

  std::vector<RgbQuad> palette_;
  std::vector<std::uint8_t, DefaultInit<std::uint8_t>> bits_;
};

// Turns any Dib into a 24-bit one (palette entries looked up, 32-bit alpha composed over white);
// a 24-bit Dib is returned as is.
Dib toDepth24(Dib dib);

// Composes a colour with coverage alpha over white, the background every 24-bit result of a
// transparent image gets.
inline std::uint8_t overWhite(unsigned value, unsigned alpha) {
  return std::uint8_t((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace corvane8
