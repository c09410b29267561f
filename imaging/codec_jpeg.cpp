// JPEG through libjpeg-turbo: decoding straight into the Dib's rows, with DCT-domain reduction for
// thumbnails, and baseline encoding.
//
// libjpeg reports fatal errors through error_exit, which must not return: we longjmp back to the one
// function that called setjmp. Everything that must survive the jump (the Dib, the libjpeg objects)
// lives in a struct outside that function, and no C++ object with a destructor is made between the
// setjmp and the libjpeg calls that may jump.

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <new>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/codec.h"
#include "imaging/compression_limits.h"
#include "imaging/decode_budget.h"

namespace corvane8 {

namespace {

// A progressive file may hold any number of scans, each a pass over the whole coefficient buffer;
// real files have about ten. More than this is a hostile file trying to make us spin.
constexpr int kMaxScans = 500;

// Over a size where the allocation starts to hurt, a Huffman-coded header that declares more than
// kJpegMaxPixelsPerByte is refused rather than allocated. Arithmetic coding is exempt.
constexpr std::int64_t kRatioCheckPixels = std::int64_t(1) << 24;

// Coefficient buffers of progressive files are allocated at full size whatever the scale; limit
// libjpeg's working memory to a few bytes per pixel of the largest Dib we would make.
constexpr std::int64_t kWorkBytesPerLimitPixel = 8;

// Gray that stands for rows the decoder never reached, as libjpeg paints missing data.
constexpr std::uint8_t kMissingGray = 0x80;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt data, premature end) only count; they never stop a decode, and nothing prints.
void onOutputMessage(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

void setUpErrors(jpeg_common_struct* cinfo, ErrorManager& err) {
  cinfo->err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onOutputMessage;
}

int normalizedScale(int scale) {
  if (scale <= 1) return 1;
  if (scale == 2) return 2;
  if (scale <= 4) return 4;
  return 8;
}

enum class JpegOutput {
  Bgr,        // straight into a 24-bit Dib
  Gray8,      // straight into an 8-bit Dib with a gray ramp
  Cmyk,       // plain CMYK rows, converted row by row
  CmykAdobe,  // Adobe's inverted CMYK (APP14), converted row by row
};

struct Decoder {
  std::optional<DecodeReservation> reservation;  // taken once the output size is known
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  jpeg_progress_mgr progress{};
  bool created = false;
  JpegOutput output = JpegOutput::Bgr;
  Dib dib;
  std::vector<JSAMPROW> rows;         // the Dib's rows, top first
  std::vector<std::uint8_t> scratch;  // CMYK rows before conversion
  unsigned rowsDone = 0;
  bool multiScan = false;     // progressive, or sequential with separate scans per component
  std::size_t dataStart = 0;  // offset of the first scan's entropy data

  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

void cmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width, bool adobe) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!adobe) {  // plain CMYK stores ink; Adobe's files store 255 minus ink
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[0] = std::uint8_t((y * k + 127) / 255);
    bgr[1] = std::uint8_t((m * k + 127) / 255);
    bgr[2] = std::uint8_t((c * k + 127) / 255);
  }
}

