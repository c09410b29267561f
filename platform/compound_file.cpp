#include "platform/compound_file.h"

#include "platform/compound_file_engine.h"
#include "platform/compound_file_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane8::cfb {

using namespace format;

const char* errorName(Error error) {
  switch (error) {
    case Error::None: return "None";
    case Error::NotFound: return "NotFound";
    case Error::NotCompound: return "NotCompound";
    case Error::Corrupt: return "Corrupt";
    case Error::Locked: return "Locked";
    case Error::Exists: return "Exists";
    case Error::AccessDenied: return "AccessDenied";
    case Error::InvalidName: return "InvalidName";
    case Error::Io: return "Io";
    case Error::Unsupported: return "Unsupported";
    case Error::Reverted: return "Reverted";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------
// Where the bytes live: a locked file descriptor, or memory for tests and the fuzzer
// ---------------------------------------------------------------------------------------------

namespace {

class Backing {
 public:
  virtual ~Backing() = default;
  // Reads `n` bytes at `offset`; bytes beyond the end read as zero.
  virtual bool read(std::uint64_t offset, void* buffer, std::size_t n) = 0;
  virtual bool write(std::uint64_t offset, const void* data, std::size_t n) = 0;
  virtual std::uint64_t size() = 0;
  virtual bool sync() = 0;
  virtual bool truncate(std::uint64_t size) = 0;
};

class FileBacking final : public Backing {
 public:
  explicit FileBacking(int fd) : fd_(fd) {}
  ~FileBacking() override { ::close(fd_); }  // also drops the flock

  bool read(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) {
        std::memset(out, 0, n);
        return true;
      }
      out += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  bool write(std::uint64_t offset, const void* data, std::size_t n) override {
    const auto* in = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
      const ssize_t put = ::pwrite(fd_, in, n, static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      in += put;
      offset += static_cast<std::uint64_t>(put);
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }
  std::uint64_t size() override {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  bool sync() override { return ::fdatasync(fd_) == 0; }
  bool truncate(std::uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

 private:
  int fd_;
};

class MemoryBacking final : public Backing {
 public:
  explicit MemoryBacking(std::shared_ptr<MemoryFile> file) : file_(std::move(file)) {}

  bool read(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto& b = file_->bytes;
    std::size_t have = 0;
    if (offset < b.size()) {
      have = static_cast<std::size_t>(std::min<std::uint64_t>(n, b.size() - offset));
      std::memcpy(out, b.data() + offset, have);
    }
    std::memset(out + have, 0, n - have);
    return true;
  }
  bool write(std::uint64_t offset, const void* data, std::size_t n) override {
    if (!spend()) return false;
    auto& b = file_->bytes;
    if (offset + n > file_->maxBytes) {
      // As a disk that fills up: what fits is written, then the write fails.
      if (offset < file_->maxBytes) {
        const std::size_t fits = static_cast<std::size_t>(file_->maxBytes - offset);
        if (b.size() < file_->maxBytes) b.resize(file_->maxBytes);
        std::memcpy(b.data() + offset, data, fits);
      }
      return false;
    }
    if (b.size() < offset + n) b.resize(offset + n);
    std::memcpy(b.data() + offset, data, n);
    return true;
  }
  std::uint64_t size() override { return file_->bytes.size(); }
  bool sync() override { return file_->writesLeft != 0; }
  bool truncate(std::uint64_t size) override {
    if (!spend() || size > file_->maxBytes) return false;
    file_->bytes.resize(size);
    return true;
  }

 private:
  bool spend() {
    if (file_->writesLeft == 0) return false;
    if (file_->writesLeft > 0) --file_->writesLeft;
    return true;
  }
  std::shared_ptr<MemoryFile> file_;
};

using ChildIndex = std::map<std::u16string, std::uint32_t, NameLess>;

struct Node {
  std::u16string name;
  std::uint8_t type = kTypeUnused;
  std::uint8_t color = kBlack;
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
  std::array<std::uint8_t, 16> clsid{};
  std::uint32_t stateBits = 0;
  std::uint64_t created = 0;
  std::uint64_t modified = 0;
  std::uint32_t start = 0;
  std::uint64_t size = 0;

  std::uint32_t parent = kNoStream;  // set when a storage's children are loaded
  std::uint64_t serial = 0;          // what handles hold; 0 for a free slot
  std::unique_ptr<ChildIndex> children;  // storages, once loaded
  bool childrenChanged = false;          // the sibling tree must be laid out again
  std::vector<std::uint32_t> chain;      // streams (and the root's mini stream), once loaded
  bool chainLoaded = false;
  bool damaged = false;  // the chain ended early or looped

  bool isStorage() const { return type == kTypeStorage || type == kTypeRoot; }
};

constexpr std::size_t kPagesPerChunk = 256;
// Fresh sectors are kept in memory and written out in long runs once this much has piled up.
constexpr std::size_t kPageCacheBytes = std::size_t(16) << 20;
constexpr std::size_t kCopyChunk = 64 * 1024;

bool validName(const std::u16string& name) {
  if (name.empty() || name.size() > kMaxNameUnits) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The engine: one open compound file
// ---------------------------------------------------------------------------------------------

class Engine {
 public:
  Engine(std::unique_ptr<Backing> io, bool writable, bool transacted)
      : io_(std::move(io)), writable_(writable), transacted_(transacted) {}
  ~Engine() {
    // Releasing the last handle of a direct-mode file makes its changes durable; nobody is left to
    // hear of a failure, and the file keeps its last committed state in that case. Sectors written
    // for changes that are dropped (a transacted file released without commit) are given back.
    if (writable_ && !transacted_ && changed_ && !broken_) (void)commit();
    if (writable_ && changed_) giveBackSpace();
  }

  Error load();
  Error initEmpty();

  bool writable() const { return writable_; }
  bool transacted() const { return transacted_; }
  std::size_t damage() const { return damage_; }

  // Handle checks: the node still there, the same one the handle was made for.
  Error check(std::uint32_t id, std::uint64_t serial) const {
    if (broken_) return Error::Io;
    if (id >= nodes_.size() || nodes_[id].serial != serial || nodes_[id].type == kTypeUnused)
      return Error::Reverted;
    return Error::None;
  }
  std::uint64_t serialOf(std::uint32_t id) const { return nodes_[id].serial; }
  const Node& node(std::uint32_t id) const { return nodes_[id]; }

  Error find(std::uint32_t storage, const std::u16string& name, std::uint32_t& id);
  Error listChildren(std::uint32_t storage, std::vector<std::uint32_t>& ids);
  Error addNode(std::uint32_t parent, const std::u16string& name, std::uint8_t type, std::uint32_t& id);
  Error destroy(std::uint32_t parent, const std::u16string& name);
  Error rename(std::uint32_t parent, const std::u16string& oldName, const std::u16string& newName);
  bool isWithin(std::uint32_t id, std::uint32_t ancestor) const;

  Error readStream(std::uint32_t id, std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got);
  Error writeStream(std::uint32_t id, std::uint64_t offset, const void* data, std::size_t count);
  Error setStreamSize(std::uint32_t id, std::uint64_t size);
  void copyMetadata(std::uint32_t to, const Node& from);

  Error commit();
  Error revert();

  EntryStat statOf(std::uint32_t id) const;

 private:
  // Allocation tables.
  bool fatFresh(std::uint32_t s) const {
    return s < fat_.size() && fat_[s] != kFreeSector &&
           (s >= committedFat_.size() || committedFat_[s] == kFreeSector);
  }
  bool fatAllocatable(std::uint32_t s) const {
    return (s >= fat_.size() || fat_[s] == kFreeSector) &&
           (s >= committedFat_.size() || committedFat_[s] == kFreeSector);
  }
  bool miniFresh(std::uint32_t m) const {
    return m < miniFat_.size() && miniFat_[m] != kFreeSector &&
           (m >= committedMiniFat_.size() || committedMiniFat_[m] == kFreeSector);
  }
  bool miniAllocatable(std::uint32_t m) const {
    return (m >= miniFat_.size() || miniFat_[m] == kFreeSector) &&
           (m >= committedMiniFat_.size() || committedMiniFat_[m] == kFreeSector);
  }
  void setFat(std::uint32_t index, std::uint32_t value);
  // Sectors the committed state uses are never handed out, even where a damaged FAT calls them
  // free.
  void pin(const std::vector<std::uint32_t>& chain) {
    for (std::uint32_t s : chain)
      if (s < committedFat_.size() && committedFat_[s] == kFreeSector) committedFat_[s] = kEndOfChain;
  }
  void pinMini(const std::vector<std::uint32_t>& chain) {
    for (std::uint32_t m : chain)
      if (m < committedMiniFat_.size() && committedMiniFat_[m] == kFreeSector) committedMiniFat_[m] = kEndOfChain;
  }
  void setMini(std::uint32_t index, std::uint32_t value);
  Error allocSector(std::uint32_t& s);
  Error allocMini(std::uint32_t& m);
  void freeSector(std::uint32_t s);
  void freeMini(std::uint32_t m);

  // One walker for every chain: stops at the end of chain, at a link out of range and at a revisit.
  Error walk(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t maxCount,
             std::uint64_t bound, std::vector<std::uint32_t>& out) const;

  // Sectors.
  std::uint64_t offsetOf(std::uint32_t s) const { return (std::uint64_t(s) + 1) << shift_; }
  std::uint8_t* newPage(std::uint32_t s);
  Error pageFor(std::uint32_t s, std::uint8_t*& page);
  void dropPage(std::uint32_t s);
  std::uint8_t* cached(std::uint32_t s) {
    if (pages_.empty()) return nullptr;
    auto it = pages_.find(s);
    return it == pages_.end() ? nullptr : slot(it->second);
  }
  std::uint8_t* slot(std::uint32_t i) { return chunks_[i / kPagesPerChunk].get() + (i % kPagesPerChunk) * ss_; }
  Error flushPages();
  Error maybeFlush() { return pages_.size() * ss_ >= kPageCacheBytes ? flushPages() : Error::None; }

  // Streams, as chains of units: sectors of the file, or mini sectors of the root's mini stream.
  Error ensureMini();
  Error loadChain(Node& n);
  Error loadChildren(std::uint32_t storage);
  Error growChain(Node& n, bool mini, std::size_t units);
  void shrinkChain(Node& n, bool mini, std::size_t units);
  Error readUnits(Node& n, bool mini, std::uint64_t offset, std::uint8_t* out, std::size_t count);
  Error writeUnits(Node& n, bool mini, std::uint64_t offset, const std::uint8_t* data, std::size_t count);
  Error growContainer(std::uint32_t miniIndex);
  Error writeBytes(std::uint32_t id, std::uint64_t offset, const std::uint8_t* data, std::size_t count);

  void markDirty(std::uint32_t id) {
    const std::size_t sector = id / (ss_ / kDirEntrySize);
    if (dirDirty_.size() <= sector) dirDirty_.resize(sector + 1, 0);
    dirDirty_[sector] = 1;
    changed_ = true;
  }
  std::uint32_t idOf(const Node& n) const { return static_cast<std::uint32_t>(&n - nodes_.data()); }
  void decodeNode(const std::uint8_t* p, Node& n) const;
  void encodeNode(const Node& n, std::uint8_t* p) const;
  void layoutTree(std::uint32_t storage);
  void freeNode(std::uint32_t id);

  // Commit steps.
  Error relocate(std::vector<std::uint32_t>& chain, std::size_t k, std::uint32_t& s);
  Error layoutMiniFat();
  Error layoutDirectory();
  Error layoutFat();
  Error writeHeader();
  Error writeNewState();
  // Cuts the file back to the length of its last committed state: every sector written since lies
  // beyond it or in space that state does not use.
  void giveBackSpace() {
    if (io_->size() > committedBytes_) (void)io_->truncate(committedBytes_);
  }
  // Drops every change since the last commit, the sectors written for them too, and reads the
  // committed state back.
  Error dropChanges();

  std::unique_ptr<Backing> io_;
  bool writable_;
  bool transacted_;
  bool changed_ = false;
  bool broken_ = false;  // a revert could not read the file back
  bool structureShared_ = false;  // tables of the file share sectors
  std::size_t damage_ = 0;

  std::uint16_t major_ = kMajorVersion3;
  std::uint32_t shift_ = kSectorShift3;
  std::uint32_t ss_ = 512;
  std::uint64_t fileSectors_ = 0;  // whole or partial sectors in the file when it was opened
  std::uint64_t committedBytes_ = 0;  // the file's length when it was opened or last committed

  std::vector<std::uint32_t> fat_, committedFat_;
  std::vector<std::uint8_t> fatDirty_;  // per FAT sector
  std::vector<std::uint32_t> fatLoc_, committedFatLoc_;
  std::vector<std::uint32_t> difatLoc_;
  std::vector<std::uint32_t> dirChain_;
  std::vector<std::uint8_t> dirDirty_;  // per directory sector

  bool miniLoaded_ = false;
  Error miniError_ = Error::None;
  std::uint32_t firstMiniFat_ = kEndOfChain;
  std::uint32_t miniFatCount_ = 0;
  std::vector<std::uint32_t> miniFat_, committedMiniFat_;
  std::vector<std::uint8_t> miniFatDirty_;
  std::vector<std::uint32_t> miniFatChain_;

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> freeIds_;
  std::vector<std::uint64_t> committedSerial_;
  std::uint64_t nextSerial_ = 0;

  std::uint32_t cursor_ = 0, miniCursor_ = 0;
  std::vector<std::uint32_t> recycled_, recycledMini_;

  std::unordered_map<std::uint32_t, std::uint32_t> pages_;  // fresh sector -> slot
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::vector<std::uint32_t> freeSlots_;
  std::uint32_t slotsUsed_ = 0;
};

// ---- Allocation tables ----

void Engine::setFat(std::uint32_t index, std::uint32_t value) {
  const std::uint32_t per = ss_ / 4;
  if (index >= fat_.size()) fat_.resize((std::size_t(index) / per + 1) * per, kFreeSector);
  if (fat_[index] == value) return;
  fat_[index] = value;
  const std::size_t sector = index / per;
  if (fatDirty_.size() <= sector) fatDirty_.resize(sector + 1, 0);
  fatDirty_[sector] = 1;
  changed_ = true;
}

void Engine::setMini(std::uint32_t index, std::uint32_t value) {
  const std::uint32_t per = ss_ / 4;
  if (index >= miniFat_.size()) miniFat_.resize((std::size_t(index) / per + 1) * per, kFreeSector);
  if (miniFat_[index] == value) return;
  miniFat_[index] = value;
  const std::size_t sector = index / per;
  if (miniFatDirty_.size() <= sector) miniFatDirty_.resize(sector + 1, 0);
  miniFatDirty_[sector] = 1;
  changed_ = true;
}

Error Engine::allocSector(std::uint32_t& s) {
  if (!recycled_.empty()) {
    s = recycled_.back();
    recycled_.pop_back();
  } else {
    while (!fatAllocatable(cursor_)) {
      if (cursor_ >= kMaxRegularSector) return Error::Io;  // the format can address no more
      ++cursor_;
    }
    s = cursor_++;
  }
  setFat(s, kEndOfChain);
  newPage(s);
  return Error::None;
}

Error Engine::allocMini(std::uint32_t& m) {
  if (!recycledMini_.empty()) {
    m = recycledMini_.back();
    recycledMini_.pop_back();
  } else {
    while (!miniAllocatable(miniCursor_)) {
      if (miniCursor_ >= kMaxRegularSector) return Error::Io;
      ++miniCursor_;
    }
    m = miniCursor_++;
  }
  if (Error e = growContainer(m); e != Error::None) return e;
  setMini(m, kEndOfChain);
  return Error::None;
}

void Engine::freeSector(std::uint32_t s) {
  // Only ordinary chain entries: a damaged chain may run into a FAT or DIFAT sector.
  if (s >= fat_.size() || (fat_[s] > kMaxRegularSector && fat_[s] != kEndOfChain)) return;
  if (fatFresh(s)) {
    recycled_.push_back(s);
    dropPage(s);
  }
  setFat(s, kFreeSector);
}

void Engine::freeMini(std::uint32_t m) {
  if (m >= miniFat_.size() || miniFat_[m] == kFreeSector) return;
  if (miniFresh(m)) recycledMini_.push_back(m);
  setMini(m, kFreeSector);
}

Error Engine::walk(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t maxCount,
                   std::uint64_t bound, std::vector<std::uint32_t>& out) const {
  out.clear();
  Error error = Error::None;
  std::uint32_t s = start;
  while (out.size() < maxCount && s != kEndOfChain) {
    if (s > kMaxRegularSector || s >= table.size() || s >= bound) {
      error = Error::Corrupt;
      break;
    }
    out.push_back(s);
    s = table[s];
  }
  // A chain may not visit a sector twice; keep what came before the first revisit. Chains of
  // thumbnails are short and mostly ascending, which the first test settles without a copy.
  bool ascending = true;
  for (std::size_t i = 1; i < out.size() && ascending; ++i) ascending = out[i - 1] < out[i];
  bool repeated = false;
  if (!ascending) {
    std::vector<std::uint32_t> sorted(out);
    std::sort(sorted.begin(), sorted.end());
    repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  }
  if (repeated) {
    std::unordered_set<std::uint32_t> seen;
    std::size_t keep = 0;
    while (keep < out.size() && seen.insert(out[keep]).second) ++keep;
    out.resize(keep);
    error = Error::Corrupt;
  }
  return error;
}

// ---- Sector pages ----

std::uint8_t* Engine::newPage(std::uint32_t s) {
  if (std::uint8_t* p = cached(s)) {
    std::memset(p, 0, ss_);
    return p;
  }
  std::uint32_t i;
  if (!freeSlots_.empty()) {
    i = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    i = slotsUsed_++;
    if (i / kPagesPerChunk >= chunks_.size())
      chunks_.push_back(std::make_unique<std::uint8_t[]>(kPagesPerChunk * ss_));
  }
  pages_.emplace(s, i);
  std::uint8_t* p = slot(i);
  std::memset(p, 0, ss_);
  return p;
}

Error Engine::pageFor(std::uint32_t s, std::uint8_t*& page) {
  if ((page = cached(s))) return Error::None;
  page = newPage(s);
  return io_->read(offsetOf(s), page, ss_) ? Error::None : Error::Io;
}

void Engine::dropPage(std::uint32_t s) {
  auto it = pages_.find(s);
  if (it == pages_.end()) return;
  freeSlots_.push_back(it->second);
  pages_.erase(it);
}

Error Engine::flushPages() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order(pages_.begin(), pages_.end());
  std::sort(order.begin(), order.end());
  std::vector<std::uint8_t> run;
  constexpr std::size_t kRunBytes = std::size_t(1) << 20;
  run.reserve(kRunBytes);
  std::size_t i = 0;
  while (i < order.size()) {
    const std::uint32_t first = order[i].first;
    run.clear();
    std::size_t j = i;
    while (j < order.size() && order[j].first == first + (j - i) && run.size() < kRunBytes) {
      const std::uint8_t* p = slot(order[j].second);
      run.insert(run.end(), p, p + ss_);
      ++j;
    }
    if (!io_->write(offsetOf(first), run.data(), run.size())) return Error::Io;
    i = j;
  }
  pages_.clear();
  freeSlots_.clear();
  slotsUsed_ = 0;
  if (chunks_.size() > 4) chunks_.resize(4);
  return Error::None;
}

// ---- Reading the file ----

void Engine::decodeNode(const std::uint8_t* p, Node& n) const {
  std::size_t units = load16(p + kDirNameLength) / 2;
  if (units > 32) units = 32;
  n.name.clear();
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = load16(p + kDirName + 2 * i);
    if (c == 0) break;
    n.name.push_back(c);
  }
  if (n.name.size() > kMaxNameUnits) n.name.resize(kMaxNameUnits);
  n.type = p[kDirType];
  n.color = p[kDirColor];
  n.left = load32(p + kDirLeft);
  n.right = load32(p + kDirRight);
  n.child = load32(p + kDirChild);
  std::memcpy(n.clsid.data(), p + kDirClsid, 16);
  n.stateBits = load32(p + kDirStateBits);
  n.created = load64(p + kDirCreated);
  n.modified = load64(p + kDirModified);
  n.start = load32(p + kDirStartSector);
  // Version 3 writers may leave garbage in the high half of the size.
  n.size = major_ == kMajorVersion3 ? load32(p + kDirStreamSize) : load64(p + kDirStreamSize);
}

void Engine::encodeNode(const Node& n, std::uint8_t* p) const {
  std::memset(p, 0, kDirEntrySize);
  store32(p + kDirLeft, kNoStream);
  store32(p + kDirRight, kNoStream);
  store32(p + kDirChild, kNoStream);
  if (n.type == kTypeUnused) return;
  for (std::size_t i = 0; i < n.name.size(); ++i) store16(p + kDirName + 2 * i, n.name[i]);
  store16(p + kDirNameLength, static_cast<std::uint16_t>((n.name.size() + 1) * 2));
  p[kDirType] = n.type;
  p[kDirColor] = n.color;
  store32(p + kDirLeft, n.left);
  store32(p + kDirRight, n.right);
  store32(p + kDirChild, n.child);
  std::memcpy(p + kDirClsid, n.clsid.data(), 16);
  store32(p + kDirStateBits, n.stateBits);
  store64(p + kDirCreated, n.created);
  store64(p + kDirModified, n.modified);
  store32(p + kDirStartSector, n.start);
  store64(p + kDirStreamSize, n.size);
}

Error Engine::load() {
  structureShared_ = false;
  const std::uint64_t fileSize = io_->size();
  committedBytes_ = fileSize;
  if (fileSize < kHeaderSize) return Error::NotCompound;
  std::uint8_t h[kHeaderSize];
  if (!io_->read(0, h, kHeaderSize)) return Error::Io;
  if (std::memcmp(h + kHeaderSignature, kSignature, sizeof kSignature) != 0) return Error::NotCompound;
  major_ = load16(h + kHeaderMajorVersion);
  const std::uint16_t shift = load16(h + kHeaderSectorShift);
  if (load16(h + kHeaderByteOrder) != kByteOrderMark) return Error::NotCompound;
  if (!((major_ == kMajorVersion3 && shift == kSectorShift3) || (major_ == kMajorVersion4 && shift == kSectorShift4)))
    return Error::NotCompound;
  if (load16(h + kHeaderMiniSectorShift) != kMiniSectorShift || load32(h + kHeaderMiniCutoff) != kMiniStreamCutoff)
    return Error::NotCompound;
  if (writable_ && major_ != kMajorVersion3) return Error::Unsupported;
  shift_ = shift;
  ss_ = 1u << shift;
  fileSectors_ = fileSize <= ss_ ? 0 : (fileSize - ss_ + ss_ - 1) / ss_;
  const std::uint32_t per = ss_ / 4;

  // FAT sector locations: the header's own, then the DIFAT chain.
  const std::uint32_t fatCount = load32(h + kHeaderFatSectorCount);
  if (fatCount > fileSectors_) return Error::Corrupt;
  fatLoc_.clear();
  difatLoc_.clear();
  for (std::size_t i = 0; i < kHeaderDifatEntries && fatLoc_.size() < fatCount; ++i)
    fatLoc_.push_back(load32(h + kHeaderDifat + 4 * i));
  std::uint32_t next = load32(h + kHeaderFirstDifat);
  const std::uint32_t difatCount = load32(h + kHeaderDifatCount);
  std::vector<std::uint8_t> buffer(ss_);
  std::unordered_set<std::uint32_t> seenDifat;
  while (fatLoc_.size() < fatCount) {
    if (next > kMaxRegularSector || next >= fileSectors_ || difatLoc_.size() >= difatCount ||
        !seenDifat.insert(next).second)
      return Error::Corrupt;
    difatLoc_.push_back(next);
    if (!io_->read(offsetOf(next), buffer.data(), ss_)) return Error::Io;
    for (std::uint32_t i = 0; i + 1 < per && fatLoc_.size() < fatCount; ++i)
      fatLoc_.push_back(load32(buffer.data() + 4 * i));
    next = load32(buffer.data() + 4 * (per - 1));
  }
  fat_.assign(std::size_t(fatCount) * per, kFreeSector);
  for (std::size_t k = 0; k < fatLoc_.size();) {
    const std::uint32_t s = fatLoc_[k];
    if (s > kMaxRegularSector || s >= fileSectors_) return Error::Corrupt;
    std::size_t run = 1;
    while (k + run < fatLoc_.size() && fatLoc_[k + run] == s + run && run < 256) ++run;
    std::vector<std::uint8_t> bytes(run * ss_);
    if (!io_->read(offsetOf(s), bytes.data(), bytes.size())) return Error::Io;
    for (std::size_t i = 0; i < run * per; ++i) fat_[k * per + i] = load32(bytes.data() + 4 * i);
    k += run;
  }
  committedFat_ = fat_;
  // The tables' own sectors are never handed out, whatever the FAT says of them.
  for (std::uint32_t s : fatLoc_)
    if (s < committedFat_.size() && committedFat_[s] == kFreeSector) committedFat_[s] = kFatSector;
  for (std::uint32_t s : difatLoc_)
    if (s < committedFat_.size() && committedFat_[s] == kFreeSector) committedFat_[s] = kDifatSector;
  committedFatLoc_ = fatLoc_;
  fatDirty_.assign(fatLoc_.size(), 0);

  // The directory.
  if (Error e = walk(fat_, load32(h + kHeaderFirstDirSector), fat_.size(), fileSectors_, dirChain_);
      e != Error::None) {
    if (dirChain_.empty()) return e;
    ++damage_;
  }
  if (dirChain_.empty()) return Error::Corrupt;
  pin(dirChain_);
  // Tables that share sectors (a damaged file) are all moved to sectors of their own by the next
  // commit, so that moving one cannot free what another still uses.
  {
    std::unordered_set<std::uint32_t> used;
    bool shared = false;
    for (const auto* list : {&fatLoc_, &difatLoc_, &dirChain_})
      for (std::uint32_t sct : *list) shared = !used.insert(sct).second || shared;
    if (shared) {
      ++damage_;
      structureShared_ = true;
    }
  }
  const std::size_t perSector = ss_ / kDirEntrySize;
  nodes_.clear();
  nodes_.resize(dirChain_.size() * perSector);
  for (std::size_t k = 0; k < dirChain_.size();) {
    std::size_t run = 1;
    while (k + run < dirChain_.size() && dirChain_[k + run] == dirChain_[k] + run && run < 256) ++run;
    std::vector<std::uint8_t> bytes(run * ss_);
    if (!io_->read(offsetOf(dirChain_[k]), bytes.data(), bytes.size())) return Error::Io;
    for (std::size_t i = 0; i < run * perSector; ++i)
      decodeNode(bytes.data() + i * kDirEntrySize, nodes_[k * perSector + i]);
    k += run;
  }
  if (nodes_[0].type != kTypeRoot) return Error::Corrupt;
  freeIds_.clear();
  for (std::size_t i = nodes_.size(); i-- > 1;) {
    Node& n = nodes_[i];
    if (n.type == kTypeStorage || n.type == kTypeStream) {
      n.serial = ++nextSerial_;
    } else if (n.type == kTypeUnused) {
      freeIds_.push_back(static_cast<std::uint32_t>(i));
    } else {
      n.type = kTypeUnused;  // an unknown type, or a second root: left alone, never linked
      ++damage_;
    }
  }
  nodes_[0].serial = ++nextSerial_;
  dirDirty_.assign(dirChain_.size(), structureShared_ ? 1 : 0);
  if (structureShared_) std::fill(fatDirty_.begin(), fatDirty_.end(), 1);
  committedSerial_.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) committedSerial_[i] = nodes_[i].serial;

  firstMiniFat_ = load32(h + kHeaderFirstMiniFat);
  miniFatCount_ = load32(h + kHeaderMiniFatCount);
  miniLoaded_ = false;
  miniError_ = Error::None;
  miniFat_.clear();
  committedMiniFat_.clear();
  miniFatChain_.clear();
  miniFatDirty_.clear();
  cursor_ = miniCursor_ = 0;
  recycled_.clear();
  recycledMini_.clear();
  changed_ = false;
  return Error::None;
}

Error Engine::initEmpty() {
  major_ = kMajorVersion3;
  shift_ = kSectorShift3;
  ss_ = 1u << shift_;
  nodes_.clear();
  nodes_.emplace_back();
  Node& root = nodes_[0];
  root.name = u"Root Entry";
  root.type = kTypeRoot;
  root.color = kBlack;
  root.start = kEndOfChain;
  root.serial = ++nextSerial_;
  root.children = std::make_unique<ChildIndex>();
  root.chainLoaded = true;
  miniLoaded_ = true;
  committedSerial_.assign(1, root.serial);
  markDirty(0);
  return Error::None;
}

Error Engine::ensureMini() {
  if (miniLoaded_) return miniError_;
  miniLoaded_ = true;
  Node& root = nodes_[0];
  root.chainLoaded = true;
  const std::uint64_t want = (root.size + ss_ - 1) / ss_;
  if (want > fileSectors_) {
    miniError_ = Error::Corrupt;
  } else if (walk(fat_, root.start, static_cast<std::size_t>(want), fileSectors_, root.chain) != Error::None ||
             root.chain.size() < want) {
    miniError_ = Error::Corrupt;
  }
  if (miniFatCount_ > fileSectors_) {
    miniError_ = Error::Corrupt;
  } else if (walk(fat_, firstMiniFat_, miniFatCount_, fileSectors_, miniFatChain_) != Error::None) {
    miniError_ = Error::Corrupt;
  }
  const std::uint32_t per = ss_ / 4;
  miniFat_.assign(miniFatChain_.size() * per, kFreeSector);
  std::vector<std::uint8_t> bytes(ss_);
  for (std::size_t k = 0; k < miniFatChain_.size(); ++k) {
    if (!io_->read(offsetOf(miniFatChain_[k]), bytes.data(), ss_)) return miniError_ = Error::Io;
    for (std::uint32_t i = 0; i < per; ++i) miniFat_[k * per + i] = load32(bytes.data() + 4 * i);
  }
  committedMiniFat_ = miniFat_;
  pin(root.chain);
  pin(miniFatChain_);
  {
    std::unordered_set<std::uint32_t> used(fatLoc_.begin(), fatLoc_.end());
    used.insert(difatLoc_.begin(), difatLoc_.end());
    used.insert(dirChain_.begin(), dirChain_.end());
    bool shared = structureShared_;
    for (const auto* list : {&miniFatChain_, &root.chain})
      for (std::uint32_t sct : *list) shared = !used.insert(sct).second || shared;
    if (shared && !structureShared_) {
      ++damage_;
      structureShared_ = true;
    }
  }
  miniFatDirty_.assign(miniFatChain_.size(), structureShared_ ? 1 : 0);
  if (miniError_ != Error::None) {
    // Read what can be read: a mini stream as long as its chain, a mini FAT as long as its own.
    ++damage_;
    root.size = std::uint64_t(root.chain.size()) * ss_;
    miniError_ = Error::None;
  }
  return Error::None;
}

Error Engine::loadChain(Node& n) {
  if (n.chainLoaded) return n.damaged ? Error::Corrupt : Error::None;
  n.chainLoaded = true;
  n.chain.clear();
  if (n.type != kTypeStream || n.size == 0) return Error::None;
  Error e;
  std::uint64_t want;
  if (n.size < kMiniStreamCutoff) {
    ensureMini();
    want = (n.size + kMiniSectorSize - 1) / kMiniSectorSize;
    const std::uint64_t capacity = nodes_[0].chain.size() * std::uint64_t(ss_ / kMiniSectorSize);
    e = walk(miniFat_, n.start, static_cast<std::size_t>(want), capacity, n.chain);
  } else {
    want = (n.size + ss_ - 1) / ss_;
    if (want > fileSectors_) {
      e = Error::Corrupt;
    } else {
      e = walk(fat_, n.start, static_cast<std::size_t>(want), fileSectors_, n.chain);
    }
  }
  if (n.size < kMiniStreamCutoff) {
    pinMini(n.chain);
  } else {
    pin(n.chain);
  }
  if (e != Error::None || n.chain.size() < want) {
    n.damaged = true;
    ++damage_;
    return Error::Corrupt;
  }
  return Error::None;
}

Error Engine::loadChildren(std::uint32_t storage) {
  Node& s = nodes_[storage];
  if (s.children) return Error::None;
  s.children = std::make_unique<ChildIndex>();
  std::vector<std::uint32_t> stack{s.child};
  bool bad = false;
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    if (id == kNoStream) continue;
    if (id == 0 || id >= nodes_.size()) {
      bad = true;
      continue;
    }
    Node& c = nodes_[id];
    // Each entry belongs to one storage: a second claim is a cycle or a shared subtree.
    if (c.parent != kNoStream || (c.type != kTypeStorage && c.type != kTypeStream)) {
      bad = true;
      continue;
    }
    c.parent = storage;
    if (!nodes_[storage].children->emplace(c.name, id).second) bad = true;
    stack.push_back(c.left);
    stack.push_back(c.right);
  }
  if (bad) {
    ++damage_;
    if (writable_) nodes_[storage].childrenChanged = true;  // the next commit writes a sound tree
  }
  return Error::None;
}

// ---- Units of a chain ----

Error Engine::growContainer(std::uint32_t miniIndex) {
  Node& root = nodes_[0];
  const std::uint64_t needBytes = (std::uint64_t(miniIndex) + 1) * kMiniSectorSize;
  std::size_t need = static_cast<std::size_t>((needBytes + ss_ - 1) / ss_);
  if (root.chain.size() >= need) return Error::None;
  // Grown by runs of sectors rather than one at a time, so that the mini stream lies in long
  // contiguous pieces and a small stream reads with one system call.
  need = std::max(need, root.chain.size() + std::min<std::size_t>(64, root.chain.size() / 2 + 1));
  if (Error e = growChain(root, false, need); e != Error::None) return e;
  root.size = std::uint64_t(root.chain.size()) * ss_;
  markDirty(0);
  return Error::None;
}

Error Engine::growChain(Node& n, bool mini, std::size_t units) {
  while (n.chain.size() < units) {
    std::uint32_t u;
    if (Error e = mini ? allocMini(u) : allocSector(u); e != Error::None) return e;
    if (n.chain.empty()) {
      n.start = u;
      markDirty(idOf(n));
    } else if (mini) {
      setMini(n.chain.back(), u);
    } else {
      setFat(n.chain.back(), u);
    }
    n.chain.push_back(u);
  }
  return Error::None;
}

void Engine::shrinkChain(Node& n, bool mini, std::size_t units) {
  if (n.chain.size() <= units) return;
  for (std::size_t k = units; k < n.chain.size(); ++k) mini ? freeMini(n.chain[k]) : freeSector(n.chain[k]);
  n.chain.resize(units);
  if (units == 0) {
    n.start = kEndOfChain;
    markDirty(idOf(n));
  } else if (mini) {
    setMini(n.chain.back(), kEndOfChain);
  } else {
    setFat(n.chain.back(), kEndOfChain);
  }
}

Error Engine::readUnits(Node& n, bool mini, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  if (mini) {
    Node& root = nodes_[0];
    while (count > 0) {
      std::size_t k = static_cast<std::size_t>(offset / kMiniSectorSize);
      const std::uint32_t inside = static_cast<std::uint32_t>(offset % kMiniSectorSize);
      if (k >= n.chain.size()) return Error::Corrupt;
      std::size_t len = std::min<std::size_t>(kMiniSectorSize - inside, count);
      const std::uint32_t first = n.chain[k];
      while (len < count && k + 1 < n.chain.size() && n.chain[k + 1] == n.chain[k] + 1) {
        ++k;
        len += std::min<std::size_t>(kMiniSectorSize, count - len);
      }
      if (Error e = readUnits(root, false, std::uint64_t(first) * kMiniSectorSize + inside, out, len);
          e != Error::None)
        return e;
      out += len;
      offset += len;
      count -= len;
    }
    return Error::None;
  }
  while (count > 0) {
    std::size_t k = static_cast<std::size_t>(offset >> shift_);
    const std::uint32_t inside = static_cast<std::uint32_t>(offset & (ss_ - 1));
    if (k >= n.chain.size()) return Error::Corrupt;
    const std::uint32_t s = n.chain[k];
    std::size_t len = std::min<std::size_t>(ss_ - inside, count);
    if (const std::uint8_t* page = cached(s)) {
      std::memcpy(out, page + inside, len);
    } else {
      while (len < count && k + 1 < n.chain.size() && n.chain[k + 1] == n.chain[k] + 1 &&
             !cached(n.chain[k + 1])) {
        ++k;
        len += std::min<std::size_t>(ss_, count - len);
      }
      if (!io_->read(offsetOf(s) + inside, out, len)) return Error::Io;
    }
    out += len;
    offset += len;
    count -= len;
  }
  return Error::None;
}

// Makes unit k of a chain one this transaction may overwrite, copying the old contents when the
// caller keeps part of them.
Error Engine::writeUnits(Node& n, bool mini, std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  const std::uint32_t unit = mini ? kMiniSectorSize : ss_;
  while (count > 0) {
    const std::size_t k = static_cast<std::size_t>(offset / unit);
    const std::uint32_t inside = static_cast<std::uint32_t>(offset % unit);
    const std::size_t len = std::min<std::size_t>(unit - inside, count);
    if (k >= n.chain.size()) return Error::Corrupt;
    std::uint32_t u = n.chain[k];
    if (!(mini ? miniFresh(u) : fatFresh(u))) {
      std::uint32_t fresh;
      if (Error e = mini ? allocMini(fresh) : allocSector(fresh); e != Error::None) return e;
      if (len < unit) {
        std::uint8_t old[kMiniSectorSize];
        if (mini) {
          if (Error e = readUnits(nodes_[0], false, std::uint64_t(u) * unit, old, unit); e != Error::None) return e;
          if (Error e = writeUnits(nodes_[0], false, std::uint64_t(fresh) * unit, old, unit); e != Error::None)
            return e;
        } else if (!io_->read(offsetOf(u), cached(fresh), ss_)) {
          return Error::Io;
        }
      }
      const std::uint32_t after = k + 1 < n.chain.size() ? n.chain[k + 1] : kEndOfChain;
      if (mini) {
        setMini(fresh, after);
        if (k > 0) setMini(n.chain[k - 1], fresh);
        freeMini(u);
      } else {
        setFat(fresh, after);
        if (k > 0) setFat(n.chain[k - 1], fresh);
        freeSector(u);
      }
      if (k == 0) {
        n.start = fresh;
        markDirty(idOf(n));
      }
      n.chain[k] = fresh;
      u = fresh;
    }
    if (mini) {
      if (Error e = writeUnits(nodes_[0], false, std::uint64_t(u) * unit + inside, data, len); e != Error::None)
        return e;
    } else {
      std::uint8_t* page;
      if (Error e = pageFor(u, page); e != Error::None) return e;
      std::memcpy(page + inside, data, len);
    }
    data += len;
    offset += len;
    count -= len;
  }
  return Error::None;
}

Error Engine::readStream(std::uint32_t id, std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  Node& n = nodes_[id];
  if (Error e = loadChain(n); e != Error::None) return e;
  if (offset >= n.size) return Error::None;
  const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(count, n.size - offset));
  if (n.size < kMiniStreamCutoff) {
    if (Error e = ensureMini(); e != Error::None) return e;
  }
  if (Error e = readUnits(n, n.size < kMiniStreamCutoff, offset, static_cast<std::uint8_t*>(buffer), len);
      e != Error::None)
    return e;
  got = len;
  return Error::None;
}

Error Engine::writeBytes(std::uint32_t id, std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  if (Error e = maybeFlush(); e != Error::None) return e;
  const std::uint64_t end = offset + count;
  Node& n = nodes_[id];
  if (Error e = loadChain(n); e != Error::None) return e;
  const std::uint64_t newSize = std::max(n.size, end);
  if (newSize >= kMaxStreamSize3) return Error::Unsupported;
  if (n.size < kMiniStreamCutoff && newSize < kMiniStreamCutoff) {
    if (Error e = ensureMini(); e != Error::None) return e;
  }
  if (n.size < kMiniStreamCutoff && newSize >= kMiniStreamCutoff && n.size > 0) {
    // Out of the mini stream: the stream moves to sectors of its own.
    if (Error e = ensureMini(); e != Error::None) return e;
    std::vector<std::uint8_t> old(static_cast<std::size_t>(n.size));
    if (Error e = readUnits(n, true, 0, old.data(), old.size()); e != Error::None) return e;
    shrinkChain(n, true, 0);
    n.start = kEndOfChain;
    if (Error e = growChain(n, false, static_cast<std::size_t>((newSize + ss_ - 1) / ss_)); e != Error::None)
      return e;
    if (Error e = writeUnits(n, false, 0, old.data(), old.size()); e != Error::None) return e;
  }
  const bool mini = newSize < kMiniStreamCutoff;
  const std::uint32_t unit = mini ? kMiniSectorSize : ss_;
  if (Error e = growChain(n, mini, static_cast<std::size_t>((newSize + unit - 1) / unit)); e != Error::None)
    return e;
  if (Error e = writeUnits(n, mini, offset, data, count); e != Error::None) return e;
  n.size = newSize;
  markDirty(id);
  return Error::None;
}

Error Engine::writeStream(std::uint32_t id, std::uint64_t offset, const void* data, std::size_t count) {
  if (!writable_) return Error::AccessDenied;
  if (count == 0) return Error::None;
  if (offset >= kMaxStreamSize3 || count >= kMaxStreamSize3 - offset) return Error::Unsupported;
  const Node& n = nodes_[id];
  // A write beyond the end fills the gap with zeros first.
  if (offset > n.size) {
    if (Error e = setStreamSize(id, offset); e != Error::None) return e;
  }
  return writeBytes(id, offset, static_cast<const std::uint8_t*>(data), count);
}

Error Engine::setStreamSize(std::uint32_t id, std::uint64_t size) {
  if (!writable_) return Error::AccessDenied;
  if (size >= kMaxStreamSize3) return Error::Unsupported;
  Node& n = nodes_[id];
  if (Error e = loadChain(n); e != Error::None) return e;
  if (size == n.size) return Error::None;
  if (size > n.size) {
    static const std::vector<std::uint8_t> zeros(kCopyChunk, 0);
    while (n.size < size) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - n.size));
      if (Error e = writeBytes(id, n.size, zeros.data(), part); e != Error::None) return e;
    }
    return Error::None;
  }
  if (n.size >= kMiniStreamCutoff && size < kMiniStreamCutoff) {
    // Back into the mini stream.
    if (Error e = ensureMini(); e != Error::None) return e;
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(size));
    if (Error e = readUnits(n, false, 0, keep.data(), keep.size()); e != Error::None) return e;
    shrinkChain(n, false, 0);
    n.size = 0;
    markDirty(id);
    return keep.empty() ? Error::None : writeBytes(id, 0, keep.data(), keep.size());
  }
  const bool mini = size < kMiniStreamCutoff;
  const std::uint32_t unit = mini ? kMiniSectorSize : ss_;
  shrinkChain(n, mini, static_cast<std::size_t>((size + unit - 1) / unit));
  n.size = size;
  markDirty(id);
  return Error::None;
}

