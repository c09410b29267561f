/*
 * Stores thumbnails in one cfb storage file in the cache folder. The root storage holds one
 * storage per image folder, named by FolderKey of the folder path. Each folder storage holds one
 * stream per image, named by CacheKey of the file name, plus an Index stream of key, length and
 * name records and an upright marker stream. ThumbCache keeps the open root and folder storages in
 * root_ and folder_; the root must be opened or created before a folder storage, and Release drops
 * both. The maintenance methods each open the root and folder themselves and release them before
 * returning.
 */
#include "thumbs/cache_file.h"

#include "imaging/codec.h"
#include "platform/little_endian.h"
#include "platform/replace_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace corvane8 {

namespace {

using cfb::Access;
using cfb::OpenMode;

// The Index is the only stream whose length could be anything; a thumbnail index of a folder of a
// million files is far below this.
constexpr std::uint64_t kMaxIndexBytes = std::uint64_t(64) << 20;

const std::array<std::uint32_t, 256>& crcTable() {
  // Built once per thread by 8 shift-and-xor rounds per entry, so concurrent callers never share
  // the initialisation.
  thread_local const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::u16string elementName(const QString& key) {
  // The UTF-16 units are reinterpreted as char16_t, not converted, so the element name has exactly
  // key.size() units.
  return std::u16string(reinterpret_cast<const char16_t*>(key.utf16()), std::size_t(key.size()));
}

// The mode pair chosen here only covers the root; folder storages get their mode from
// folderModeOf.
OpenMode rootModeOf(CacheMode mode) {
  switch (mode) {
    case CacheMode::Renderer:
    case CacheMode::Maintenance:
      return {Access::ReadWrite, false, false};
    case CacheMode::RendererTransacted:
    case CacheMode::DeleteOrExport:
      // Deleting and exporting open the root with both flags set, like the transacted renderer.
      return {Access::ReadWrite, true, true};
    case CacheMode::FastCacheView:
      return {Access::Read, true, true};
    case CacheMode::RendererReadOnly:
      return {Access::Read, false, false};
  }
  return {};
}

OpenMode folderModeOf(CacheMode mode) {
  switch (mode) {
    case CacheMode::FastCacheView:
    case CacheMode::DeleteOrExport:
    case CacheMode::RendererReadOnly:
      // Viewing, deleting, exporting and the read-only renderer only read a folder's storage;
      // every other mode may write it.
      return {Access::Read, false, false};
    default:
      return {Access::ReadWrite, false, false};
  }
}

// The engine reads a damaged file as far as it can, and its next commit writes what it could read:
// the storages and streams it could not reach would be gone. So a cache file is used only when a
// walk over all of it finds nothing damaged.
bool structureChecksOut(const cfb::Storage& root) { return cfb::checkStructure(root).sound(); }

QString withoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

}  // namespace

std::uint32_t cacheCrc32(const QString& text) {
  const auto& table = crcTable();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const QChar ch : text) {
    // Only the low 8 bits of each UTF-16 unit enter the sum, so U+0141 feeds the same byte as 'A'
    // (0x41).
    const std::uint8_t byte = std::uint8_t(ch.unicode() & 0xFF);
    crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

QString CacheKey(const QString& text) {
  // The unsigned value is cast to int32, so any sum with the high bit set gives a negative key,
  // such as "-1" for 0xFFFFFFFF.
  return QString::number(static_cast<std::int32_t>(cacheCrc32(text)));
}

// The folder's key ignores trailing slashes, so "/p/Trip/" and "/p/Trip" share one storage.
QString FolderKey(const QString& folderPath) { return CacheKey(withoutTrailingSlash(folderPath)); }

std::vector<IndexRecord> parseIndex(const std::vector<std::uint8_t>& bytes) {
  std::vector<IndexRecord> records;
  std::set<std::string> seen;
  std::size_t at = 0;
  constexpr std::size_t kFixed = 10;  // key, length, name length
  // Each record is a 4-byte key, a 4-byte length and a 2-byte name length, all little-endian,
  // followed by the name bytes.
  while (bytes.size() - at >= kFixed) {
    const std::uint8_t* p = bytes.data() + at;
    const std::size_t n = le::load16(p + 8);
    // Given 12 bytes whose name length reads 5, only 2 name bytes follow, so parsing stops and
    // returns no records.
    if (bytes.size() - at - kFixed < n) break;  // a cut-off last record
    IndexRecord r;
    r.key = le::loadI32(p);
    r.length = le::loadI32(p + 4);
    r.name.assign(reinterpret_cast<const char*>(p + kFixed), n);
    at += kFixed + n;
    // When a name repeats, the first record is kept and later ones are dropped.
    if (seen.insert(r.name).second) records.push_back(std::move(r));
  }
  return records;
}

std::vector<std::uint8_t> formatIndex(const std::vector<IndexRecord>& records) {
  std::vector<std::uint8_t> out;
  for (const IndexRecord& r : records) {
    // A name longer than 65535 bytes is cut to 65535, so the 16-bit length field always matches
    // the bytes that follow.
    const std::size_t n = std::min<std::size_t>(r.name.size(), 0xFFFF);
    le::append32(out, static_cast<std::uint32_t>(r.key));
    le::append32(out, static_cast<std::uint32_t>(r.length));
    le::append16(out, static_cast<std::uint16_t>(n));
    out.insert(out.end(), r.name.begin(), r.name.begin() + std::ptrdiff_t(n));
  }
  return out;
}

QSize ThumbPixelSize(const std::vector<std::uint8_t>& bytes) {
  FileInfo info;
  // Empty bytes, a failed header read, a width of 0 or less, or a height of 0 all give an empty
  // QSize.
  if (bytes.empty() || fileinfoBytes(bytes, info) < 1 || info.width <= 0 || info.height == 0)
    return {};
  return {info.width, std::abs(info.height)};  // a BMP's rows may run top-down
}

QString ThumbCache::cachePath() const {
  // With no cache folder set there is no path, and every method that opens the cache fails.
  if (cacheDir_.isEmpty()) return {};
  return cacheDir_ + u'/' + QLatin1String(kCacheFileName);
}

bool ThumbCache::OpenCacheRoot(CacheMode mode) {
  Release();
  // NotFound is set in advance so that a missing path or file reports it without an open attempt.
  openError_ = cfb::Error::NotFound;
  const QString path = cachePath();
  if (path.isEmpty() || !QFileInfo::exists(path)) return false;
  auto opened = cfb::Storage::open(QFile::encodeName(path).toStdString(), rootModeOf(mode));
  openError_ = opened.error;
  if (!opened) return false;
  if (!structureChecksOut(opened.value)) {
    // opened.value is dropped at return, so a file that fails the check is never kept open in
    // root_.
    openError_ = cfb::Error::Corrupt;
    return false;  // released unchanged: the walk writes nothing
  }
  root_ = std::move(opened.value);
  return true;
}

bool ThumbCache::SetAsideDamaged() {
  Release();
  const QString path = cachePath();
  if (path.isEmpty()) return false;
  const cfb::Error moved =
      cfb::setAside(QFile::encodeName(path).toStdString(),
                    QFile::encodeName(path + QLatin1String(kDamagedSuffix)).toStdString());
  // A missing file also counts as set aside, because there is nothing left in the way of a new
  // one.
  return moved == cfb::Error::None || moved == cfb::Error::NotFound;
}

bool ThumbCache::CreateCacheRoot(CacheMode mode) {
  Release();
  const QString path = cachePath();
  if (path.isEmpty()) return false;
  // The new file takes the old one's name (read-only or not) only when nobody holds the old one:
  // a cache that failed to open because another job or instance has it is not thrown away.
  auto created = cfb::Storage::create(QFile::encodeName(path).toStdString(), rootModeOf(mode));
  if (!created) return false;
  root_ = std::move(created.value);
  return true;
}

bool ThumbCache::OpenFolderStorage(const QString& key, CacheMode mode) {
  // The previous folder storage is dropped first, so a failed open leaves folder_ null.
  folder_.release();
  if (root_.isNull()) return false;
  // folderMode_ keeps the mode this folder storage was opened or created with.
  folderMode_ = folderModeOf(mode);
  auto opened = root_.openStorage(elementName(key), folderMode_);
  if (!opened) return false;
  folder_ = std::move(opened.value);
  return true;
}

bool ThumbCache::CreateFolderStorage(const QString& key, CacheMode mode) {
  folder_.release();
  if (root_.isNull()) return false;
  folderMode_ = folderModeOf(mode);
  auto created = root_.createStorage(elementName(key), folderMode_);
  if (!created) return false;
  folder_ = std::move(created.value);
  // A new storage is marked upright and the root committed at once, so the new folder survives
  // even if nothing else is committed.
  MarkFolderUpright();
  root_.commit();
  return true;
}

bool ThumbCache::FolderIsUpright() const {
  if (folder_.isNull()) return false;
  const auto st = folder_.stat(kUprightStreamName);
  return st && st->type == cfb::EntryType::Stream;
}

bool ThumbCache::MarkFolderUpright() {
  if (folder_.isNull()) return false;
  // Already marked folders keep their stream; the mark is a single byte of value 1.
  if (FolderIsUpright()) return true;
  auto created = folder_.createStream(kUprightStreamName, {Access::ReadWrite, false, false});
  if (!created) return false;
  constexpr std::uint8_t kMark = 1;
  return created.value.write(0, &kMark, 1) == cfb::Error::None;
}

std::vector<std::uint8_t> ThumbCache::ReadThumb(const QString& name, std::size_t limit) const {
  if (folder_.isNull()) return {};
  // Thumbnails are looked up by CacheKey of the file name, so two names with the same key share
  // one stream.
  auto stream = folder_.openStream(elementName(CacheKey(name)), {Access::Read, false, false});
  if (!stream) return {};
  // A stream longer than the limit is no thumbnail of ours (a damaged or hostile file): its first
  // bytes would be a cut picture, so it counts as missing and the thumbnail is made again.
  auto bytes = stream.value.readAll(limit);
  // Any failure to open or read gives empty bytes, which callers treat like a missing thumbnail.
  if (!bytes) return {};
  return std::move(bytes.value);
}

bool ThumbCache::HasThumb(const QString& name) const {
  if (folder_.isNull()) return false;
  const auto st = folder_.stat(elementName(CacheKey(name)));
  return st && st->type == cfb::EntryType::Stream;
}

bool ThumbCache::WriteThumb(const QString& name, const std::uint8_t* bytes, std::size_t length) {
  if (folder_.isNull()) return false;
  const QString key = CacheKey(name);
  auto created = folder_.createStream(elementName(key), {Access::ReadWrite, false, false});
  if (!created) return false;  // already cached: left as it is
  if (created.value.write(0, bytes, length) != cfb::Error::None) return false;
  // The record only goes into indexList_ in memory; it reaches the Index stream when writeIndex
  // runs.
  indexList_.push_back(
      IndexRecord{key.toInt(), static_cast<std::int32_t>(length), name.toUtf8().toStdString()});
  return true;
}

bool ThumbCache::ReplaceThumb(const QString& name, const std::uint8_t* bytes, std::size_t length) {
  if (folder_.isNull()) return false;
  const cfb::Error gone = folder_.destroyElement(elementName(CacheKey(name)));
  // A thumbnail that is not there yet is not a failure; the new one is simply written.
  if (gone != cfb::Error::None && gone != cfb::Error::NotFound) return false;
  return WriteThumb(name, bytes, length);
}

bool ThumbCache::Commit() {
  // The folder commit's result is ignored; only the root commit decides the return value, and with
  // no root open the result is true.
  if (!folder_.isNull()) folder_.commit();
  return root_.isNull() || root_.commit() == cfb::Error::None;
}

void ThumbCache::Release() {
  folder_.release();
  root_.release();
}

void ThumbCache::loadIndex() {
  // The list is cleared first, so a missing or unreadable Index leaves it empty.
  indexList_.clear();
  if (folder_.isNull()) return;
  auto stream = folder_.openStream(kIndexStreamName, {Access::Read, false, false});
  if (!stream) return;
  auto bytes = stream.value.readAll(kMaxIndexBytes);
  if (bytes) indexList_ = parseIndex(bytes.value);
}

void ThumbCache::writeIndex() {
  if (folder_.isNull()) return;
  // An Index that lost its last record is removed rather than left listing files that are gone.
  folder_.destroyElement(kIndexStreamName);
  if (!indexList_.empty()) {
    auto stream = folder_.createStream(kIndexStreamName, {Access::ReadWrite, false, false});
    if (stream) {
      const std::vector<std::uint8_t> bytes = formatIndex(indexList_);
      stream.value.write(0, bytes.data(), bytes.size());
      stream.value.commit();
    }
  }
  // Clearing after the write means records queued by WriteThumb are not written twice.
  indexList_.clear();
}

bool ThumbCache::DeleteFolderCache(const QString& folderPath) {
  // With no cache file there is nothing to delete, which reports false rather than creating a
  // file.
  if (!QFileInfo::exists(cachePath())) return false;
  if (!OpenCacheRoot(CacheMode::DeleteOrExport)) return false;
  const bool destroyed =
      root_.destroyElement(elementName(FolderKey(folderPath))) == cfb::Error::None;
  const bool committed = root_.commit() == cfb::Error::None;
  Release();
  // True only when the folder's storage was destroyed and the root committed; a folder that was
  // never cached gives false.
  return destroyed && committed;
}

bool ThumbCache::MoveFolderCache(FolderMove mode, const QString& sourceFolder,
                                 const QString& destination) {
  if (!OpenCacheRoot(CacheMode::Maintenance)) return false;
  const QString sourceKey = FolderKey(sourceFolder);
  // The source storage is opened read-only only to confirm it exists; a folder with no cache fails
  // here.
  if (!OpenFolderStorage(sourceKey, CacheMode::FastCacheView)) {
    Release();
    return false;
  }
  QString newPath;
  if (mode == FolderMove::Rename) {
    newPath = destination;
  } else {
    const QString source = withoutTrailingSlash(sourceFolder);
    const QString ownName = source.mid(source.lastIndexOf(u'/') + 1);
    // Moving or copying "/p/Trip/" into "/q" gives "/q/Trip"; a rename uses destination unchanged.
    newPath = destination.endsWith(u'/') ? destination + ownName : destination + u'/' + ownName;
  }
  const QString newKey = FolderKey(newPath);
  bool ok = true;
  if (mode == FolderMove::Rename || mode == FolderMove::Move) {
    // The open source storage is let go before the rename.
    folder_.release();
    ok = root_.renameElement(elementName(sourceKey), elementName(newKey)) == cfb::Error::None;
  } else if (mode == FolderMove::Copy) {
    auto target = root_.openStorage(elementName(newKey), {Access::ReadWrite, false, false});
    // An existing target storage is reused, so the copy merges into it.
    if (!target)
      target = root_.createStorage(elementName(newKey), {Access::ReadWrite, false, false});
    ok = target && folder_.copyTo(target.value) == cfb::Error::None;
    folder_.release();
  } else {
    ok = false;
  }
  // Nothing is committed after a failed step, so a partly done move or copy is dropped with
  // Release.
  if (ok) ok = root_.commit() == cfb::Error::None;
  Release();
  return ok;
}

bool ThumbCache::RenameThumbs(const QString& folderPath,
                              const std::map<QString, QString>& oldToNew) {
  if (!OpenCacheRoot(CacheMode::Maintenance)) return false;
  if (!OpenFolderStorage(FolderKey(folderPath), CacheMode::Maintenance)) {
    Release();
    return false;
  }
  bool ok = true;
  for (const auto& [oldName, newName] : oldToNew) {
    if (folder_.renameElement(elementName(CacheKey(oldName)), elementName(CacheKey(newName))) !=
        cfb::Error::None)
      ok = false;
  }
  loadIndex();
  if (!indexList_.empty()) {
    for (const auto& [oldName, newName] : oldToNew) {
      const std::string oldBytes = oldName.toUtf8().toStdString();
      const auto it = std::find_if(indexList_.begin(), indexList_.end(),
                                   [&](const IndexRecord& r) { return r.name == oldBytes; });
      if (it == indexList_.end()) continue;
      const std::int32_t length = it->length;
      indexList_.erase(it);
      // Renamed records get the new name's key, keep their old length, and move to the end of the
      // list.
      indexList_.push_back(
          IndexRecord{CacheKey(newName).toInt(), length, newName.toUtf8().toStdString()});
    }
    writeIndex();
  }
  // The commit's result does not change the return value, which reflects only the stream renames.
  Commit();
  Release();
  return ok;
}

bool ThumbCache::DeleteThumbs(const QString& folderPath, const std::set<QString>& names) {
  if (!OpenCacheRoot(CacheMode::Maintenance)) return false;
  if (!OpenFolderStorage(FolderKey(folderPath), CacheMode::Maintenance)) {
    Release();
    return false;
  }
  bool ok = true;
  for (const QString& name : names) {
    const cfb::Error e = folder_.destroyElement(elementName(CacheKey(name)));
    // A name with no cached thumbnail counts as already deleted.
    if (e != cfb::Error::None && e != cfb::Error::NotFound) ok = false;
  }
  loadIndex();
  if (!indexList_.empty()) {
    const std::size_t before = indexList_.size();
    std::set<std::string> gone;
    for (const QString& name : names) gone.insert(name.toUtf8().toStdString());
    std::erase_if(indexList_, [&](const IndexRecord& r) { return gone.count(r.name) != 0; });
    // The Index is rewritten only when a record was actually removed.
    if (indexList_.size() != before) writeIndex();
    indexList_.clear();
  }
  Commit();
  Release();
  return ok;
}

bool ThumbCache::ExportThumbs(const QString& folderPath,
                              const std::map<QString, QString>& nameToTarget) {
  if (!OpenCacheRoot(CacheMode::DeleteOrExport)) return false;
  if (!OpenFolderStorage(FolderKey(folderPath), CacheMode::DeleteOrExport)) {
    Release();
    return false;
  }
  bool ok = true;
  for (const auto& [name, target] : nameToTarget) {
    auto stream = folder_.openStream(elementName(CacheKey(name)), {Access::Read, false, false});
    // A name with no cached thumbnail is skipped and does not make the export fail.
    if (!stream) continue;
    auto bytes = stream.value.readAll();
    if (!bytes) {
      ok = false;
      continue;
    }
    // Written beside the target, synced and renamed over it, so neither a failed write nor a
    // power cut loses an old file.
    const std::string_view view(reinterpret_cast<const char*>(bytes.value.data()),
                                bytes.value.size());
    if (writeFileSynced(QFile::encodeName(target).toStdString(), view, Placing::Replace) != 0)
      ok = false;
  }
  // Export only reads the cache, so the root is released without a commit.
  Release();
  return ok;
}

ThumbCache& threadCache() {
  // Each thread gets its own ThumbCache, so open storages are never shared between threads.
  thread_local ThumbCache cache;
  return cache;
}

}  // namespace corvane8
