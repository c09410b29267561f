// File information: format, size and depth of an image file, told from its content. Only the
// headers are parsed, and a file is read only as far as they reach: the first window of 64 KiB
// serves most files; a JPEG whose frame header sits behind large metadata segments and a TIFF
// whose directory was written after the pixel data (libtiff does that) read a few more windows,
// up to a fixed budget, so that describing a 30 MB file never reads it whole.
//
// Choices where the formats leave room:
// - extra[0] counts images only where the header says so cheaply: TIFF directories (the chain is
//   walked, at most kMaxTiffPages), APNG's frame count from its acTL chunk; GIF reports 1, since
//   counting its frames would mean reading every data block of the file.
// - extra[1] is bits per sample: the index depth for palette images, 5 for 16-bit BMP.
// - A Photo CD image pack reports its Base size, 768 x 512, at 24 bits; a picture stored turned a
//   quarter (rotation 1 or 3 in the image pack header) reports 512 x 768, the size the decoder
//   gives after turning it upright.

#include <QFile>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "imaging/byte_reader.h"
#include "platform/little_endian.h"
#include "imaging/codec.h"
#include "imaging/orientation.h"

namespace corvane8 {

namespace {

constexpr std::size_t kMinFileBytes = 8;
constexpr std::size_t kWindowBytes = 64 * 1024;
constexpr std::uint64_t kFileReadBudgetBytes = 16ull * 1024 * 1024;
constexpr int kMaxJpegSegments = 4096;
constexpr int kMaxTiffPages = 1024;
constexpr std::uint64_t kMaxTiffEntries = 4096;
constexpr int kMaxPngChunks = 256;

// Photo CD: the image pack header ("PCD_IPI") starts in the second 2 KiB sector; the byte at
// 0x0E02 holds the rotation in its low two bits.
constexpr std::size_t kPcdSignatureOffset = 0x800;
constexpr std::size_t kPcdRotationOffset = 0x0E02;

// Random access to the bytes being described: a span in memory, or a file read window by window.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // Copies exactly n bytes at offset into out; false when they are not all there (or the file
  // budget is spent).
  virtual bool read(std::uint64_t offset, std::size_t n, std::uint8_t* out) = 0;

  bool u8(std::uint64_t offset, std::uint8_t& v) { return read(offset, 1, &v); }
};

class SpanSource final : public Source {
 public:
  explicit SpanSource(ByteSpan bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::size_t n, std::uint8_t* out) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }

 private:
  ByteSpan bytes_;
};

class FileSource final : public Source {
 public:
  explicit FileSource(const QString& path) : file_(path) {
    if (file_.open(QIODevice::ReadOnly)) size_ = std::uint64_t(std::max<qint64>(0, file_.size()));
  }
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::size_t n, std::uint8_t* out) override {
    if (offset > size_ || n > size_ - offset) return false;
    if (offset < windowStart_ || offset + n > windowStart_ + window_.size()) {
      if (!load(offset, std::max(n, kWindowBytes))) return false;
    }
    std::memcpy(out, window_.data() + (offset - windowStart_), n);
    return true;
  }

 private:
  bool load(std::uint64_t offset, std::size_t n) {
    n = std::size_t(std::min<std::uint64_t>(n, size_ - offset));
    if (spent_ + n > kFileReadBudgetBytes || !file_.seek(qint64(offset))) return false;
    window_.resize(n);
    qint64 got = 0;
    while (got < qint64(n)) {
      const qint64 r = file_.read(reinterpret_cast<char*>(window_.data()) + got, qint64(n) - got);
      if (r <= 0) break;
      got += r;
    }
    window_.resize(std::size_t(got));
    windowStart_ = offset;
    spent_ += std::uint64_t(got);
    return got == qint64(n);
  }

  QFile file_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::uint64_t spent_ = 0;
};

void setType(FileInfo& info, const char* type) {
  std::memset(info.type, 0, sizeof info.type);
  std::memcpy(info.type, type, std::min(std::strlen(type), sizeof info.type - 1));
}

bool fill(FileInfo& info, const char* type, std::int64_t width, std::int64_t height, int depth,
          int images, int bitsPerSample) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || depth <= 0)
    return false;
  setType(info, type);
  info.width = std::int32_t(width);
  info.height = std::int32_t(height);
  info.depth = depth;
  info.extra[0] = images;
  info.extra[1] = bitsPerSample;
  return true;
}

