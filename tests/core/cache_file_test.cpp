#include "thumbs/cache_file.h"

#include <QFile>
#include <gtest/gtest.h>

#include "platform/compound_file_format.h"
#include "platform/little_endian.h"
#include "tests/test_support.h"

namespace corvane8 {
namespace {

using cfb::Access;

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Everything below the root, as "folderKey/streamKey=size" lines, sorted.
std::vector<std::string> contents(const ThumbCache& cache) {
  std::vector<std::string> lines;
  auto root = cfb::Storage::open(QFile::encodeName(cache.cachePath()).toStdString(),
                                 {Access::Read, false, false});
  if (!root) return {"<cannot open: " + std::string(cfb::errorName(root.error)) + ">"};
  for (const cfb::EntryStat& folder : root.value.enumerate()) {
    auto storage = root.value.openStorage(folder.name, {Access::Read, false, false});
    if (!storage) continue;
    for (const cfb::EntryStat& e : storage.value.enumerate())
      lines.push_back(cfb::fromName(folder.name) + "/" + cfb::fromName(e.name) + "=" +
                      std::to_string(e.size));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CacheFileTest : public ::testing::Test {
 protected:
  void SetUp() override { cache.setCacheDir(qpath(dir.path())); }

  // A cache holding the given thumbnails in the folder's storage, written as the renderer does.
  void fill(const QString& folder, const std::map<QString, std::string>& thumbs) {
    if (!cache.OpenCacheRoot(CacheMode::Renderer)) {
      ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
    }
    if (!cache.OpenFolderStorage(FolderKey(folder), CacheMode::Renderer)) {
      ASSERT_TRUE(cache.CreateFolderStorage(FolderKey(folder), CacheMode::Renderer));
    }
    for (const auto& [name, bytes] : thumbs)
      cache.WriteThumb(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    cache.Commit();
    cache.Release();
  }

  std::vector<IndexRecord> indexOf(const QString& folder) {
    auto root = cfb::Storage::open(QFile::encodeName(cache.cachePath()).toStdString(),
                                   {Access::Read, false, false});
    if (!root) return {};
    auto storage = root.value.openStorage(cfb::toName(FolderKey(folder).toStdString()),
                                          {Access::Read, false, false});
    if (!storage) return {};
    auto index = storage.value.openStream(kIndexStreamName, {Access::Read, false, false});
    if (!index) return {};
    return parseIndex(index.value.readAll().value);
  }

  // Puts an Index stream into the folder's storage, as an older version of the cache would have.
  void putIndex(const QString& folder, const std::vector<IndexRecord>& records) {
    auto root = cfb::Storage::open(QFile::encodeName(cache.cachePath()).toStdString(),
                                   {Access::ReadWrite, false, false});
    ASSERT_TRUE(root);
    auto storage = root.value.openStorage(cfb::toName(FolderKey(folder).toStdString()),
                                          {Access::ReadWrite, false, false});
    ASSERT_TRUE(storage);
    auto index = storage.value.createStream(kIndexStreamName, {Access::ReadWrite, false, false});
    ASSERT_TRUE(index);
    const auto bytes = formatIndex(records);
    ASSERT_EQ(index.value.write(0, bytes.data(), bytes.size()), cfb::Error::None);
    index.value.release();
    storage.value.release();
    ASSERT_EQ(root.value.commit(), cfb::Error::None);
  }

  test::TempDir dir;
  ThumbCache cache;
};

TEST(CacheKeys, SignedDecimalCrcOfTheLowBytes) {
  struct Case {
    QString text;
    const char* key;
  } cases[] = {
      {"abc", "891568578"},
      {"a.jpg", "-1691045354"},
      {"b.jpg", "-594229050"},
      {"x", "-1931733373"},
      {"", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(CacheKey(c.text), c.key) << c.text.toStdString();
  // Only the low byte of each UTF-16 unit counts: U+0161 and U+0061 make the same key; keys are
  // case-sensitive.
  EXPECT_EQ(CacheKey(QString::fromUtf8("\xC5\xA1.jpg")), CacheKey("a.jpg"));
  EXPECT_NE(CacheKey("A.jpg"), CacheKey("a.jpg"));
  EXPECT_EQ(FolderKey("/photos/2024/"), CacheKey("/photos/2024"));
  EXPECT_EQ(FolderKey("/"), CacheKey("/"));
}

TEST(CacheIndex, RecordsRoundTripAndDamagedTailsAreDropped) {
  const std::vector<IndexRecord> records = {{-1691045354, 4000, "a.jpg"},
                                            {891568578, 12, "abc"},
                                            {7, 0, ""},
                                            {8, 9, "\xC3\xA9t\xC3\xA9.png"}};
  std::vector<std::uint8_t> bytes = formatIndex(records);
  EXPECT_EQ(bytes.size(), 4 * 10 + 5 + 3 + 0 + 9u);
  // The first record, byte by byte: key, length, name length, name.
  const std::vector<std::uint8_t> first = {0x16, 0xB2, 0x34, 0x9B, 0xA0, 0x0F, 0,  0,
                                           5,    0,    'a',  '.',  'j',  'p',  'g'};
  EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin()));
  EXPECT_EQ(parseIndex(bytes), records);

  // A record cut anywhere is dropped with everything after it; a repeated name is listed once.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 3);
  EXPECT_EQ(parseIndex(cut), std::vector<IndexRecord>(records.begin(), records.begin() + 3));
  std::vector<std::uint8_t> twice = formatIndex({records[0], records[1], {1, 2, "a.jpg"}});
  EXPECT_EQ(parseIndex(twice), std::vector<IndexRecord>(records.begin(), records.begin() + 2));
}

TEST_F(CacheFileTest, OpeningAndReplacingTheFile) {
  EXPECT_FALSE(cache.OpenCacheRoot(CacheMode::Renderer));  // no file yet

  // A plain text file of that name is no cache; the renderer then replaces it by an empty one.
  dir.write("PXM70.TDB", "not a compound file\n");
  EXPECT_FALSE(cache.OpenCacheRoot(CacheMode::Renderer));
  QFile::setPermissions(cache.cachePath(), QFile::ReadOwner);
  ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
  cache.Release();
  ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
  cache.Release();
  EXPECT_TRUE(contents(cache).empty());

  // No cache folder means no cache file, and nothing is made in the working folder.
  ThumbCache none;
  EXPECT_TRUE(none.cachePath().isEmpty());
  EXPECT_FALSE(none.CreateCacheRoot(CacheMode::Renderer));
  EXPECT_FALSE(none.OpenCacheRoot(CacheMode::Renderer));
}

TEST_F(CacheFileTest, TheCacheFileIsItsOwnersOnlyWhateverTheUmask) {
  const test::ScopedUmask noMask(0);
  ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
  cache.Release();
  EXPECT_EQ(test::modeOf(cache.cachePath().toStdString()), 0600u);
}

TEST_F(CacheFileTest, WriteThumbLeavesAnExistingStreamAlone) {
  fill("/pics", {{"a.jpg", "first"}});
  fill("/pics", {{"a.jpg", "second, longer"}, {"b.jpg", "bb"}});
  ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
  ASSERT_TRUE(cache.OpenFolderStorage(FolderKey("/pics"), CacheMode::FastCacheView));
  EXPECT_EQ(cache.ReadThumb("a.jpg", 10000), bytesOf("first"));
  // A stream over the limit is missing, never cut: a cut picture would be taken for a whole one.
  EXPECT_TRUE(cache.ReadThumb("b.jpg", 1).empty());
  EXPECT_EQ(cache.ReadThumb("b.jpg", 2), bytesOf("bb"));
  EXPECT_TRUE(cache.ReadThumb("c.jpg", 10000).empty());
  EXPECT_TRUE(cache.HasThumb("b.jpg"));
  EXPECT_FALSE(cache.HasThumb("c.jpg"));
}

TEST_F(CacheFileTest, AWriterExcludesEveryOtherOpen) {
  fill("/pics", {{"a.jpg", "aaaa"}});
  ASSERT_TRUE(cache.OpenCacheRoot(CacheMode::Renderer));
  ThumbCache other;  // as another thread's handles
  other.setCacheDir(cache.cacheDir());
  EXPECT_FALSE(other.OpenCacheRoot(CacheMode::FastCacheView));
  EXPECT_FALSE(other.DeleteFolderCache("/pics"));
  EXPECT_FALSE(other.RenameThumbs("/pics", {{"a.jpg", "b.jpg"}}));
  cache.Release();
  EXPECT_TRUE(other.OpenCacheRoot(CacheMode::FastCacheView));
  // Readers share the file.
  EXPECT_TRUE(cache.OpenCacheRoot(CacheMode::FastCacheView));
}

TEST_F(CacheFileTest, RenameAndDeleteKeepTheIndexInStep) {
  fill("/pics", {{"a.jpg", "aaaa"}, {"c.jpg", "cc"}, {"d.jpg", "d"}});
  putIndex("/pics",
           {{CacheKey("a.jpg").toInt(), 4, "a.jpg"}, {CacheKey("c.jpg").toInt(), 2, "c.jpg"}});

  ASSERT_TRUE(cache.RenameThumbs("/pics", {{"a.jpg", "b.jpg"}}));
  EXPECT_EQ(contents(cache),
            sorted({FolderKey("/pics").toStdString() + "/-594229050=4",
                    FolderKey("/pics").toStdString() + "/Index=30",
                    FolderKey("/pics").toStdString() + "/" + CacheKey("c.jpg").toStdString() + "=2",
                    FolderKey("/pics").toStdString() + "/" + CacheKey("d.jpg").toStdString() + "=1",
                    FolderKey("/pics").toStdString() + "/Upright=1"}));
  EXPECT_EQ(indexOf("/pics"), (std::vector<IndexRecord>{{CacheKey("c.jpg").toInt(), 2, "c.jpg"},
                                                        {-594229050, 4, "b.jpg"}}));

  ASSERT_TRUE(cache.DeleteThumbs("/pics", {"c.jpg", "never-cached.jpg"}));
  EXPECT_EQ(indexOf("/pics"), (std::vector<IndexRecord>{{-594229050, 4, "b.jpg"}}));
  // When the last listed file goes, so does the Index, rather than listing a file that is gone.
  ASSERT_TRUE(cache.DeleteThumbs("/pics", {"b.jpg"}));
  EXPECT_EQ(contents(cache),
            (std::vector<std::string>{
                FolderKey("/pics").toStdString() + "/" + CacheKey("d.jpg").toStdString() + "=1",
                FolderKey("/pics").toStdString() + "/Upright=1"}));

  // Without an Index none is made.
  fill("/other", {{"a.jpg", "aaaa"}});
  ASSERT_TRUE(cache.RenameThumbs("/other", {{"a.jpg", "z.jpg"}}));
  EXPECT_TRUE(indexOf("/other").empty());
  EXPECT_FALSE(cache.RenameThumbs("/not-cached", {{"a.jpg", "z.jpg"}}));
}

TEST_F(CacheFileTest, FoldersAreRenamedMovedCopiedAndDeleted) {
  fill("/Old/Pics", {{"a.jpg", "aaaa"}});
  const std::string a = CacheKey("a.jpg").toStdString();

  ASSERT_TRUE(cache.MoveFolderCache(ThumbCache::FolderMove::Rename, "/Old/Pics", "/Old/Renamed"));
  // Every storage made since thumbnails are upright says so, and keeps saying so wherever it goes.
  EXPECT_EQ(contents(cache), sorted({FolderKey("/Old/Renamed").toStdString() + "/" + a + "=4",
                                     FolderKey("/Old/Renamed").toStdString() + "/Upright=1"}));

  ASSERT_TRUE(cache.MoveFolderCache(ThumbCache::FolderMove::Move, "/Old/Renamed", "/New"));
  EXPECT_EQ(contents(cache), sorted({FolderKey("/New/Renamed").toStdString() + "/" + a + "=4",
                                     FolderKey("/New/Renamed").toStdString() + "/Upright=1"}));

  ASSERT_TRUE(cache.MoveFolderCache(ThumbCache::FolderMove::Copy, "/New/Renamed", "/Copies/"));
  EXPECT_EQ(contents(cache), sorted({FolderKey("/Copies/Renamed").toStdString() + "/" + a + "=4",
                                     FolderKey("/Copies/Renamed").toStdString() + "/Upright=1",
                                     FolderKey("/New/Renamed").toStdString() + "/" + a + "=4",
                                     FolderKey("/New/Renamed").toStdString() + "/Upright=1"}));

  EXPECT_FALSE(cache.MoveFolderCache(ThumbCache::FolderMove::Rename, "/not/cached", "/x"));
  ASSERT_TRUE(cache.DeleteFolderCache("/New/Renamed"));
  EXPECT_FALSE(cache.DeleteFolderCache("/New/Renamed"));
  EXPECT_EQ(contents(cache), sorted({FolderKey("/Copies/Renamed").toStdString() + "/" + a + "=4",
                                     FolderKey("/Copies/Renamed").toStdString() + "/Upright=1"}));
}

// The root's tree of folders cut off (its link out of range): the file still opens, but no folder
// storage can be read, and the next commit would keep only what was added since.
std::string withRootTreeCut(std::string bytes) {
  using namespace cfb::format;
  auto* b = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::uint32_t dirSector = le::load32(b + kHeaderFirstDirSector);
  le::store32(b + (dirSector + 1) * 512 + kDirChild, 0x10000);
  return bytes;
}

// A damaged cache file is opened by nobody, so nothing is written into it: the renderer sets it
// aside whole and starts a new one.
TEST_F(CacheFileTest, ADamagedFileIsNeitherReadNorWrittenAndIsSetAsideWhole) {
  fill("/pics", {{"a.jpg", "aaaa"}});
  fill("/other", {{"b.jpg", "bb"}});
  const std::string damaged = withRootTreeCut(test::readFile(cache.cachePath().toStdString()));
  dir.write("PXM70.TDB", damaged);

  for (const CacheMode mode :
       {CacheMode::Renderer, CacheMode::RendererTransacted, CacheMode::RendererReadOnly,
        CacheMode::FastCacheView, CacheMode::DeleteOrExport, CacheMode::Maintenance}) {
    EXPECT_FALSE(cache.OpenCacheRoot(mode)) << int(mode);
    EXPECT_EQ(cache.openError(), cfb::Error::Corrupt) << int(mode);
  }
  EXPECT_FALSE(cache.RenameThumbs("/pics", {{"a.jpg", "z.jpg"}}));
  EXPECT_FALSE(cache.DeleteThumbs("/pics", {"a.jpg"}));
  EXPECT_FALSE(cache.MoveFolderCache(ThumbCache::FolderMove::Copy, "/pics", "/copy"));
  EXPECT_FALSE(cache.DeleteFolderCache("/pics"));
  EXPECT_EQ(test::readFile(cache.cachePath().toStdString()), damaged);

  // While another open holds the file it stays where it is.
  {
    auto held = cfb::Storage::open(cache.cachePath().toStdString(), {Access::Read, false, false});
    ASSERT_TRUE(held);
    EXPECT_FALSE(cache.SetAsideDamaged());
    EXPECT_EQ(test::readFile(cache.cachePath().toStdString()), damaged);
  }
  dir.write("PXM70.TDB.damaged", "an older damaged file");
  ASSERT_TRUE(cache.SetAsideDamaged());
  EXPECT_EQ(test::readFile(cache.cachePath().toStdString() + ".damaged"), damaged);
  EXPECT_FALSE(QFile::exists(cache.cachePath()));
  ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
  cache.Release();
  EXPECT_TRUE(contents(cache).empty());
}

TEST_F(CacheFileTest, ExportWritesTheCachedBytesUnchanged) {
  const std::string jpeg = "\xFF\xD8 pretend thumbnail bytes";
  fill("/pics", {{"a.jpg", jpeg}});
  test::TempDir out;
  out.write("TN-a.jpg", "an older export");
  ASSERT_TRUE(cache.ExportThumbs("/pics", {{"a.jpg", qpath(out / "TN-a.jpg")},
                                           {"missing.jpg", qpath(out / "TN-missing.jpg")}}));
  EXPECT_EQ(test::readFile(out / "TN-a.jpg"), jpeg);
  EXPECT_FALSE(std::filesystem::exists(out / "TN-missing.jpg"));
}

}  // namespace
}  // namespace corvane8
