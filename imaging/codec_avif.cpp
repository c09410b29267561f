// AVIF pictures through libavif, which hands the AV1 decoder (dav1d) as many threads as there are
// cores: a whole 12-megapixel picture decodes several times faster than on the one thread libheif
// gives it. The clean aperture, rotation and mirroring the file carries are applied here, so the
// result is upright as libheif's would be. Pictures of more than 8 bits a sample come out at 8.
//
// Thumbnail items stay with libheif (decodeHeifThumbnailItem): libavif does not hand them out.

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/codec.h"
#include "imaging/decode_budget.h"
#include "imaging/orientation.h"

namespace corvane8 {

namespace {

// The same side limit as the HEIF reader's; the pixel count is checked against ours as well.
constexpr std::uint32_t kMaxAvifSide = 65535;

struct DecoderFree {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
struct ImageFree {
  void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// The EXIF orientation value that shows the stored picture as the file's rotation (irot: quarter
// turns anti-clockwise) followed by its mirroring (imir: mode 0 exchanges top and bottom, mode 1
// left and right) would; 1 when it carries neither.
int orientationOf(const avifImage& image) {
  const int angle = image.transformFlags & AVIF_TRANSFORM_IROT ? image.irot.angle & 3 : 0;
  const int mirror = image.transformFlags & AVIF_TRANSFORM_IMIR ? 1 + (image.imir.mode & 1) : 0;
  // [angle][none, top-bottom, left-right]
  static constexpr int kTable[4][3] = {{1, 4, 2}, {8, 5, 7}, {3, 2, 4}, {6, 7, 5}};
  return kTable[angle][mirror];
}

// The orientation that, applied to the picture turned upside down, gives what `orientation` gives
// applied to the picture itself: rows converted top first land in a Dib bottom row first.
int afterVerticalFlip(int orientation) {
  static constexpr int kTable[9] = {0, 4, 3, 2, 1, 6, 5, 8, 7};
  return kTable[validOrientation(orientation)];
}

void flipRows(Dib& dib) {
  std::vector<std::uint8_t> spare(dib.stride());
  for (int top = 0, bottom = dib.height() - 1; top < bottom; ++top, --bottom) {
    std::memcpy(spare.data(), dib.row(top), dib.stride());
    std::memcpy(dib.row(top), dib.row(bottom), dib.stride());
    std::memcpy(dib.row(bottom), spare.data(), dib.stride());
  }
}

int decoderThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 64u)); }

}  // namespace

Dib decodeAvif(ByteSpan bytes, int depth) {
  if (bytes.size() < 12) return {};
  const std::unique_ptr<avifDecoder, DecoderFree> decoder(avifDecoderCreate());
  if (!decoder) return {};
  decoder->maxThreads = decoderThreads();
  decoder->imageSizeLimit =
      std::uint32_t(std::min<std::int64_t>(dibPixelLimit(), AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  decoder->imageDimensionLimit = kMaxAvifSide;
  // Files that bend the rules in harmless ways (no pixel information box, an odd clean aperture)
  // are shown, as the other readers show them.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  if (avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size()) != AVIF_RESULT_OK ||
      avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
    return {};
  const avifImage* header = decoder->image;
  const std::int64_t declared = std::int64_t(header->width) * header->height;
  if (declared <= 0 || declared > dibPixelLimit()) return {};
  const DecodeReservation reservation(declared);
  if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) return {};
  const avifImage* image = decoder->image;
  if (std::int64_t(image->width) * image->height != declared) return {};

  // The clean aperture as a view into the decoded planes, when the file crops.
  const avifImage* source = image;
  const std::unique_ptr<avifImage, ImageFree> view(avifImageCreateEmpty());
  if (!view) return {};
  if (image->transformFlags & AVIF_TRANSFORM_CLAP) {
    avifCropRect rect{};
    avifDiagnostics diag{};
    if (avifCropRectConvertCleanApertureBox(&rect, &image->clap, image->width, image->height,
                                            image->yuvFormat, &diag) &&
        (rect.width != image->width || rect.height != image->height) &&
        avifImageSetViewRect(view.get(), image, &rect) == AVIF_RESULT_OK)
      source = view.get();
  }
  const int w = int(source->width), h = int(source->height);
  Dib out = Dib::createUninitialized(w, h, 24);
  if (out.isNull()) return {};

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, source);
  rgb.depth = 8;
  const bool alpha = source->alphaPlane != nullptr;
  std::vector<std::uint8_t> bgra;
  if (alpha) {
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.rowBytes = std::uint32_t(w) * 4;
    bgra.resize(std::size_t(rgb.rowBytes) * std::size_t(h));
    rgb.pixels = bgra.data();
  } else {
    // Straight into the Dib's memory, top row first: the flip is folded into the orientation.
    rgb.format = AVIF_RGB_FORMAT_BGR;
    rgb.rowBytes = std::uint32_t(out.stride());
    rgb.pixels = out.bits();
  }
  if (avifImageYUVToRGB(source, &rgb) != AVIF_RESULT_OK) return {};

  const int orientation = orientationOf(*image);
  if (alpha) {
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* src = bgra.data() + std::size_t(y) * rgb.rowBytes;
      std::uint8_t* dst = out.row(y);
      for (int x = 0; x < w; ++x, src += 4, dst += 3) {
        dst[0] = overWhite(src[0], src[3]);
        dst[1] = overWhite(src[1], src[3]);
        dst[2] = overWhite(src[2], src[3]);
      }
    }
    out = orientDib(std::move(out), orientation);
  } else {
    const int turned = afterVerticalFlip(orientation);
    if (turned == 4)
      flipRows(out);
    else
      out = orientDib(std::move(out), turned);
  }
  if (out.isNull()) return {};
  return toTargetDepth(std::move(out), depth);
}

}  // namespace corvane8
