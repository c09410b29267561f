// WebP through libwebp: stills, and the first frame of an animation, placed on the animation's
// canvas. Frames are found with the demuxer, so the alpha chunk of an extended still travels with
// its frame. Thumbnails use libwebp's scaler, which averages while it decodes.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/codec.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

struct DemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

int reducedSide(int side, int scale) { return std::max(1, (side + scale - 1) / scale); }

}  // namespace

Dib decodeWebp(ByteSpan bytes, int depth, int scale) {
  if (bytes.empty()) return {};
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  if (!demux) return {};
  const int canvasW = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  const int canvasH = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  if (canvasW <= 0 || canvasH <= 0 || std::int64_t(canvasW) * canvasH > dibPixelLimit()) return {};

  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return {};
  struct FrameRelease {
    WebPIterator* it;
    ~FrameRelease() { WebPDemuxReleaseIterator(it); }
  } release{&frame};
  if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
      frame.x_offset + frame.width > canvasW || frame.y_offset + frame.height > canvasH)
    return {};

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return {};
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input) != VP8_STATUS_OK)
    return {};
  if (config.input.width != frame.width || config.input.height != frame.height) return {};

  // A frame that fills the canvas (every still) may be scaled while decoding; a partial frame of an
  // animation is placed at full size.
  const bool whole = frame.width == canvasW && frame.height == canvasH;
  const int s = whole && (scale == 2 || scale == 4 || scale == 8) ? scale : 1;
  const int outW = reducedSide(canvasW, s), outH = reducedSide(canvasH, s);
  const DecodeReservation reservation(std::int64_t(canvasW) * canvasH);

  Dib out = whole && !frame.has_alpha ? Dib::createUninitialized(outW, outH, 24)
                                      : Dib::create(outW, outH, 24);
  if (out.isNull()) return {};
  if (!whole || frame.has_alpha) std::memset(out.bits(), 0xFF, out.bitsSize());  // white paper

  if (s > 1) {
    config.options.use_scaling = 1;
    config.options.scaled_width = outW;
    config.options.scaled_height = outH;
  }
  const int fw = s > 1 ? outW : frame.width, fh = s > 1 ? outH : frame.height;
  std::vector<std::uint8_t> bgra;
  config.output.is_external_memory = 1;
  if (whole && !frame.has_alpha) {
    // Straight into the Dib: flipped, the top row lands in the last stored (bottom-up) row.
    config.options.flip = 1;
    config.output.colorspace = MODE_BGR;
    config.output.u.RGBA.rgba = out.bits();
    config.output.u.RGBA.stride = int(out.stride());
    config.output.u.RGBA.size = out.bitsSize();
  } else {
    bgra.resize(std::size_t(fw) * std::size_t(fh) * 4);
    config.output.colorspace = MODE_BGRA;
    config.output.u.RGBA.rgba = bgra.data();
    config.output.u.RGBA.stride = fw * 4;
    config.output.u.RGBA.size = bgra.size();
  }
  const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return {};

  if (!bgra.empty()) {
    const int ox = s > 1 ? 0 : frame.x_offset, oy = s > 1 ? 0 : frame.y_offset;
    for (int y = 0; y < fh; ++y) {
      const std::uint8_t* src = bgra.data() + std::size_t(y) * std::size_t(fw) * 4;
      std::uint8_t* dst = out.row(oy + y) + std::size_t(ox) * 3;
      for (int x = 0; x < fw; ++x, src += 4, dst += 3) {
        dst[0] = overWhite(src[0], src[3]);
        dst[1] = overWhite(src[1], src[3]);
        dst[2] = overWhite(src[2], src[3]);
      }
    }
  }
  return toTargetDepth(std::move(out), depth);
}

}  // namespace corvane8