// ---- The directory tree ----

Error Engine::find(std::uint32_t storage, const std::u16string& name, std::uint32_t& id) {
  if (Error e = loadChildren(storage); e != Error::None) return e;
  const ChildIndex& index = *nodes_[storage].children;
  auto it = index.find(name);
  if (it == index.end()) return Error::NotFound;
  id = it->second;
  return Error::None;
}

Error Engine::listChildren(std::uint32_t storage, std::vector<std::uint32_t>& ids) {
  if (Error e = loadChildren(storage); e != Error::None) return e;
  ids.clear();
  for (const auto& [name, id] : *nodes_[storage].children) ids.push_back(id);
  return Error::None;
}

Error Engine::addNode(std::uint32_t parent, const std::u16string& name, std::uint8_t type, std::uint32_t& id) {
  if (!writable_) return Error::AccessDenied;
  if (!validName(name)) return Error::InvalidName;
  if (Error e = loadChildren(parent); e != Error::None) return e;
  if (nodes_[parent].children->count(name)) return Error::Exists;
  if (!freeIds_.empty()) {
    id = freeIds_.back();
    freeIds_.pop_back();
  } else {
    if (nodes_.size() >= kMaxRegularSector) return Error::Io;
    id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& n = nodes_[id];
  n = Node{};
  n.name = name;
  n.type = type;
  n.serial = ++nextSerial_;
  n.parent = parent;
  n.chainLoaded = true;
  n.start = type == kTypeStream ? kEndOfChain : 0;
  if (type == kTypeStorage) n.children = std::make_unique<ChildIndex>();
  nodes_[parent].children->emplace(name, id);
  nodes_[parent].childrenChanged = true;
  markDirty(id);
  return Error::None;
}

void Engine::freeNode(std::uint32_t id) {
  nodes_[id] = Node{};
  markDirty(id);
  freeIds_.push_back(id);
}

Error Engine::destroy(std::uint32_t parent, const std::u16string& name) {
  if (!writable_) return Error::AccessDenied;
  std::uint32_t id;
  if (Error e = find(parent, name, id); e != Error::None) return e;
  nodes_[parent].children->erase(name);
  nodes_[parent].childrenChanged = true;
  changed_ = true;
  std::vector<std::uint32_t> stack{id};
  while (!stack.empty()) {
    const std::uint32_t x = stack.back();
    stack.pop_back();
    Node& n = nodes_[x];
    if (n.type == kTypeStorage) {
      loadChildren(x);
      for (const auto& [childName, child] : *nodes_[x].children) stack.push_back(child);
    } else if (n.type == kTypeStream) {
      const bool mini = n.size < kMiniStreamCutoff;
      if (mini) ensureMini();
      loadChain(n);  // a damaged stream frees what could be followed of it
      shrinkChain(n, mini, 0);
    }
    freeNode(x);
  }
  return Error::None;
}

Error Engine::rename(std::uint32_t parent, const std::u16string& oldName, const std::u16string& newName) {
  if (!writable_) return Error::AccessDenied;
  if (!validName(newName)) return Error::InvalidName;
  std::uint32_t id;
  if (Error e = find(parent, oldName, id); e != Error::None) return e;
  ChildIndex& index = *nodes_[parent].children;
  if (compareNames(oldName, newName) != 0 && index.count(newName)) return Error::Exists;
  index.erase(oldName);
  nodes_[id].name = newName;
  index.emplace(newName, id);
  nodes_[parent].childrenChanged = true;
  markDirty(id);
  return Error::None;
}

bool Engine::isWithin(std::uint32_t id, std::uint32_t ancestor) const {
  // Parents are set only by loading, which claims every entry once, so this ends.
  for (std::size_t steps = 0; id != kNoStream && steps <= nodes_.size(); ++steps) {
    if (id == ancestor) return true;
    id = nodes_[id].parent;
  }
  return false;
}

void Engine::copyMetadata(std::uint32_t to, const Node& from) {
  Node& n = nodes_[to];
  n.clsid = from.clsid;
  n.stateBits = from.stateBits;
  n.created = from.created;
  n.modified = from.modified;
  markDirty(to);
}

// The sibling tree of a storage, laid out from its sorted names: split at the middle, so that all
// levels but the last are full; the last level is red and the rest black, which meets the rules of
// a red-black tree.
void Engine::layoutTree(std::uint32_t storage) {
  std::vector<std::uint32_t> ids;
  ids.reserve(nodes_[storage].children->size());
  for (const auto& [name, id] : *nodes_[storage].children) ids.push_back(id);
  std::size_t levels = 0;
  for (std::size_t n = ids.size(); n > 0; n >>= 1) ++levels;
  struct Range {
    std::size_t lo, hi, depth;
    std::uint32_t* link;
    std::uint32_t owner;
  };
  std::uint32_t top = kNoStream;
  std::vector<Range> stack{{0, ids.size(), 0, &top, storage}};
  while (!stack.empty()) {
    const Range r = stack.back();
    stack.pop_back();
    std::uint32_t value = kNoStream;
    if (r.lo < r.hi) {
      const std::size_t mid = r.lo + (r.hi - r.lo) / 2;
      value = ids[mid];
      Node& n = nodes_[value];
      const std::uint8_t color = (levels > 1 && r.depth + 1 == levels) ? kRed : kBlack;
      if (n.color != color) {
        n.color = color;
        markDirty(value);
      }
      stack.push_back({r.lo, mid, r.depth + 1, &n.left, value});
      stack.push_back({mid + 1, r.hi, r.depth + 1, &n.right, value});
    }
    if (*r.link != value) {
      *r.link = value;
      markDirty(r.owner);
    }
  }
  Node& s = nodes_[storage];
  if (s.child != top) {
    s.child = top;
    markDirty(storage);
  }
  s.childrenChanged = false;
}

EntryStat Engine::statOf(std::uint32_t id) const {
  const Node& n = nodes_[id];
  EntryStat st;
  st.name = n.name;
  st.type = n.type == kTypeRoot ? EntryType::Root : n.type == kTypeStorage ? EntryType::Storage : EntryType::Stream;
  st.size = n.type == kTypeStream ? n.size : 0;
  st.created = n.created;
  st.modified = n.modified;
  std::memcpy(st.clsid, n.clsid.data(), 16);
  return st;
}

// ---- Commit ----

// Moves table sector k of `chain` to a fresh sector, linking it in its place.
Error Engine::relocate(std::vector<std::uint32_t>& chain, std::size_t k, std::uint32_t& s) {
  if (Error e = allocSector(s); e != Error::None) return e;
  const std::uint32_t old = chain[k];
  chain[k] = s;
  freeSector(old);
  return Error::None;
}

Error Engine::layoutMiniFat() {
  if (!miniLoaded_) return Error::None;
  const std::uint32_t per = ss_ / 4;
  std::size_t extent = miniFat_.size();
  while (extent > 0 && miniFat_[extent - 1] == kFreeSector) --extent;
  // The table covers the whole mini stream, free mini sectors too: readers insist on it.
  extent = std::max<std::size_t>(extent, static_cast<std::size_t>(nodes_[0].size / kMiniSectorSize));
  const std::size_t need = (extent + per - 1) / per;
  bool any = miniFatChain_.size() < need;
  for (std::size_t k = 0; k < miniFatChain_.size() && !any; ++k)
    any = k < miniFatDirty_.size() && miniFatDirty_[k];
  if (!any) return Error::None;
  // Whole sectors of the table are rewritten; its length never shrinks, so that readers that
  // compare it with the mini stream's size stay content.
  for (std::size_t k = 0; k < miniFatChain_.size(); ++k) {
    if ((k < miniFatDirty_.size() && miniFatDirty_[k]) && !fatFresh(miniFatChain_[k])) {
      std::uint32_t s;
      if (Error e = relocate(miniFatChain_, k, s); e != Error::None) return e;
    }
  }
  while (miniFatChain_.size() < need) {
    std::uint32_t s;
    if (Error e = allocSector(s); e != Error::None) return e;
    miniFatChain_.push_back(s);
  }
  for (std::size_t k = 0; k < miniFatChain_.size(); ++k) {
    const std::uint32_t s = miniFatChain_[k];
    setFat(s, k + 1 < miniFatChain_.size() ? miniFatChain_[k + 1] : kEndOfChain);
    if (!fatFresh(s)) continue;
    std::uint8_t* page = newPage(s);
    for (std::uint32_t i = 0; i < per; ++i) {
      const std::size_t index = k * per + i;
      store32(page + 4 * i, index < miniFat_.size() ? miniFat_[index] : kFreeSector);
    }
  }
  firstMiniFat_ = miniFatChain_.empty() ? kEndOfChain : miniFatChain_[0];
  miniFatCount_ = static_cast<std::uint32_t>(miniFatChain_.size());
  return Error::None;
}

Error Engine::layoutDirectory() {
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].childrenChanged && nodes_[i].children) layoutTree(static_cast<std::uint32_t>(i));
  const Node& root = nodes_[0];
  if (miniLoaded_) {
    const std::uint32_t start = root.chain.empty() ? kEndOfChain : root.chain[0];
    if (root.start != start) {
      nodes_[0].start = start;
      markDirty(0);
    }
  }
  const std::size_t perSector = ss_ / kDirEntrySize;
  const std::size_t need = (nodes_.size() + perSector - 1) / perSector;
  if (dirDirty_.size() < need) dirDirty_.resize(need, 0);
  for (std::size_t k = 0; k < dirChain_.size(); ++k) {
    if (dirDirty_[k] && !fatFresh(dirChain_[k])) {
      std::uint32_t s;
      if (Error e = relocate(dirChain_, k, s); e != Error::None) return e;
    }
  }
  while (dirChain_.size() < need) {
    std::uint32_t s;
    if (Error e = allocSector(s); e != Error::None) return e;
    dirChain_.push_back(s);
  }
  for (std::size_t k = 0; k < dirChain_.size(); ++k) {
    const std::uint32_t s = dirChain_[k];
    setFat(s, k + 1 < dirChain_.size() ? dirChain_[k + 1] : kEndOfChain);
    if (!fatFresh(s)) continue;
    std::uint8_t* page = newPage(s);
    for (std::size_t i = 0; i < perSector; ++i) {
      const std::size_t id = k * perSector + i;
      static const Node kUnused;
      encodeNode(id < nodes_.size() ? nodes_[id] : kUnused, page + i * kDirEntrySize);
    }
  }
  return Error::None;
}

