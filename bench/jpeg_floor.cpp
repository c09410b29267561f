// The floor the thumbnail path is measured against: what libjpeg-turbo alone costs for the same
// work. Each JPEG is decoded with DCT scaling, at the scale the thumbnail path picks for a 72 x 54
// box (1/2, 1/4 or 1/8 by the larger side), and with -p the decoded image is reduced to fit the box
// by area averages, encoded as a quality-60 JPEG and written to OUTDIR.
//
//   jpeg_floor [-p -o OUTDIR] FILE...
//
// A summary line on stderr: files, seconds, milliseconds per file. Exit status 1 when a file
// could not be done.

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBoxW = 72, kBoxH = 54, kQuality = 60;

// The thumbnail path's rule: the largest reduction that still leaves the larger side well above
// the box.
int scaleFor(int largerSide, int box) {
  if (largerSide < 2 * box) return 1;
  if (largerSide < 4 * box) return 2;
  if (largerSide < 7 * box) return 4;
  return 8;
}

bool readFile(const char* path, std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bytes.clear();
  unsigned char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok && !bytes.empty();
}

// Area-average reduction of an RGB image to dw x dh.
std::vector<unsigned char> reduce(const std::vector<unsigned char>& src, int sw, int sh, int dw,
                                  int dh) {
  std::vector<unsigned char> out(std::size_t(dw) * std::size_t(dh) * 3);
  for (int y = 0; y < dh; ++y) {
    const int y0 = y * sh / dh, y1 = std::max(y0 + 1, (y + 1) * sh / dh);
    for (int x = 0; x < dw; ++x) {
      const int x0 = x * sw / dw, x1 = std::max(x0 + 1, (x + 1) * sw / dw);
      std::uint32_t sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int k = 0; k < 3; ++k)
            sum[k] +=
                src[(std::size_t(sy) * std::size_t(sw) + std::size_t(sx)) * 3 + std::size_t(k)];
      const std::uint32_t n = std::uint32_t((y1 - y0) * (x1 - x0));
      for (int k = 0; k < 3; ++k)
        out[(std::size_t(y) * std::size_t(dw) + std::size_t(x)) * 3 + std::size_t(k)] =
            std::uint8_t((sum[k] + n / 2) / n);
    }
  }
  return out;
}

struct Tools {
  tjhandle decoder = tjInitDecompress();
  tjhandle encoder = tjInitCompress();
  ~Tools() {
    if (decoder) tjDestroy(decoder);
    if (encoder) tjDestroy(encoder);
  }
};

bool doFile(Tools& tools, const char* path, const char* outDir) {
  std::vector<unsigned char> bytes;
  if (!readFile(path, bytes)) return false;
  int w = 0, h = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tools.decoder, bytes.data(), bytes.size(), &w, &h, &subsampling,
                          &colourspace) != 0)
    return false;
  const int scale = scaleFor(std::max(w, h), std::max(kBoxW, kBoxH));
  const int sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
  std::vector<unsigned char> rgb(std::size_t(sw) * std::size_t(sh) * 3);
  if (tjDecompress2(tools.decoder, bytes.data(), bytes.size(), rgb.data(), sw, 0, sh, TJPF_RGB,
                    0) != 0)
    return false;
  if (!outDir) return true;

  // The largest size with the image's proportions that fits the box.
  int dw = kBoxW, dh = int(std::int64_t(sh) * kBoxW / sw);
  if (dh > kBoxH) dh = kBoxH, dw = int(std::int64_t(sw) * kBoxH / sh);
  dw = std::max(dw, 1);
  dh = std::max(dh, 1);
  const std::vector<unsigned char> small = reduce(rgb, sw, sh, dw, dh);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  bool ok = tjCompress2(tools.encoder, small.data(), dw, 0, dh, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                        kQuality, 0) == 0;
  if (ok) {
    const char* base = std::strrchr(path, '/');
    const std::string out = std::string(outDir) + "/" + (base ? base + 1 : path);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ok = f && std::fwrite(jpeg, 1, size, f) == size;
    if (f) ok = std::fclose(f) == 0 && ok;
  }
  tjFree(jpeg);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool pipeline = false;
  const char* outDir = nullptr;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "-p") == 0) {
      pipeline = true;
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      outDir = argv[++i];
    } else {
      break;
    }
  }
  if (i >= argc || (pipeline && !outDir)) {
    std::fputs("usage: jpeg_floor [-p -o OUTDIR] FILE...\n", stderr);
    return 2;
  }
  Tools tools;
  if (!tools.decoder || !tools.encoder) return 1;
  const auto start = std::chrono::steady_clock::now();
  int done = 0, failed = 0;
  for (; i < argc; ++i) {
    if (doFile(tools, argv[i], pipeline ? outDir : nullptr)) {
      ++done;
    } else {
      std::fprintf(stderr, "jpeg_floor: cannot do %s\n", argv[i]);
      ++failed;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%d files, %.3f s, %.2f ms per file\n", done, seconds,
               done ? seconds * 1e3 / done : 0.0);
  return failed ? 1 : 0;
}
