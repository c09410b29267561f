// HEIF (HEIC, with HEVC pictures) and AVIF (AV1 pictures) through libheif: the primary image, with
// the rotations, mirrorings and crops the file carries applied by the library, so the result is
// upright. Pictures of more than 8 bits a sample come out at 8.
//
// The program reads AVIF pictures whole through libavif (codec_avif.cpp), which decodes AV1 on every
// core; libheif still reads their thumbnail items, which libavif does not hand out.

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/codec.h"
#include "imaging/decode_budget.h"
#include "imaging/orientation.h"

namespace corvane8 {

namespace {

// libheif refuses pictures with a side over this (its own check, before it allocates); ours on the
// pixel count follows.
constexpr int kMaxHeifSide = 65535;

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

Context openContext(ByteSpan bytes) {
  Context ctx(heif_context_alloc());
  if (!ctx) return {};
  heif_context_set_maximum_image_size_limit(ctx.get(), kMaxHeifSide);
  if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr)
          .code != heif_error_Ok)
    return {};
  return ctx;
}

Dib decodeHandle(heif_image_handle* handle) {
  const int w = heif_image_handle_get_width(handle), h = heif_image_handle_get_height(handle);
  if (w <= 0 || h <= 0 || std::int64_t(w) * h > dibPixelLimit()) return {};
  const DecodeReservation reservation(std::int64_t(w) * h);
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;

  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return {};
  options->convert_hdr_to_8bit = 1;
  heif_image* raw = nullptr;
  if (heif_decode_image(handle, &raw, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                        options.get())
          .code != heif_error_Ok)
    return {};
  const std::unique_ptr<heif_image, ImageRelease> image(raw);
  const int iw = heif_image_get_width(raw, heif_channel_interleaved);
  const int ih = heif_image_get_height(raw, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
  if (!plane || iw <= 0 || ih <= 0 || iw > w || ih > h || stride < iw * (alpha ? 4 : 3)) return {};

  Dib out = Dib::createUninitialized(iw, ih, 24);
  if (out.isNull()) return {};
  for (int y = 0; y < ih; ++y) {
    const std::uint8_t* src = plane + std::size_t(y) * std::size_t(stride);
    std::uint8_t* dst = out.row(y);
    if (alpha) {
      for (int x = 0; x < iw; ++x, src += 4, dst += 3) {
        dst[0] = overWhite(src[2], src[3]);
        dst[1] = overWhite(src[1], src[3]);
        dst[2] = overWhite(src[0], src[3]);
      }
    } else {
      for (int x = 0; x < iw; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    }
  }
  return out;
}

// The first thumbnail item that can stand in for the primary image in the box; null if none does
// or it fails to decode.
Dib decodeThumbnailItem(heif_image_handle* primary, int boxW, int boxH) {
  const int n = heif_image_handle_get_number_of_thumbnails(primary);
  if (n <= 0) return {};
  constexpr int kMaxThumbnailItems = 16;
  heif_item_id ids[kMaxThumbnailItems] = {};
  const int got = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, kMaxThumbnailItems);
  const int w = heif_image_handle_get_width(primary), h = heif_image_handle_get_height(primary);
  for (int i = 0; i < got; ++i) {
    heif_image_handle* raw = nullptr;
    if (heif_image_handle_get_thumbnail(primary, ids[i], &raw).code != heif_error_Ok) continue;
    const Handle thumb(raw);
    if (!embeddedThumbServes(heif_image_handle_get_width(raw), heif_image_handle_get_height(raw), w,
                             h, boxW, boxH))
      continue;
    Dib dib = decodeHandle(raw);
    if (!dib.isNull()) return dib;
  }
  return {};
}

}  // namespace

Dib decodeHeifThumbnailItem(ByteSpan bytes, int depth, int thumbBoxW, int thumbBoxH) {
  if (bytes.size() < 12 || thumbBoxW <= 0 || thumbBoxH <= 0) return {};
  const Context ctx = openContext(bytes);
  if (!ctx) return {};
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok) return {};
  const Handle primary(raw);
  return toTargetDepth(decodeThumbnailItem(primary.get(), thumbBoxW, thumbBoxH), depth);
}

Dib decodeHeif(ByteSpan bytes, int depth, int thumbBoxW, int thumbBoxH) {
  if (bytes.size() < 12) return {};
  const Context ctx = openContext(bytes);
  if (!ctx) return {};
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok) return {};
  const Handle primary(raw);
  if (thumbBoxW > 0 && thumbBoxH > 0) {
    Dib thumb = decodeThumbnailItem(primary.get(), thumbBoxW, thumbBoxH);
    if (!thumb.isNull()) return toTargetDepth(std::move(thumb), depth);
  }
  return toTargetDepth(decodeHandle(primary.get()), depth);
}

}  // namespace corvane8