Error Engine::layoutFat() {
  const std::uint32_t per = ss_ / 4;
  const std::uint32_t perDifat = per - 1;
  for (int round = 0;; ++round) {
    bool moved = false;
    std::size_t extent = fat_.size();
    while (extent > 0 && fat_[extent - 1] == kFreeSector) --extent;
    while (std::size_t(fatLoc_.size()) * per < extent) {
      std::uint32_t s;
      if (Error e = allocSector(s); e != Error::None) return e;
      setFat(s, kFatSector);
      fatLoc_.push_back(s);
      extent = std::max<std::size_t>(extent, std::size_t(s) + 1);
      moved = true;
    }
    const std::size_t needDifat = fatLoc_.size() > kHeaderDifatEntries
                                      ? (fatLoc_.size() - kHeaderDifatEntries + perDifat - 1) / perDifat
                                      : 0;
    while (difatLoc_.size() < needDifat) {
      std::uint32_t s;
      if (Error e = allocSector(s); e != Error::None) return e;
      setFat(s, kDifatSector);
      difatLoc_.push_back(s);
      moved = true;
    }
    if (fatDirty_.size() < fatLoc_.size()) fatDirty_.resize(fatLoc_.size(), 0);
    for (std::size_t k = 0; k < fatLoc_.size(); ++k) {
      if (!fatDirty_[k] || fatFresh(fatLoc_[k])) continue;
      std::uint32_t s;
      if (Error e = allocSector(s); e != Error::None) return e;
      setFat(s, kFatSector);
      setFat(fatLoc_[k], kFreeSector);
      fatLoc_[k] = s;
      moved = true;
    }
    // The DIFAT sectors change when any FAT sector they list moved; all of them are rewritten then,
    // since each also names the next.
    bool difatChanged = fatLoc_.size() != committedFatLoc_.size();
    for (std::size_t k = kHeaderDifatEntries; k < fatLoc_.size() && !difatChanged; ++k)
      difatChanged = fatLoc_[k] != committedFatLoc_[k];
    if (difatChanged) {
      for (std::uint32_t& d : difatLoc_) {
        if (fatFresh(d)) continue;
        std::uint32_t s;
        if (Error e = allocSector(s); e != Error::None) return e;
        setFat(s, kDifatSector);
        setFat(d, kFreeSector);
        d = s;
        moved = true;
      }
    }
    if (!moved) break;
    if (round > 64) return Error::Io;  // cannot happen: each round only moves committed sectors
  }
  for (std::size_t k = 0; k < fatLoc_.size(); ++k) {
    if (!fatFresh(fatLoc_[k])) continue;
    std::uint8_t* page = newPage(fatLoc_[k]);
    for (std::uint32_t i = 0; i < per; ++i) {
      const std::size_t index = k * per + i;
      store32(page + 4 * i, index < fat_.size() ? fat_[index] : kFreeSector);
    }
  }
  for (std::size_t j = 0; j < difatLoc_.size(); ++j) {
    if (!fatFresh(difatLoc_[j])) continue;
    std::uint8_t* page = newPage(difatLoc_[j]);
    for (std::uint32_t i = 0; i < perDifat; ++i) {
      const std::size_t index = kHeaderDifatEntries + j * perDifat + i;
      store32(page + 4 * i, index < fatLoc_.size() ? fatLoc_[index] : kFreeSector);
    }
    store32(page + 4 * perDifat, j + 1 < difatLoc_.size() ? difatLoc_[j + 1] : kEndOfChain);
  }
  return Error::None;
}

