// Colour reduction for every palette output, through libimagequant.

#include <libimagequant.h>

#include <memory>

#include "imaging/codec.h"

namespace corvane8 {

namespace {

// These deleters let each libimagequant handle be released through unique_ptr, so every early
// `return {}` below frees whatever was already created.
struct LiqAttrDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct LiqImageDeleter {
  void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct LiqResultDeleter {
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Rounds a requested palette depth up to one a Dib can hold: 1 stays 1, 2 to 4 become 4, and 5 to
// 8 become 8.
int paletteDepthFor(int depth) { return depth <= 1 ? 1 : depth <= 4 ? 4 : 8; }

// Packs 8-bit indices into a Dib of 1, 4 or 8 bits per pixel.
void packRow(const std::uint8_t* indices, int width, int bits, std::uint8_t* out) {
  if (bits == 8) {
    std::copy(indices, indices + width, out);
    return;
  }
  // Packs the first pixel of each byte into the high bits; with 4 bits, perByte is 2, so x=0
  // shifts by 4 and x=1 by 0. Bits are ORed in, so the row's bytes must start at zero.
  const int perByte = 8 / bits;
  for (int x = 0; x < width; ++x) {
    const int shift = (perByte - 1 - x % perByte) * bits;
    out[x / perByte] = std::uint8_t(out[x / perByte] | (indices[x] << shift));
  }
}

}  // namespace

Dib toTargetDepth(Dib dib, int depth) {
  if (dib.isNull()) return dib;
  // A depth of zero, a negative depth or one above 8 asks for true colour rather than a palette.
  if (depth <= 0 || depth > 8) return toDepth24(std::move(dib));
  const int bits = paletteDepthFor(depth);
  // A Dib already at the target palette depth is returned as it is, without being quantized again.
  if (dib.bitCount() == bits) return dib;

  const Dib rgb = toDepth24(std::move(dib));
  if (rgb.isNull()) return {};
  const int w = rgb.width(), h = rgb.height();
  std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = rgb.row(y);
    std::uint8_t* d = rgba.data() + std::size_t(y) * std::size_t(w) * 4;
    for (int x = 0; x < w; ++x, s += 3, d += 4) {
      // The 24-bit rows hold blue, green, red; libimagequant reads red, green, blue, alpha, so the
      // bytes are reversed and alpha is made opaque.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = 255;
    }
  }

  std::unique_ptr<liq_attr, LiqAttrDeleter> attr(liq_attr_create());
  // The palette is capped at 2^bits entries, for example 16 for a 4-bit target.
  if (!attr || liq_set_max_colors(attr.get(), 1 << bits) != LIQ_OK) return {};
  std::unique_ptr<liq_image, LiqImageDeleter> image(
      liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0));
  if (!image) return {};
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) return {};
  std::unique_ptr<liq_result, LiqResultDeleter> result(raw);
  // Dithering is set on the result before remapping, since the remap is what uses it.
  liq_set_dithering_level(result.get(), 1.0f);

  std::vector<std::uint8_t> indices(std::size_t(w) * std::size_t(h));
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
    return {};
  const liq_palette* pal = liq_get_palette(result.get());
  if (!pal) return {};

  Dib out = Dib::create(w, h, bits);
  if (out.isNull()) return out;
  for (unsigned i = 0; i < pal->count && i < out.palette().size(); ++i) {
    const liq_color c = pal->entries[i];
    // The palette is stored back in blue, green, red order, with the fourth byte zero.
    out.palette()[i] = RgbQuad{c.b, c.g, c.r, 0};
  }
  for (int y = 0; y < h; ++y)
    packRow(indices.data() + std::size_t(y) * std::size_t(w), w, bits, out.row(y));
  return out;
}

}  // namespace corvane8
