// The floor of a conversion to JPEG: what libjpeg-turbo alone costs to decode each JPEG at full
// size to 24-bit pixels and encode it again at quality 80, 4:2:0, written to OUTDIR under the same
// name. One process, one file at a time; bench/run_batch_convert.sh runs two of them at once.
//
//   jpeg_recode_floor OUTDIR FILE...

#include <turbojpeg.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool readFile(const char* path, std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bytes.clear();
  unsigned char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: jpeg_recode_floor OUTDIR FILE...\n", stderr);
    return 2;
  }
  tjhandle dec = tjInitDecompress();
  tjhandle enc = tjInitCompress();
  std::vector<unsigned char> in, pixels;
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    int w = 0, h = 0, sub = 0, space = 0;
    if (!readFile(argv[i], in) ||
        tjDecompressHeader3(dec, in.data(), in.size(), &w, &h, &sub, &space) != 0) {
      ++failures;
      continue;
    }
    pixels.resize(std::size_t(w) * std::size_t(h) * 3);
    if (tjDecompress2(dec, in.data(), in.size(), pixels.data(), w, 0, h, TJPF_BGR, 0) != 0) {
      ++failures;
      continue;
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(enc, pixels.data(), w, 0, h, TJPF_BGR, &jpeg, &size, TJSAMP_420, 80, 0) != 0) {
      ++failures;
      continue;
    }
    std::string name(argv[i]);
    name = name.substr(name.find_last_of('/') + 1);
    const std::string out = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f || std::fwrite(jpeg, 1, size, f) != size) ++failures;
    if (f) std::fclose(f);
    tjFree(jpeg);
  }
  tjDestroy(dec);
  tjDestroy(enc);
  return failures ? 1 : 0;
}