// Reads the header, makes the Dib and decodes into it. False on a fatal libjpeg error; the rows
// decoded until then are in the Dib (d.rowsDone of them).
bool runDecode(Decoder& d, ByteSpan bytes, int depth, int scale) {
  setUpErrors(reinterpret_cast<j_common_ptr>(&d.cinfo), d.err);
  if (setjmp(d.err.jump)) return false;

  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  d.progress.progress_monitor = onProgress;
  d.cinfo.progress = &d.progress;
  d.cinfo.mem->max_memory_to_use = long(dibPixelLimit() * kWorkBytesPerLimitPixel);
  jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  d.multiScan = jpeg_has_multiple_scans(&d.cinfo);
  // The header ends with the first scan's header: what is left is image data, and a file with
  // none (or only the end marker) holds no picture at all.
  d.dataStart = bytes.size() - d.cinfo.src->bytes_in_buffer;
  if (d.cinfo.src->bytes_in_buffer <= 2) return false;

  const std::int64_t declared = std::int64_t(d.cinfo.image_width) * d.cinfo.image_height;
  if (!d.cinfo.arith_code && declared > kRatioCheckPixels &&
      declared / kJpegMaxPixelsPerByte > std::int64_t(bytes.size()))
    return false;

  switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      d.output = depth >= 1 && depth <= 8 ? JpegOutput::Gray8 : JpegOutput::Bgr;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      d.output = d.cinfo.saw_Adobe_marker ? JpegOutput::CmykAdobe : JpegOutput::Cmyk;
      break;
    default:
      d.output = JpegOutput::Bgr;
      break;
  }
  d.cinfo.out_color_space = d.output == JpegOutput::Bgr     ? JCS_EXT_BGR
                            : d.output == JpegOutput::Gray8 ? JCS_GRAYSCALE
                                                            : JCS_CMYK;
  d.cinfo.scale_num = 1;
  d.cinfo.scale_denom = unsigned(scale);
  jpeg_calc_output_dimensions(&d.cinfo);
  const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
  if (std::int64_t(width) * height > dibPixelLimit()) return false;
  d.reservation.emplace(std::int64_t(width) * height);

  // Every row is written: decoded, or filled with gray after a cut-off file.
  d.dib = Dib::createUninitialized(width, height, d.output == JpegOutput::Gray8 ? 8 : 24);
  if (d.dib.isNull()) return false;
  if (d.output == JpegOutput::Gray8)
    for (int i = 0; i < 256; ++i)
      d.dib.palette()[std::size_t(i)] =
          RgbQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
  const bool cmyk = d.output == JpegOutput::Cmyk || d.output == JpegOutput::CmykAdobe;
  d.rows.resize(std::size_t(height));
  if (cmyk) {
    d.scratch.resize(std::size_t(width) * 4);
  } else {
    for (int y = 0; y < height; ++y) d.rows[std::size_t(y)] = d.dib.row(y);
  }

  jpeg_start_decompress(&d.cinfo);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    const unsigned y = d.cinfo.output_scanline;
    if (cmyk) {
      JSAMPROW row = d.scratch.data();
      if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) break;
      cmykToBgr(d.scratch.data(), d.dib.row(int(y)), width, d.output == JpegOutput::CmykAdobe);
    } else if (jpeg_read_scanlines(&d.cinfo, d.rows.data() + y, d.cinfo.output_height - y) == 0) {
      break;
    }
    d.rowsDone = d.cinfo.output_scanline;
  }
  // No jpeg_finish_decompress: it would only read on to the end marker, and trailing junk there
  // must not cost us an image we already have.
  return true;
}

// Where the last marker segment of a damaged file begins, after `from`: 0xFF and a marker code, not
// a stuffed zero, a restart marker or fill.
std::size_t lastMarker(ByteSpan bytes, std::size_t from) {
  for (std::size_t i = bytes.size() - 1; i > from; --i) {
    const std::uint8_t code = bytes[i];
    if (bytes[i - 1] == 0xFF && code != 0x00 && code != 0xFF && !(code >= 0xD0 && code <= 0xD7))
      return i - 1;
  }
  return 0;
}

}  // namespace

Dib decodeJpeg(ByteSpan bytes, int depth, int scale) {
  if (bytes.size() < 4) return {};
  scale = normalizedScale(scale);
  Decoder first, retry;
  Decoder* d = &first;
  bool complete = runDecode(first, bytes, depth, scale);
  if (!complete && first.multiScan && first.rowsDone == 0 && first.dataStart > 0) {
    // A file of several scans (progressive ones are) is read whole before the first row comes
    // out, so a file cut inside a table or scan header between scans fails before showing anything. Cut it back to the
    // start of that segment: then it merely ends early, and shows the scans that were complete.
    const std::size_t cut = lastMarker(bytes, first.dataStart);
    if (cut > first.dataStart) {
      complete = runDecode(retry, bytes.first(cut), depth, scale);
      d = &retry;
    }
  }
  if (d->dib.isNull() || d->rowsDone == 0) return {};
  if (!complete || d->rowsDone < unsigned(d->dib.height())) {
    for (int y = int(d->rowsDone); y < d->dib.height(); ++y)
      std::memset(d->dib.row(y), kMissingGray,  // index 0x80 of the gray ramp too
                  std::size_t(d->dib.width()) * (d->output == JpegOutput::Gray8 ? 1 : 3));
  }
  Dib out = std::move(d->dib);
  if (depth >= 1 && depth <= 8) return toTargetDepth(std::move(out), depth);
  return out;
}

