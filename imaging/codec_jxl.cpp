// JPEG XL through libjxl: the first frame (animations coalesced, as the library does by default),
// turned upright by the library from the orientation in the header, at 8 bits a sample. Rows come
// through the library's output callback straight into the Dib, on as many threads as it suggests
// for a large picture.

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "imaging/codec.h"
#include "imaging/decode_budget.h"
#include "imaging/orientation.h"

namespace corvane8 {

namespace {

struct DecoderDestroy {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDestroy {
  void operator()(void* r) const { JxlResizableParallelRunnerDestroy(r); }
};

struct Output {
  Dib* dib = nullptr;
  bool alpha = false;
};

void onPixels(void* opaque, std::size_t x, std::size_t y, std::size_t n, const void* pixels) {
  const auto* out = static_cast<const Output*>(opaque);
  Dib& dib = *out->dib;
  if (y >= std::size_t(dib.height()) || x >= std::size_t(dib.width()) ||
      n > std::size_t(dib.width()) - x)
    return;
  const auto* src = static_cast<const std::uint8_t*>(pixels);
  std::uint8_t* dst = dib.row(int(y)) + x * 3;
  if (out->alpha) {
    for (std::size_t i = 0; i < n; ++i, src += 4, dst += 3) {
      dst[0] = overWhite(src[2], src[3]);
      dst[1] = overWhite(src[1], src[3]);
      dst[2] = overWhite(src[0], src[3]);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
}

// Pictures smaller than this decode on the calling thread: the thumbnail pool already keeps every
// core busy, and starting threads would cost more than it saves.
constexpr std::int64_t kThreadedPixels = std::int64_t(1) << 20;

}  // namespace

Dib decodeJxl(ByteSpan bytes, int depth) {
  if (bytes.empty()) return {};
  const std::unique_ptr<JxlDecoder, DecoderDestroy> dec(JxlDecoderCreate(nullptr));
  if (!dec) return {};
  if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return {};
  JxlDecoderCloseInput(dec.get());

  std::unique_ptr<void, RunnerDestroy> runner;
  std::optional<DecodeReservation> reservation;
  Dib out;
  Output output;
  JxlBasicInfo info{};
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
    if (status == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) return {};
      const std::int64_t pixels = std::int64_t(info.xsize) * std::int64_t(info.ysize);
      if (info.xsize == 0 || info.ysize == 0 || info.xsize > INT32_MAX || info.ysize > INT32_MAX ||
          pixels > dibPixelLimit())
        return {};
      reservation.emplace(pixels);
      if (pixels >= kThreadedPixels) {
        runner.reset(JxlResizableParallelRunnerCreate(nullptr));
        if (runner) {
          JxlResizableParallelRunnerSetThreads(
              runner.get(), JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
          JxlDecoderSetParallelRunner(dec.get(), JxlResizableParallelRunner, runner.get());
        }
      }
      const bool swap = orientationSwapsSides(int(info.orientation));
      const int w = int(swap ? info.ysize : info.xsize), h = int(swap ? info.xsize : info.ysize);
      out = Dib::create(w, h, 24);
      if (out.isNull()) return {};
      output = Output{&out, info.alpha_bits > 0};
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      if (out.isNull()) return {};
      const JxlPixelFormat format{output.alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
      if (JxlDecoderSetImageOutCallback(dec.get(), &format, onPixels, &output) != JXL_DEC_SUCCESS)
        return {};
    } else if (status == JXL_DEC_FULL_IMAGE) {
      break;  // the first frame is all we show
    } else if (status == JXL_DEC_SUCCESS) {
      if (out.isNull()) return {};
      break;
    } else {
      return {};  // an error, or input that ends early
    }
  }
  if (out.isNull()) return {};
  return toTargetDepth(std::move(out), depth);
}

}  // namespace corvane8