// --- JPEG: walk the marker segments to the first frame header (SOFn), reading the orientation from
// an EXIF segment on the way. ---
bool describeJpeg(Source& src, FileInfo& info) {
  std::uint64_t pos = 2;  // after SOI
  int orientation = kUpright;
  bool exifSeen = false;
  for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
    std::uint8_t b = 0;
    if (!src.u8(pos, b)) return false;
    if (b != 0xFF) return false;
    // Any number of 0xFF fill bytes may precede a marker.
    int fillBytes = 0;
    while (b == 0xFF) {
      if (++fillBytes > 64 || !src.u8(++pos, b)) return false;
    }
    const std::uint8_t marker = b;
    ++pos;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length field
    if (marker == 0xD9 || marker == 0xDA || marker == 0x00)
      return false;  // image data before a frame
    std::uint8_t len[2];
    if (!src.read(pos, 2, len)) return false;
    const unsigned length = bytes::be16(len);
    if (length < 2) return false;
    const bool isFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame) {
      std::uint8_t sof[6];
      if (length < 8 || !src.read(pos + 2, 6, sof)) return false;
      const int precision = sof[0];
      const int height = bytes::be16(sof + 1);
      const int width = bytes::be16(sof + 3);
      const int components = sof[5];
      if (components < 1 || components > 4 ||
          (precision != 8 && precision != 12 && precision != 16))
        return false;
      if (!fill(info, "jpg", width, height, components * 8, 1, precision)) return false;
      info.orientation = orientation;
      return true;
    }
    constexpr std::uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    std::uint8_t id[sizeof kExifId];
    if (marker == 0xE1 && !exifSeen && length > 2 + sizeof kExifId &&
        src.read(pos + 2, sizeof id, id) && std::memcmp(id, kExifId, sizeof id) == 0) {
      exifSeen = true;
      std::vector<std::uint8_t> exif(length - 2 - sizeof kExifId);
      ExifFacts facts;
      if (src.read(pos + 2 + sizeof id, exif.size(), exif.data()) && parseExif(exif, facts))
        orientation = facts.orientation;
    }
    pos += length;
  }
  return false;
}