Dib decodeJpegFlawless(ByteSpan bytes, int depth) {
  if (bytes.size() < 4) return {};
  Decoder d;
  const bool complete = runDecode(d, bytes, depth, 1);
  if (!complete || d.dib.isNull() || d.rowsDone < unsigned(d.dib.height()) ||
      d.err.pub.num_warnings != 0)
    return {};
  Dib out = std::move(d.dib);
  if (depth >= 1 && depth <= 8) return toTargetDepth(std::move(out), depth);
  return out;
}

Dib rdjpgstreamdib(ByteSpan bytes, int depth, int scale) { return decodeJpeg(bytes, depth, scale); }

Dib rdjpgfiledib(const QString& path, int depth, int scale) {
  const std::vector<std::uint8_t> bytes = readWholeFile(path);
  return decodeJpeg(bytes, depth, scale);
}

// --- Encoding -----------------------------------------------------------------------------------

namespace {

constexpr std::size_t kFirstOutputBytes = 64 * 1024;

// A destination manager that grows a vector, so that no malloc'd buffer can leak on an error jump.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out;
};

void initDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  try {
    dest->out->resize(kFirstOutputBytes);
  } catch (const std::bad_alloc&) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = dest->out->size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const std::size_t used = dest->out->size();
  try {
    dest->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  }
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

struct Encoder {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  VectorDestination dest{};
  bool created = false;
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

bool runEncode(Encoder& e, const Dib& dib, int quality, std::vector<std::uint8_t>& out) {
  setUpErrors(reinterpret_cast<j_common_ptr>(&e.cinfo), e.err);
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.created = true;
  e.dest.pub.init_destination = initDestination;
  e.dest.pub.empty_output_buffer = emptyOutputBuffer;
  e.dest.pub.term_destination = termDestination;
  e.dest.out = &out;
  e.cinfo.dest = &e.dest.pub;

  e.cinfo.image_width = JDIMENSION(dib.width());
  e.cinfo.image_height = JDIMENSION(dib.height());
  e.cinfo.input_components = 3;
  e.cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&e.cinfo);
  jpeg_set_quality(&e.cinfo, quality, TRUE);
  // 4:2:0: luma at twice the chroma resolution both ways.
  e.cinfo.comp_info[0].h_samp_factor = 2;
  e.cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    e.cinfo.comp_info[c].h_samp_factor = 1;
    e.cinfo.comp_info[c].v_samp_factor = 1;
  }
  e.cinfo.optimize_coding = FALSE;
  jpeg_start_compress(&e.cinfo, TRUE);
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    // libjpeg only reads the rows it is given.
    JSAMPROW row = const_cast<JSAMPROW>(dib.row(int(e.cinfo.next_scanline)));
    jpeg_write_scanlines(&e.cinfo, &row, 1);
  }
  jpeg_finish_compress(&e.cinfo);
  return true;
}

}  // namespace

bool encodeJpeg(std::vector<std::uint8_t>& out, int quality, const Dib& dib) {
  out.clear();
  if (dib.isNull() || dib.width() > JPEG_MAX_DIMENSION || dib.height() > JPEG_MAX_DIMENSION)
    return false;
  Dib converted;
  const Dib* source = &dib;
  if (dib.bitCount() != 24) {
    converted = toDepth24(dib);
    if (converted.isNull()) return false;
    source = &converted;
  }
  Encoder e;
  if (!runEncode(e, *source, std::clamp(quality, 1, 100), out)) {
    out.clear();
    return false;
  }
  return !out.empty();
}

bool wrjpgstreamdib(std::vector<std::uint8_t>& out, int quality, const Dib& dib) {
  return encodeJpeg(out, quality, dib);
}

bool wrjpgfiledib(const QString& path, int quality, const Dib& dib) {
  std::vector<std::uint8_t> bytes;
  return encodeJpeg(bytes, quality, dib) && writeWholeFile(path, bytes);
}

}  // namespace corvane8