Error Engine::writeHeader() {
  std::uint8_t h[kHeaderSize] = {};
  std::memcpy(h + kHeaderSignature, kSignature, sizeof kSignature);
  store16(h + kHeaderMinorVersion, kMinorVersion);
  store16(h + kHeaderMajorVersion, kMajorVersion3);
  store16(h + kHeaderByteOrder, kByteOrderMark);
  store16(h + kHeaderSectorShift, kSectorShift3);
  store16(h + kHeaderMiniSectorShift, kMiniSectorShift);
  store32(h + kHeaderDirSectorCount, 0);
  store32(h + kHeaderFatSectorCount, static_cast<std::uint32_t>(fatLoc_.size()));
  store32(h + kHeaderFirstDirSector, dirChain_[0]);
  store32(h + kHeaderMiniCutoff, kMiniStreamCutoff);
  store32(h + kHeaderFirstMiniFat, miniFatCount_ ? firstMiniFat_ : kEndOfChain);
  store32(h + kHeaderMiniFatCount, miniFatCount_);
  store32(h + kHeaderFirstDifat, difatLoc_.empty() ? kEndOfChain : difatLoc_[0]);
  store32(h + kHeaderDifatCount, static_cast<std::uint32_t>(difatLoc_.size()));
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    store32(h + kHeaderDifat + 4 * i, i < fatLoc_.size() ? fatLoc_[i] : kFreeSector);
  return io_->write(0, h, kHeaderSize) ? Error::None : Error::Io;
}