// --- PNG: IHDR, then the chunks before the image data for an animation's frame count. ---
bool describePng(Source& src, FileInfo& info) {
  std::uint8_t ihdr[25];
  if (!src.read(8, sizeof ihdr, ihdr)) return false;
  if (bytes::be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
  const std::uint32_t width = bytes::be32(ihdr + 8);
  const std::uint32_t height = bytes::be32(ihdr + 12);
  const int bitDepth = ihdr[16];
  const int colourType = ihdr[17];
  int channels = 0;
  bool depthOk = false;
  switch (colourType) {
    case 0:
      channels = 1;
      depthOk = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
      break;
    case 2:
      channels = 3;
      depthOk = bitDepth == 8 || bitDepth == 16;
      break;
    case 3:
      channels = 1;
      depthOk = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
      break;
    case 4:
      channels = 2;
      depthOk = bitDepth == 8 || bitDepth == 16;
      break;
    case 6:
      channels = 4;
      depthOk = bitDepth == 8 || bitDepth == 16;
      break;
    default:
      return false;
  }
  if (!depthOk || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;

  int frames = 1;
  std::uint64_t pos = 8 + 25;
  for (int chunk = 0; chunk < kMaxPngChunks; ++chunk) {
    std::uint8_t head[12];
    if (!src.read(pos, sizeof head, head)) break;
    const std::uint32_t length = bytes::be32(head);
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
    if (std::memcmp(head + 4, "acTL", 4) == 0 && length >= 8) {
      const std::uint32_t n = bytes::be32(head + 8);
      if (n >= 1 && n <= 0x7FFFFFFFu) frames = int(n);
      break;
    }
    pos += 12ull + length;
  }
  return fill(info, "png", width, height, channels * bitDepth, frames, bitDepth);
}

// --- GIF: the logical screen, and the colour table the first image is drawn with: its own (local)
// table when it has one, else the screen's (global) table. ---
bool describeGif(Source& src, FileInfo& info) {
  std::uint8_t screen[7];
  if (!src.read(6, sizeof screen, screen)) return false;
  const int width = le::load16(screen);
  const int height = le::load16(screen + 2);
  const std::uint8_t flags = screen[4];
  const bool hasGlobal = (flags & 0x80) != 0;
  // Without any table the depth is that of an 8-bit palette.
  const int globalDepth = hasGlobal ? (flags & 7) + 1 : 8;

  // Walk the extensions before the first image descriptor. A file that ends before it still has
  // a screen: it reports the global table's depth.
  std::uint64_t pos = 13 + (hasGlobal ? 3ull << globalDepth : 0);
  for (int block = 0; block < 1024; ++block) {
    std::uint8_t introducer = 0;
    if (!src.u8(pos, introducer)) break;
    if (introducer == 0x2C) {
      std::uint8_t descriptor[9];
      if (!src.read(pos + 1, sizeof descriptor, descriptor)) break;
      const int depth = (descriptor[8] & 0x80) ? (descriptor[8] & 7) + 1 : globalDepth;
      return fill(info, "gif", width, height, depth, 1, depth);
    }
    if (introducer != 0x21) break;
    pos += 2;  // introducer and label
    for (int sub = 0; sub < 4096; ++sub) {
      std::uint8_t n = 0;
      if (!src.u8(pos, n)) {
        if (!hasGlobal) return false;
        return fill(info, "gif", width, height, globalDepth, 1, globalDepth);
      }
      pos += 1 + n;
      if (n == 0) break;
    }
  }
  return fill(info, "gif", width, height, globalDepth, 1, globalDepth);
}

// --- BMP: file header and the size-tagged info header that follows. ---
bool describeBmp(Source& src, FileInfo& info) {
  std::uint8_t head[14 + 64] = {};
  if (!src.read(0, 18, head)) return false;
  const std::uint32_t headerSize = le::load32(head + 14);
  std::int64_t width = 0, height = 0;
  int planes = 0, bits = 0;
  if (headerSize == 12) {
    if (!src.read(0, 26, head)) return false;
    width = le::load16(head + 18);
    height = le::load16(head + 20);
    planes = le::load16(head + 22);
    bits = le::load16(head + 24);
  } else if ((headerSize >= 16 && headerSize <= 64 && headerSize % 4 == 0) || headerSize == 108 ||
             headerSize == 124) {
    if (!src.read(0, 14 + 16, head)) return false;
    width = std::int32_t(le::load32(head + 18));
    height = std::int32_t(le::load32(head + 22));
    planes = le::load16(head + 26);
    bits = le::load16(head + 28);
    if (height < 0) height = -height;
  } else {
    return false;
  }
  if (planes != 1) return false;
  int perSample = 0;
  switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
      perSample = bits;
      break;
    case 16:
      perSample = 5;
      break;
    case 24:
    case 32:
      perSample = 8;
      break;
    default:
      return false;
  }
  return fill(info, "bmp", width, height, bits, 1, perSample);
}

// --- PCX: the 128-byte header. ---
bool describePcx(Source& src, FileInfo& info) {
  std::uint8_t h[128];
  if (!src.read(0, sizeof h, h)) return false;
  const int version = h[1], encoding = h[2], bits = h[3];
  if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) return false;
  if (encoding > 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return false;
  const int xMin = le::load16(h + 4), yMin = le::load16(h + 6);
  const int xMax = le::load16(h + 8), yMax = le::load16(h + 10);
  const int planes = h[65];
  const int bytesPerLine = le::load16(h + 66);
  if (xMax < xMin || yMax < yMin || planes < 1 || planes > 4) return false;
  const std::int64_t width = std::int64_t(xMax) - xMin + 1;
  if (std::int64_t(bytesPerLine) * 8 < width * bits) return false;
  return fill(info, "pcx", width, std::int64_t(yMax) - yMin + 1, bits * planes, 1, bits);
}

// --- Photo CD: an image pack holds the Base picture at 768 x 512 (among smaller ones). ---
bool describePcd(Source& src, FileInfo& info) {
  std::uint8_t rotation = 0;
  if (!src.u8(kPcdRotationOffset, rotation)) return false;
  const bool quarterTurn = (rotation & 3) == 1 || (rotation & 3) == 3;
  return fill(info, "pcd", quarterTurn ? 512 : 768, quarterTurn ? 768 : 512, 24, 1, 8);
}

// --- TIFF: the first directory's size and sample tags, and the length of the directory chain. ---
class TiffWalker {
 public:
  TiffWalker(Source& src, bool big, bool bigTiff) : src_(src), big_(big), bigTiff_(bigTiff) {}

  bool u16(std::uint64_t at, std::uint32_t& v) {
    std::uint8_t b[2];
    if (!src_.read(at, 2, b)) return false;
    v = big_ ? bytes::be16(b) : le::load16(b);
    return true;
  }
  bool u32(std::uint64_t at, std::uint64_t& v) {
    std::uint8_t b[4];
    if (!src_.read(at, 4, b)) return false;
    v = big_ ? bytes::be32(b) : le::load32(b);
    return true;
  }
  bool u64(std::uint64_t at, std::uint64_t& v) {
    std::uint64_t a = 0, b = 0;
    if (!u32(at, a) || !u32(at + 4, b)) return false;
    v = big_ ? (a << 32) | b : (b << 32) | a;
    return true;
  }
  bool offset(std::uint64_t at, std::uint64_t& v) { return bigTiff_ ? u64(at, v) : u32(at, v); }

  // The first value of an entry, as a number (SHORT, LONG or LONG8), wherever it is stored.
  bool firstValue(std::uint64_t entry, std::uint64_t& v) {
    std::uint32_t type = 0;
    std::uint64_t count = 0;
    if (!u16(entry + 2, type)) return false;
    if (bigTiff_ ? !u64(entry + 4, count) : !u32(entry + 4, count)) return false;
    if (count == 0) return false;
    const unsigned size = type == 3                    ? 2
                          : (type == 4 || type == 9)   ? 4
                          : (type == 16 || type == 17) ? 8
                          : type == 1                  ? 1
                                                       : 0;
    if (size == 0) return false;
    const unsigned inlineBytes = bigTiff_ ? 8 : 4;
    std::uint64_t at = entry + (bigTiff_ ? 12 : 8);
    if (count * size > inlineBytes && !offset(at, at)) return false;
    if (size == 1) {
      std::uint8_t b = 0;
      if (!src_.u8(at, b)) return false;
      v = b;
      return true;
    }
    if (size == 2) {
      std::uint32_t s = 0;
      if (!u16(at, s)) return false;
      v = s;
      return true;
    }
    return size == 4 ? u32(at, v) : u64(at, v);
  }

  bool entries(std::uint64_t ifd, std::uint64_t& count) {
    if (bigTiff_) return u64(ifd, count);
    std::uint32_t c = 0;
    if (!u16(ifd, c)) return false;
    count = c;
    return true;
  }
  unsigned entrySize() const { return bigTiff_ ? 20 : 12; }
  unsigned countSize() const { return bigTiff_ ? 8 : 2; }

 private:
  Source& src_;
  bool big_;
  bool bigTiff_;
};

bool describeTiff(Source& src, FileInfo& info, bool big) {
  std::uint8_t head[4];
  if (!src.read(2, 2, head)) return false;
  const unsigned version = big ? bytes::be16(head) : le::load16(head);
  const bool bigTiff = version == 43;
  TiffWalker t(src, big, bigTiff);
  std::uint64_t first = 0;
  if (bigTiff) {
    std::uint32_t offsetSize = 0;
    if (!t.u16(4, offsetSize) || offsetSize != 8 || !t.u64(8, first)) return false;
  } else if (!t.u32(4, first)) {
    return false;
  }

  std::uint64_t count = 0;
  if (first == 0 || !t.entries(first, count) || count == 0 || count > kMaxTiffEntries) return false;
  std::uint64_t width = 0, height = 0, bitsPerSample = 1, samples = 1;
  int orientation = kUpright;
  bool haveWidth = false, haveHeight = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = first + t.countSize() + i * t.entrySize();
    std::uint32_t tag = 0;
    if (!t.u16(entry, tag)) return false;
    std::uint64_t v = 0;
    switch (tag) {
      case 256:
        haveWidth = t.firstValue(entry, width);
        break;
      case 257:
        haveHeight = t.firstValue(entry, height);
        break;
      case 258:
        if (t.firstValue(entry, v)) bitsPerSample = v;
        break;
      case 274:
        if (t.firstValue(entry, v)) orientation = validOrientation((long long)(v));
        break;
      case 277:
        if (t.firstValue(entry, v)) samples = v;
        break;
      default:
        break;
    }
  }
  if (!haveWidth || !haveHeight || bitsPerSample < 1 || bitsPerSample > 64 || samples < 1 ||
      samples > 16)
    return false;

  // Count the pages; a chain that loops or leaves the file ends the count.
  int pages = 0;
  std::set<std::uint64_t> seen;
  for (std::uint64_t ifd = first; ifd != 0 && pages < kMaxTiffPages && seen.insert(ifd).second;) {
    std::uint64_t n = 0;
    if (!t.entries(ifd, n) || n > kMaxTiffEntries) break;
    ++pages;
    if (!t.offset(ifd + t.countSize() + n * t.entrySize(), ifd)) break;
  }
  if (!fill(info, "tif", std::int64_t(width), std::int64_t(height), int(bitsPerSample * samples),
            std::max(pages, 1), int(bitsPerSample)))
    return false;
  info.orientation = orientation;
  return true;
}

