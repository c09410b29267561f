// The GIF decoder against the GIF test suite gdk-pixbuf checks itself with (Debian's
// gdk-pixbuf-tests): each file has a .conf with the screen's size and its frames, and each frame a
// .rgba file of its reference pixels, the screen as RGBA after that frame. Every file that
// gdk-pixbuf decodes must give its size and the first frame's pixels, drawn over white where the
// reference is transparent. The files gdk-pixbuf refuses, or leaves out of its own list, are read
// too, for what a hostile file would find.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codec.h"

namespace corvane8 {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite";

// The suite's list of the files gdk-pixbuf checks itself against (TESTS): a name commented out is
// one gdk-pixbuf does not decode to its reference either.
struct SuiteList {
  std::set<std::string> checked, left;
};

SuiteList readList(const fs::path& p) {
  SuiteList list;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == '#')
      list.left.insert(line.substr(1));
    else
      list.checked.insert(line);
  }
  return list;
}

std::vector<std::uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A .conf: "key = value" lines under [config] and [frameN].
struct SuiteCase {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::string> frames;
  std::map<std::string, std::string> firstFrame;
};

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

SuiteCase readConf(const fs::path& p) {
  SuiteCase c;
  c.name = p.stem().string();
  std::ifstream in(p);
  std::string line, section;
  std::map<std::string, std::map<std::string, std::string>> values;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[section][trimmed(line.substr(0, eq))] = trimmed(line.substr(eq + 1));
  }
  auto& config = values["config"];
  c.width = std::stoi(config["width"].empty() ? "0" : config["width"]);
  c.height = std::stoi(config["height"].empty() ? "0" : config["height"]);
  std::stringstream frames(config["frames"]);
  for (std::string f; std::getline(frames, f, ',');)
    if (!trimmed(f).empty()) c.frames.push_back(trimmed(f));
  if (!c.frames.empty()) c.firstFrame = values[c.frames.front()];
  return c;
}

// The first difference between the decoded screen and the reference over white, or empty.
std::string firstDifference(const Dib& dib, const std::vector<std::uint8_t>& rgba) {
  const int w = dib.width(), h = dib.height();
  if (rgba.size() != std::size_t(w) * std::size_t(h) * 4)
    return "reference of " + std::to_string(rgba.size()) + " bytes";
  const QImage image = dib.toImage();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* r = rgba.data() + (std::size_t(y) * w + x) * 4;
      const int a = r[3];
      int want[3];
      for (int k = 0; k < 3; ++k) want[k] = (r[k] * a + 255 * (255 - a) + 127) / 255;
      const QRgb got = image.pixel(x, y);
      if (qRed(got) != want[0] || qGreen(got) != want[1] || qBlue(got) != want[2]) {
        std::ostringstream out;
        out << "pixel (" << x << ", " << y << ") is " << qRed(got) << "," << qGreen(got) << ","
            << qBlue(got) << ", the reference " << want[0] << "," << want[1] << "," << want[2]
            << " alpha " << a;
        return out.str();
      }
    }
  return {};
}

TEST(GifTestSuite, EveryFileGdkPixbufDecodesGivesItsSizeAndFirstFrame) {
  if (!fs::is_directory(kSuite)) GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
  const SuiteList list = readList(kSuite / "TESTS");
  ASSERT_FALSE(list.checked.empty());
  for (const auto& entry : fs::directory_iterator(kSuite)) {
    if (entry.path().extension() != ".conf") continue;
    const SuiteCase c = readConf(entry.path());
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = bytesOf(kSuite / (c.name + ".gif"));
    ASSERT_FALSE(bytes.empty());
    const Dib dib = decodeGif(bytes, 24);
    const Dib indexed = decodeGif(bytes, 8);
    EXPECT_EQ(dib.isNull(), indexed.isNull());
    // A file without frames is one gdk-pixbuf refuses (a screen of 0 or of 65535 x 65535, codes
    // past the table, no image); one gdk-pixbuf leaves out of its list it does not decode to the
    // reference either. Whatever we make of either must still be the screen's size.
    if (c.frames.empty() || !list.checked.count(c.name)) {
      if (!dib.isNull()) {
        EXPECT_EQ(dib.width(), c.width);
        EXPECT_EQ(dib.height(), c.height);
      }
      continue;
    }
    if (dib.isNull()) {
      ADD_FAILURE() << "refused";
      continue;
    }
    EXPECT_EQ(dib.width(), c.width);
    EXPECT_EQ(dib.height(), c.height);
    const auto pixels = c.firstFrame.find("pixels");
    if (pixels == c.firstFrame.end()) {
      ADD_FAILURE() << "the first frame names no pixels";
      continue;
    }
    if (dib.width() == c.width && dib.height() == c.height) {
      const std::vector<std::uint8_t> reference = bytesOf(kSuite / pixels->second);
      EXPECT_EQ(firstDifference(dib, reference), "");
      EXPECT_EQ(firstDifference(indexed, reference), "");
    }
  }
}

}  // namespace
}  // namespace corvane8