// Everything new goes to sectors the last commit does not use; the header, written after this and
// on its own, is what switches the file from the old state to the new one.
Error Engine::writeNewState() {
  if (Error e = layoutMiniFat(); e != Error::None) return e;
  if (Error e = layoutDirectory(); e != Error::None) return e;
  if (Error e = layoutFat(); e != Error::None) return e;
  if (Error e = flushPages(); e != Error::None) return e;
  return io_->sync() ? Error::None : Error::Io;
}

Error Engine::commit() {
  if (broken_) return Error::Io;
  if (!writable_ || !changed_) return Error::None;
  if (Error e = writeNewState(); e != Error::None) {
    // Typically a full disk. The file still holds the last committed state, but it may have grown
    // by everything written for the new one, up to the last free byte of the disk. That space goes
    // back. The changes go with it: some of them may have lain in the sectors cut off, or in
    // writes the failed sync could not make durable, so no later commit could carry them safely.
    (void)dropChanges();
    return e;
  }
  if (Error e = writeHeader(); e != Error::None) return e;
  if (!io_->sync()) return Error::Io;

  // The new state is the committed one: what the old one used is free from now on.
  std::size_t extent = fat_.size();
  while (extent > 0 && fat_[extent - 1] == kFreeSector) --extent;
  const std::uint64_t length = (std::uint64_t(extent) + 1) * ss_;
  if (io_->size() > length) (void)io_->truncate(length);  // only unused sectors go
  committedBytes_ = io_->size();
  committedFat_ = fat_;
  committedFatLoc_ = fatLoc_;
  committedMiniFat_ = miniFat_;
  std::fill(fatDirty_.begin(), fatDirty_.end(), 0);
  std::fill(miniFatDirty_.begin(), miniFatDirty_.end(), 0);
  std::fill(dirDirty_.begin(), dirDirty_.end(), 0);
  committedSerial_.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) committedSerial_[i] = nodes_[i].serial;
  fileSectors_ = std::max<std::uint64_t>(fileSectors_, extent);
  cursor_ = miniCursor_ = 0;
  recycled_.clear();
  recycledMini_.clear();
  changed_ = false;
  return Error::None;
}