// --- WebP: the RIFF header and the chunks the demuxer needs for the canvas and frame count. A
// partial demux of the first window serves: frames after it are counted only when it reaches them.
bool describeWebp(Source& src, FileInfo& info) {
  std::vector<std::uint8_t> head(std::size_t(std::min<std::uint64_t>(src.size(), kWindowBytes)));
  if (!src.read(0, head.size(), head.data())) return false;
  const WebPData data{head.data(), head.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  struct DemuxDelete {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
  };
  const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemuxPartial(&data, &state));
  if (!demux || state < WEBP_DEMUX_PARSED_HEADER) return false;
  const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  const int frames = std::max<int>(1, int(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT)));
  const int depth = (flags & ALPHA_FLAG) ? 32 : 24;
  return fill(info, "webp", WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH),
              WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT), depth, frames, 8);
}

// --- HEIF and AVIF: libheif parses the boxes through our window reader (it seeks over the picture
// data, so the read budget covers the metadata of any photo). ---
struct HeifSource {
  Source* src;
  std::uint64_t pos = 0;
};
std::int64_t heifPosition(void* user) { return std::int64_t(static_cast<HeifSource*>(user)->pos); }
int heifRead(void* data, std::size_t size, void* user) {
  auto* h = static_cast<HeifSource*>(user);
  if (size == 0) return 0;  // libheif asks for empty boxes' contents with no buffer
  if (!h->src->read(h->pos, size, static_cast<std::uint8_t*>(data))) return 1;
  h->pos += size;
  return 0;
}
int heifSeek(std::int64_t position, void* user) {
  auto* h = static_cast<HeifSource*>(user);
  if (position < 0 || std::uint64_t(position) > h->src->size()) return 1;
  h->pos = std::uint64_t(position);
  return 0;
}
heif_reader_grow_status heifWait(std::int64_t target, void* user) {
  const auto* h = static_cast<HeifSource*>(user);
  return target >= 0 && std::uint64_t(target) <= h->src->size()
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}

