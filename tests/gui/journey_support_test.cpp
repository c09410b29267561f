// The journeys' own judge: the disk changes it reports.

#include "tests/gui/journey_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvane8::test {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders, then writes `bytes` with truncation, so writing to an
// existing fixture replaces all of its old contents and the snapshot sees a changed hash.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Each case gets a fresh tree in which A, B and C each hold a same.jpg with different bytes. A "=
// X" line in a case's expected changes can therefore only name the one file whose old bytes match.
TEST(JourneySupport, ChangesNameMovesCopiesRewritesAndNewFolders) {
  struct Case {
    const char* what;
    void (*act)(const fs::path& root);
    std::vector<std::string> changes;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, {}},
      {"rename",
       [](const fs::path& r) { fs::rename(r / "A/same.jpg", r / "A/other.jpg"); },
       {"A/same.jpg -> A/other.jpg"}},
      {"copy",
       [](const fs::path& r) { fs::copy_file(r / "A/same.jpg", r / "C/a.jpg"); },
       {"+ C/a.jpg = A/same.jpg"}},
      {"delete", [](const fs::path& r) { fs::remove(r / "B/same.jpg"); }, {"- B/same.jpg"}},
      {"new file", [](const fs::path& r) { put(r / "C/same.png", "png"); }, {"+ C/same.png"}},
      {"rewrite",
       [](const fs::path& r) { put(r / "C/same.jpg", "other bytes"); },
       {"~ C/same.jpg"}},
      {"rewritten with another's bytes",
       [](const fs::path& r) {
         fs::copy_file(r / "A/same.jpg", r / "C/same.jpg", fs::copy_options::overwrite_existing);
       },
       {"~ C/same.jpg = A/same.jpg"}},
      {"new folder with a moved file",
       [](const fs::path& r) {
         fs::create_directory(r / "D");
         fs::rename(r / "B/same.jpg", r / "D/same.jpg");
       },
       {"B/same.jpg -> D/same.jpg", "+ D/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new TempDir for each case keeps one case's changes out of the next case's starting
    // snapshot.
    TempDir dir;
    put(dir / "A/same.jpg", "A's bytes");
    put(dir / "B/same.jpg", "B's bytes");
    put(dir / "C/same.jpg", "C's bytes");
    put(dir / "cache/x", "left out");
    const DiskSnapshot before = snapshotDisk(dir.path(), {"cache"});
    EXPECT_EQ(before.count("cache/x"), 0u);
    c.act(dir.path());
    // This cache file is written after the act, and cache/x before it. Because "cache" is in the
    // skip list, neither may ever show up as "+ cache/...".
    put(dir / "cache/y", "left out too");
    EXPECT_EQ(diskChanges(before, snapshotDisk(dir.path(), {"cache"})), c.changes);
  }
}

TEST(JourneySupport, FixturePicturesAreToldApartByTheirColour) {
  TempDir dir;
  // Only the first 12 seeds have colours far enough apart for pictureSeed to tell them apart, so
  // the loop checks exactly those.
  for (int seed = 0; seed < 12; ++seed) {
    const fs::path file = dir / ("p" + std::to_string(seed) + ".jpg");
    writeJpeg(file, seed);
    EXPECT_EQ(pictureSeed(file), seed);
  }
  // The same seed and size must give byte-identical output, so this file's hash equals the hash of
  // p3.jpg.
  writeJpeg(dir / "again.jpg", 3);
  EXPECT_EQ(hashOf(dir / "again.jpg"), hashOf(dir / "p3.jpg"));
  EXPECT_EQ(pictureSeed(dir / "missing.jpg"), -1);
}

}  // namespace
}  // namespace corvane8::test