Error Engine::revert() {
  if (broken_) return Error::Io;
  if (!writable_ || !changed_) return Error::None;
  return dropChanges();
}

Error Engine::dropChanges() {
  giveBackSpace();
  pages_.clear();
  freeSlots_.clear();
  slotsUsed_ = 0;
  const std::vector<std::uint64_t> serials = committedSerial_;
  if (load() != Error::None) {
    broken_ = true;
    return Error::Io;
  }
  // Elements that were there at the last commit keep their handles.
  for (std::size_t i = 0; i < nodes_.size() && i < serials.size(); ++i)
    if (nodes_[i].type != kTypeUnused) nodes_[i].serial = serials[i];
  committedSerial_ = serials;
  committedSerial_.resize(nodes_.size());
  return Error::None;
}

// ---------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------

struct EngineAccess {
  static Storage root(std::shared_ptr<Engine> engine) {
    Storage s;
    s.writable_ = engine->writable();
    s.generation_ = engine->serialOf(0);
    s.engine_ = std::move(engine);
    s.entry_ = 0;
    s.root_ = true;
    return s;
  }
  static Engine* engine(const Storage& s) { return s.engine_.get(); }
};

namespace {

Result<Storage> openWith(std::unique_ptr<Backing> io, OpenMode mode) {
  auto engine = std::make_shared<Engine>(std::move(io), mode.access == Access::ReadWrite, mode.transacted);
  if (Error e = engine->load(); e != Error::None) return {{}, e};
  return {EngineAccess::root(std::move(engine)), Error::None};
}

Result<Storage> createWith(std::unique_ptr<Backing> io, OpenMode mode) {
  auto engine = std::make_shared<Engine>(std::move(io), true, mode.transacted);
  engine->initEmpty();
  if (Error e = engine->commit(); e != Error::None) return {{}, e};
  return {EngineAccess::root(std::move(engine)), Error::None};
}

Error errnoError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return Error::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return Error::AccessDenied;
    case EISDIR: return Error::NotCompound;
    default: return Error::Io;
  }
}

