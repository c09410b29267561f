#pragma once
// The thumbnail cache file PXM70.TDB: a compound file in the cache folder with one storage per
// folder, named by the folder's key, and in it one stream per image file, named by the file
// name's key, holding the encoded thumbnail (JPEG, or BMP for very small ones). A stream "Index"
// may list (key, length, name) records; it is kept in step with renames and deletions only.
//
// A cached thumbnail carries no date or size of its image and is never checked against it: it
// stays until its element is removed here, or until the whole file is replaced.
//
// Each thread has its own ThumbCache (threadCache()) holding the open root, the current folder
// storage and the list of streams written. Every operation swallows errors: a failed open gives
// false, a failed step is skipped and the next one runs. Nothing here shows a message.

#include <QSize>
#include <QString>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/compound_file.h"

namespace corvane8 {

inline constexpr char kCacheFileName[] = "PXM70.TDB";
// A damaged cache file is kept under its name followed by this.
inline constexpr char kDamagedSuffix[] = ".damaged";
inline constexpr char16_t kIndexStreamName[] = u"Index";
// A stream in a folder storage saying its thumbnails were made upright (turned by the orientation
// their photos record). Storages made before that have no such stream: their thumbnails of turned
// photos are made again once, and the stream is added.
inline constexpr char16_t kUprightStreamName[] = u"Upright";

// The signed decimal CRC-32 of the low bytes of the text's UTF-16 code units: abc → 891568578,
// a.jpg → -1691045354, x → -1931733373.
std::uint32_t cacheCrc32(const QString& text);
QString CacheKey(const QString& text);
// The key of a folder path as the file system reports it: no trailing "/" except for the root.
QString FolderKey(const QString& folderPath);

// How the cache file is opened, by use.
enum class CacheMode {
  Renderer,            // read/write, exclusive, direct
  RendererTransacted,  // read/write, transacted, no snapshot
  RendererReadOnly,    // read, direct: a sound cache file the renderer may not write
  FastCacheView,       // read, transacted, no snapshot (folder storage and streams: read)
  DeleteOrExport,      // read/write, transacted, no snapshot
  Maintenance,         // read/write, exclusive, direct
};

// One record of the Index stream: key (signed 32-bit), stream length (signed 32-bit), name length
// (unsigned 16-bit), name bytes (UTF-8, no terminator), all little-endian, no padding.
struct IndexRecord {
  std::int32_t key = 0;
  std::int32_t length = 0;
  std::string name;
  friend bool operator==(const IndexRecord&, const IndexRecord&) = default;
};
std::vector<IndexRecord> parseIndex(const std::vector<std::uint8_t>& bytes);  // a name once
std::vector<std::uint8_t> formatIndex(const std::vector<IndexRecord>& records);

// The pixel size of a cached thumbnail as its bytes tell it (the JPEG's frame header, the BMP's
// info header), so that one made for another thumbnail size is known without a mark of its own in
// the file; an empty size when the bytes tell none.
QSize ThumbPixelSize(const std::vector<std::uint8_t>& bytes);

class ThumbCache {
 public:
  // `cacheDir` is the setting CacheThumbsDir; an empty folder means no cache file at all.
  void setCacheDir(const QString& cacheDir) { cacheDir_ = cacheDir; }
  QString cacheDir() const { return cacheDir_; }
  // The folder followed by "/PXM70.TDB" (a folder ending in "/" gives "//", which is harmless);
  // empty when no cache folder is set.
  QString cachePath() const;

  // The root: true when the file exists, is a compound file whose structure checks out (every
  // storage and stream reachable, every chain whole, no sector used twice) and opened in the mode.
  // A damaged file is neither read nor written: its other folders' thumbnails would be lost by the
  // first write.
  bool OpenCacheRoot(CacheMode mode);
  // Why the last OpenCacheRoot failed (None after one that succeeded): NotFound, NotCompound or
  // Corrupt for a file that may be replaced; AccessDenied or Unsupported for one that may be
  // sound but cannot be written here; Locked while another job or instance holds it.
  cfb::Error openError() const { return openError_; }
  // Moves a damaged cache file aside, as "PXM70.TDB.damaged" beside it (in place of an older one),
  // so that a new one can take its name while what it holds is kept for a tool that can read it.
  // False when nobody may move it (another job or instance holds it) or it cannot be moved.
  bool SetAsideDamaged();
  // A new, empty cache file in place of any file of that name (read-only ones too).
  bool CreateCacheRoot(CacheMode mode);
  bool OpenFolderStorage(const QString& key, CacheMode mode);
  // Makes the folder storage (marked upright) and commits the root.
  bool CreateFolderStorage(const QString& key, CacheMode mode);
  // Whether the current folder storage carries the upright mark; MarkFolderUpright adds it.
  bool FolderIsUpright() const;
  bool MarkFolderUpright();

  // The current folder's thumbnail stream of a file name; empty when there is none, when it is
  // longer than `limit` bytes or cannot be read whole.
  std::vector<std::uint8_t> ReadThumb(const QString& name, std::size_t limit) const;
  bool HasThumb(const QString& name) const;
  // Creates the file name's stream and writes the bytes; a stream already there is left as it is.
  bool WriteThumb(const QString& name, const std::uint8_t* bytes, std::size_t length);
  // Puts the bytes in place of the file name's stream, for a thumbnail that was there but could not
  // be read or decoded.
  bool ReplaceThumb(const QString& name, const std::uint8_t* bytes, std::size_t length);
  // Commits the folder storage and the root; false when the root's commit failed (a full disk):
  // what was written since the last commit is then dropped.
  bool Commit();
  // Releases the folder storage and the root (a direct-mode root commits as it goes).
  void Release();
  bool rootOpen() const { return !root_.isNull(); }
  bool folderOpen() const { return !folder_.isNull(); }

  // Maintenance; each opens and releases everything within the call.
  bool DeleteFolderCache(const QString& folderPath);
  // Rename gives the folder's thumbnails the key of destination, its new full path; Move and Copy
  // put them into the destination folder (the new key is that of destination + "/" + the folder's
  // own name), Copy keeping the source's.
  enum class FolderMove : std::uint8_t { Rename, Move, Copy };
  bool MoveFolderCache(FolderMove mode, const QString& sourceFolder, const QString& destination);
  bool RenameThumbs(const QString& folderPath, const std::map<QString, QString>& oldToNew);
  bool DeleteThumbs(const QString& folderPath, const std::set<QString>& names);
  // Writes each cached thumbnail's bytes unchanged to its target file; a name without a stream
  // writes nothing for that pair. True when every pair with a stream was written.
  bool ExportThumbs(const QString& folderPath, const std::map<QString, QString>& nameToTarget);

  // The streams the renderer wrote in this thread (name, key, length), in order.
  const std::vector<IndexRecord>& written() const { return indexList_; }

 private:
  void loadIndex();
  void writeIndex();

  QString cacheDir_;
  cfb::Storage root_;
  cfb::Storage folder_;
  cfb::OpenMode folderMode_;
  cfb::Error openError_ = cfb::Error::None;
  std::vector<IndexRecord> indexList_;  // streams written, or the Index being rewritten
};

// This thread's cache handles.
ThumbCache& threadCache();

}  // namespace corvane8