// AV1 pictures: the major or a compatible brand of the ftyp box says AVIF and none says HEVC.
bool isAvifBrand(const std::uint8_t* ftyp, std::size_t n) {
  const std::size_t boxBytes = std::min<std::size_t>(bytes::be32(ftyp), n);
  bool avif = false, hevc = false;
  for (std::size_t at = 8; at + 4 <= boxBytes; at += (at == 8 ? 8 : 4)) {  // major, version, list
    const std::uint8_t* b = ftyp + at;
    avif = avif || std::memcmp(b, "avif", 4) == 0 || std::memcmp(b, "avis", 4) == 0;
    hevc = hevc || std::memcmp(b, "heic", 4) == 0 || std::memcmp(b, "heix", 4) == 0 ||
           std::memcmp(b, "hevc", 4) == 0 || std::memcmp(b, "hevx", 4) == 0;
  }
  return avif && !hevc;
}

bool describeHeif(Source& src, FileInfo& info, const char* type) {
  static heif_reader reader{1, heifPosition, heifRead, heifSeek, heifWait};
  HeifSource user{&src};
  struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
  };
  const std::unique_ptr<heif_context, ContextFree> ctx(heif_context_alloc());
  if (!ctx ||
      heif_context_read_from_reader(ctx.get(), &reader, &user, nullptr).code != heif_error_Ok)
    return false;
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &handle).code != heif_error_Ok) return false;
  const int w = heif_image_handle_get_width(handle), h = heif_image_handle_get_height(handle);
  int storedW = heif_image_handle_get_ispe_width(handle);
  int storedH = heif_image_handle_get_ispe_height(handle);
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  const int bits = std::max(8, heif_image_handle_get_luma_bits_per_pixel(handle));
  heif_image_handle_release(handle);
  if (storedW <= 0 || storedH <= 0) {
    storedW = w;
    storedH = h;
  }
  if (!fill(info, type, storedW, storedH, bits * (alpha ? 4 : 3), 1, bits)) return false;
  if (storedW != storedH && w == storedH && h == storedW) info.orientation = 6;
  return true;
}