// A lock that fails at once when another open of the file holds a conflicting one.
Error lockFile(int fd, bool exclusive) {
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Error::Locked : Error::Io;
  }
  return Error::None;
}

}  // namespace

Result<Storage> Storage::open(const std::string& path, OpenMode mode) {
  const bool write = mode.access == Access::ReadWrite;
  const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return {{}, errnoError(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {{}, Error::NotCompound};
  }
  if (Error e = lockFile(fd, write); e != Error::None) {
    ::close(fd);
    return {{}, e};
  }
  return openWith(std::make_unique<FileBacking>(fd), mode);
}

// Files this engine makes are readable and writable by their owner only.
constexpr mode_t kNewFileMode = 0600;

Result<Storage> Storage::create(const std::string& path, OpenMode mode) {
  // The old file stays locked by us until the new one has taken its name, so nobody who holds it
  // open is overwritten, and the new file appears whole or not at all.
  int oldFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (oldFd >= 0) {
    if (Error e = lockFile(oldFd, true); e != Error::None) {
      ::close(oldFd);
      return {{}, e};
    }
  }
  static std::uint64_t counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = path;
    temp += ".tmp";
    temp += std::to_string(::getpid());
    temp += '-';
    temp += std::to_string(++counter);
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  // The file is its owner's alone (a thumbnail cache shows what pictures one has), whatever the
  // umask; the temporary is that from its first byte.
  if (fd >= 0) (void)::fchmod(fd, kNewFileMode);
  if (fd < 0) {
    const Error e = errnoError(errno);
    if (oldFd >= 0) ::close(oldFd);
    return {{}, e};
  }
  if (Error e = lockFile(fd, true); e != Error::None) {
    ::close(fd);
    ::unlink(temp.c_str());
    if (oldFd >= 0) ::close(oldFd);
    return {{}, e};
  }
  auto result = createWith(std::make_unique<FileBacking>(fd), mode);
  if (result && ::rename(temp.c_str(), path.c_str()) != 0) result = {{}, errnoError(errno)};
  if (!result) ::unlink(temp.c_str());
  if (oldFd >= 0) ::close(oldFd);
  return result;
}

Result<Storage> openInMemory(std::shared_ptr<MemoryFile> file, OpenMode mode) {
  return openWith(std::make_unique<MemoryBacking>(std::move(file)), mode);
}

Result<Storage> createInMemory(std::shared_ptr<MemoryFile> file, OpenMode mode) {
  file->bytes.clear();
  return createWith(std::make_unique<MemoryBacking>(std::move(file)), mode);
}

std::size_t damageCount(const Storage& handle) {
  const Engine* engine = EngineAccess::engine(handle);
  return engine ? engine->damage() : 0;
}

// ---- Storage ----

#define CFB_CHECK_HANDLE(error_value)                                          \
  do {                                                                         \
    if (!engine_) return error_value(Error::Reverted);                         \
    if (Error e_ = engine_->check(entry_, generation_); e_ != Error::None)     \
      return error_value(e_);                                                  \
  } while (0)

namespace {
template <typename T>
Result<T> fail(Error e) {
  return {{}, e};
}
Error plain(Error e) { return e; }
}  // namespace

Result<Storage> Storage::openStorage(const std::u16string& name, OpenMode mode) const {
  CFB_CHECK_HANDLE(fail<Storage>);
  if (mode.access == Access::ReadWrite && !writable_) return fail<Storage>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->find(entry_, name, id); e != Error::None) return fail<Storage>(e);
  if (engine_->node(id).type != kTypeStorage) return fail<Storage>(Error::NotFound);
  Storage s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = mode.access == Access::ReadWrite;
  return {s, Error::None};
}

Result<Storage> Storage::createStorage(const std::u16string& name, OpenMode mode) {
  CFB_CHECK_HANDLE(fail<Storage>);
  if (!writable_) return fail<Storage>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->addNode(entry_, name, kTypeStorage, id); e != Error::None) return fail<Storage>(e);
  Storage s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = true;  // what one creates one may fill, whatever the mode says
  (void)mode;
  return {s, Error::None};
}

Result<Stream> Storage::openStream(const std::u16string& name, OpenMode mode) const {
  CFB_CHECK_HANDLE(fail<Stream>);
  if (mode.access == Access::ReadWrite && !writable_) return fail<Stream>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->find(entry_, name, id); e != Error::None) return fail<Stream>(e);
  if (engine_->node(id).type != kTypeStream) return fail<Stream>(Error::NotFound);
  Stream s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = mode.access == Access::ReadWrite;
  return {s, Error::None};
}

Result<Stream> Storage::createStream(const std::u16string& name, OpenMode mode) {
  CFB_CHECK_HANDLE(fail<Stream>);
  if (!writable_) return fail<Stream>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->addNode(entry_, name, kTypeStream, id); e != Error::None) return fail<Stream>(e);
  Stream s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = true;
  (void)mode;
  return {s, Error::None};
}

std::optional<EntryStat> Storage::stat(const std::u16string& name) const {
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return std::nullopt;
  std::uint32_t id;
  if (engine_->find(entry_, name, id) != Error::None) return std::nullopt;
  return engine_->statOf(id);
}

EntryStat Storage::stat() const {
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return {};
  return engine_->statOf(entry_);
}

std::vector<EntryStat> Storage::enumerate() const {
  std::vector<EntryStat> out;
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return out;
  std::vector<std::uint32_t> ids;
  if (engine_->listChildren(entry_, ids) != Error::None) return out;
  out.reserve(ids.size());
  for (std::uint32_t id : ids) out.push_back(engine_->statOf(id));
  return out;
}

Error Storage::destroyElement(const std::u16string& name) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->destroy(entry_, name);
}

Error Storage::renameElement(const std::u16string& oldName, const std::u16string& newName) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->rename(entry_, oldName, newName);
}

Error Storage::copyTo(Storage& target) const {
  CFB_CHECK_HANDLE(plain);
  if (!target.engine_) return Error::Reverted;
  if (Error e = target.engine_->check(target.entry_, target.generation_); e != Error::None) return e;
  if (!target.writable_ || !target.engine_->writable()) return Error::AccessDenied;
  Engine& from = *engine_;
  Engine& to = *target.engine_;
  // Copying a storage into itself or below itself would never end.
  if (&from == &to && from.isWithin(target.entry_, entry_)) return Error::AccessDenied;

  struct Job {
    std::uint32_t source;
    std::uint32_t targetParent;
  };
  std::vector<Job> jobs;
  std::vector<std::uint32_t> ids;
  if (Error e = from.listChildren(entry_, ids); e != Error::None) return e;
  for (std::uint32_t id : ids) {
    const std::u16string name = from.node(id).name;
    std::uint32_t existing;
    if (to.find(target.entry_, name, existing) == Error::None) {
      if (&from == &to && from.isWithin(entry_, existing)) return Error::AccessDenied;
      if (Error e = to.destroy(target.entry_, name); e != Error::None) return e;
    }
    jobs.push_back({id, target.entry_});
  }
  std::vector<std::uint8_t> buffer;
  while (!jobs.empty()) {
    const Job job = jobs.back();
    jobs.pop_back();
    const std::u16string name = from.node(job.source).name;
    const std::uint8_t type = from.node(job.source).type;
    std::uint32_t made;
    if (Error e = to.addNode(job.targetParent, name, type, made); e != Error::None) return e;
    to.copyMetadata(made, from.node(job.source));
    if (from.node(job.source).type == kTypeStorage) {
      if (Error e = from.listChildren(job.source, ids); e != Error::None) return e;
      for (std::uint32_t id : ids) jobs.push_back({id, made});
      continue;
    }
    const std::uint64_t size = from.node(job.source).size;
    for (std::uint64_t at = 0; at < size;) {
      buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - at)));
      std::size_t got = 0;
      if (Error e = from.readStream(job.source, at, buffer.data(), buffer.size(), got); e != Error::None)
        return e;
      if (got == 0) return Error::Corrupt;
      if (Error e = to.writeStream(made, at, buffer.data(), got); e != Error::None) return e;
      at += got;
    }
  }
  return Error::None;
}

Error Storage::commit() {
  CFB_CHECK_HANDLE(plain);
  return root_ ? engine_->commit() : Error::None;
}

Error Storage::revert() {
  CFB_CHECK_HANDLE(plain);
  if (!root_ || !engine_->transacted()) return Error::None;
  return engine_->revert();
}

void Storage::release() {
  if (engine_ && root_ && engine_->writable() && !engine_->transacted()) (void)engine_->commit();
  engine_.reset();
}

// ---- Stream ----

std::uint64_t Stream::size() const {
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return 0;
  return engine_->node(entry_).size;
}

Result<std::size_t> Stream::read(std::uint64_t offset, void* buffer, std::size_t count) const {
  CFB_CHECK_HANDLE(fail<std::size_t>);
  std::size_t got = 0;
  const Error e = engine_->readStream(entry_, offset, buffer, count, got);
  return {got, e};
}

Result<std::vector<std::uint8_t>> Stream::readAll(std::uint64_t limit) const {
  CFB_CHECK_HANDLE(fail<std::vector<std::uint8_t>>);
  // The chain is followed before anything is allocated: a size the file cannot hold is refused.
  std::size_t none = 0;
  if (Error e = engine_->readStream(entry_, 0, nullptr, 0, none); e != Error::None)
    return fail<std::vector<std::uint8_t>>(e);
  const std::uint64_t size = engine_->node(entry_).size;
  if (size > limit) return fail<std::vector<std::uint8_t>>(Error::Unsupported);
  Result<std::vector<std::uint8_t>> result;
  result.value.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  result.error = engine_->readStream(entry_, 0, result.value.data(), result.value.size(), got);
  result.value.resize(got);
  return result;
}

Error Stream::write(std::uint64_t offset, const void* data, std::size_t count) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->writeStream(entry_, offset, data, count);
}

Error Stream::setSize(std::uint64_t size) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->setStreamSize(entry_, size);
}

Error Stream::commit() {
  CFB_CHECK_HANDLE(plain);
  return Error::None;
}

#undef CFB_CHECK_HANDLE

// ---- Names ----

std::u16string toName(const std::string& text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > text.size()) len = 1;  // a cut-off sequence: its bytes stand for themselves
    std::uint32_t cp = len == 1 ? c : (c & (0x7Fu >> len));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string fromName(const std::u16string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t cp = name[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace corvane8::cfb