// --- JPEG XL: the basic info from the first window of the codestream or container. ---
bool describeJxl(Source& src, FileInfo& info) {
  std::vector<std::uint8_t> head(std::size_t(std::min<std::uint64_t>(src.size(), kWindowBytes)));
  if (!src.read(0, head.size(), head.data())) return false;
  struct DecoderDestroy {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
  };
  const std::unique_ptr<JxlDecoder, DecoderDestroy> dec(JxlDecoderCreate(nullptr));
  if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), head.data(), head.size()) != JXL_DEC_SUCCESS)
    return false;
  JxlDecoderCloseInput(dec.get());
  JxlBasicInfo basic{};
  if (JxlDecoderProcessInput(dec.get()) != JXL_DEC_BASIC_INFO ||
      JxlDecoderGetBasicInfo(dec.get(), &basic) != JXL_DEC_SUCCESS)
    return false;
  const int bits = int(std::max(8u, basic.bits_per_sample));
  const int channels = int(basic.num_color_channels) + (basic.alpha_bits > 0 ? 1 : 0);
  const int frames = basic.have_animation ? 0 : 1;  // an animation's frames are not counted
  if (!fill(info, "jxl", basic.xsize, basic.ysize, bits * channels, std::max(frames, 1), bits))
    return false;
  info.orientation = validOrientation(basic.orientation);
  return true;
}

bool describe(Source& src, FileInfo& info) {
  if (src.size() < kMinFileBytes) return false;
  std::uint8_t sig[8];
  if (!src.read(0, sizeof sig, sig)) return false;

  std::uint8_t pcd[7];
  if (src.read(kPcdSignatureOffset, sizeof pcd, pcd) && std::memcmp(pcd, "PCD_IPI", 7) == 0)
    return describePcd(src, info);
  if (sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF) return describeJpeg(src, info);
  if (std::memcmp(sig, "\x89PNG\r\n\x1A\n", 8) == 0) return describePng(src, info);
  if (std::memcmp(sig, "GIF87a", 6) == 0 || std::memcmp(sig, "GIF89a", 6) == 0)
    return describeGif(src, info);
  if (sig[0] == 'B' && sig[1] == 'M') return describeBmp(src, info);
  if (std::memcmp(sig, "II*\0", 4) == 0 || std::memcmp(sig, "II+\0", 4) == 0)
    return describeTiff(src, info, false);
  if (std::memcmp(sig, "MM\0*", 4) == 0 || std::memcmp(sig, "MM\0+", 4) == 0)
    return describeTiff(src, info, true);
  if (std::memcmp(sig, "RIFF", 4) == 0) {
    std::uint8_t form[4];
    if (src.read(8, 4, form) && std::memcmp(form, "WEBP", 4) == 0) return describeWebp(src, info);
    return false;
  }
  std::uint8_t brand[64] = {};
  const std::size_t brandBytes = std::size_t(std::min<std::uint64_t>(src.size(), sizeof brand));
  if (src.read(0, brandBytes, brand)) {
    if (JxlSignatureCheck(brand, brandBytes) == JXL_SIG_CODESTREAM ||
        JxlSignatureCheck(brand, brandBytes) == JXL_SIG_CONTAINER)
      return describeJxl(src, info);
    if (std::memcmp(brand + 4, "ftyp", 4) == 0 &&
        heif_check_filetype(brand, int(brandBytes)) == heif_filetype_yes_supported) {
      return describeHeif(src, info, isAvifBrand(brand, brandBytes) ? "avif" : "heic");
    }
  }
  if (sig[0] == 0x0A) return describePcx(src, info);
  return false;
}

int describeInto(Source& src, FileInfo& info) {
  FileInfo found;
  if (!describe(src, found)) {
    info = FileInfo{};
    return 0;
  }
  info = found;
  return 1;
}

}  // namespace

int fileinfoBytes(ByteSpan bytes, FileInfo& info) {
  SpanSource src(bytes);
  return describeInto(src, info);
}

int fileinfo(const QString& path, FileInfo& info) {
  FileSource src(path);
  return describeInto(src, info);
}

}  // namespace corvane8
