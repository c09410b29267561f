#pragma once
// The engine of one open compound file, shared by the source files of its concerns:
//   compound_file_header.*     the 512-byte header and the DIFAT
//   compound_file_table.*      AllocationTable, which serves the FAT and the mini FAT
//   compound_file_directory.*  entries, sibling trees, free entries
//   compound_file_pages.cpp    fresh sectors kept in memory and written out in runs
//   compound_file_streams.cpp  stream reads, writes and sizes, in sectors or in the mini stream
//   compound_file_commit.cpp   loading the committed state, laying out and writing a new one
//   compound_file.cpp          the handles (Storage, Stream) and opening files
// Internal to the engine.

#include "platform/compound_file.h"
#include "platform/compound_file_backing.h"
#include "platform/compound_file_directory.h"
#include "platform/compound_file_format.h"
#include "platform/compound_file_header.h"
#include "platform/compound_file_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvane8::cfb {

// Sectors this transaction allocated, held in memory until they are written out in long runs (at
// the latest when 16 MB have piled up, and at the commit).
class SectorPages {
 public:
  void setSectorSize(std::uint32_t size) { ss_ = size; }
  bool empty() const { return pages_.empty(); }
  std::size_t bytes() const { return pages_.size() * ss_; }
  std::uint8_t* find(std::uint32_t s) {
    if (pages_.empty()) return nullptr;
    auto it = pages_.find(s);
    return it == pages_.end() ? nullptr : slot(it->second);
  }
  // A zeroed page for sector s.
  std::uint8_t* add(std::uint32_t s);
  void drop(std::uint32_t s);
  void clear();
  // Writes every page to its sector and empties the cache.
  Error flush(Backing& io, std::uint32_t sectorShift);

 private:
  static constexpr std::size_t kPagesPerChunk = 256;
  std::uint8_t* slot(std::uint32_t i) {
    return chunks_[i / kPagesPerChunk].get() + (i % kPagesPerChunk) * ss_;
  }

  std::uint32_t ss_ = 512;
  std::unordered_map<std::uint32_t, std::uint32_t> pages_;  // fresh sector -> slot
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::vector<std::uint32_t> freeSlots_;
  std::uint32_t slotsUsed_ = 0;
};

class Engine {
 public:
  Engine(std::unique_ptr<Backing> io, bool writable, bool transacted)
      : io_(std::move(io)), writable_(writable), transacted_(transacted) {
    dir_.setWritable(writable);
  }
  ~Engine();

  Error load();
  Error initEmpty();

  bool writable() const { return writable_; }
  bool transacted() const { return transacted_; }
  std::size_t damage() const { return damage_; }

  // Handle checks: the node still there, the same one the handle was made for.
  Error check(std::uint32_t id, std::uint64_t serial) const {
    if (broken_) return Error::Io;
    return dir_.holds(id, serial) ? Error::None : Error::Reverted;
  }
  std::uint64_t serialOf(std::uint32_t id) const { return dir_.node(id).serial; }
  const Node& node(std::uint32_t id) const { return dir_.node(id); }

  Error find(std::uint32_t storage, const std::u16string& name, std::uint32_t& id) {
    return dir_.find(storage, name, id);
  }
  Error listChildren(std::uint32_t storage, std::vector<std::uint32_t>& ids) {
    return dir_.listChildren(storage, ids);
  }
  Error addNode(std::uint32_t parent, const std::u16string& name, std::uint8_t type,
                std::uint32_t& id) {
    if (!writable_) return Error::AccessDenied;
    return dir_.add(parent, name, type, id);
  }
  Error destroy(std::uint32_t parent, const std::u16string& name);
  Error rename(std::uint32_t parent, const std::u16string& oldName, const std::u16string& newName) {
    if (!writable_) return Error::AccessDenied;
    return dir_.rename(parent, oldName, newName);
  }
  bool isWithin(std::uint32_t id, std::uint32_t ancestor) const {
    return dir_.isWithin(id, ancestor);
  }
  void copyMetadata(std::uint32_t to, const Node& from) { dir_.copyMetadata(to, from); }
  EntryStat statOf(std::uint32_t id) const { return dir_.statOf(id); }

  Error readStream(std::uint32_t id, std::uint64_t offset, void* buffer, std::size_t count,
                   std::size_t& got);
  Error writeStream(std::uint32_t id, std::uint64_t offset, const void* data, std::size_t count);
  Error setStreamSize(std::uint32_t id, std::uint64_t size);

  Error commit();
  Error revert();

  // See checkStructure (compound_file.h); what the walk finds is added to damage().
  StructureReport checkStructure();

 private:
  // ---- Units: sectors of the file (FAT), or mini sectors of the root's mini stream (mini FAT) ----
  static bool isMini(const AllocationTable& table) {
    return table.kind() == AllocationTable::Kind::MiniFat;
  }
  std::uint32_t unitSize(const AllocationTable& table) const {
    return isMini(table) ? format::kMiniSectorSize : ss_;
  }
  // A new unit at the end of no chain yet: a sector gets a fresh page, a mini sector room in the
  // mini stream.
  Error allocate(AllocationTable& table, std::uint32_t& unit);
  void release(AllocationTable& table, std::uint32_t unit);
  // Reads the table sectors at `locations` (in runs of contiguous sectors) into a table.
  Error readTable(const std::vector<std::uint32_t>& locations, AllocationTable& table);

  // ---- Sectors ----
  std::uint64_t offsetOf(std::uint32_t s) const { return sectorOffset(s, shift_); }
  Error pageFor(std::uint32_t s, std::uint8_t*& page);
  Error maybeFlush();

  // ---- Streams, as chains of units ----
  Error ensureMini();
  Error loadChain(Node& n);
  Error growChain(Node& n, AllocationTable& table, std::size_t units);
  void shrinkChain(Node& n, AllocationTable& table, std::size_t units);
  Error readUnits(Node& n, AllocationTable& table, std::uint64_t offset, std::uint8_t* out,
                  std::size_t count);
  Error writeUnits(Node& n, AllocationTable& table, std::uint64_t offset, const std::uint8_t* data,
                   std::size_t count);
  Error growContainer(std::uint32_t miniIndex);
  Error writeBytes(std::uint32_t id, std::uint64_t offset, const std::uint8_t* data,
                   std::size_t count);
  AllocationTable& tableFor(std::uint64_t streamSize) {
    return streamSize < format::kMiniStreamCutoff ? miniFat_ : fat_;
  }

  // ---- Commit steps ----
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
  bool broken_ = false;           // a revert could not read the file back
  bool structureShared_ = false;  // tables of the file share sectors
  std::size_t damage_ = 0;

  std::uint16_t major_ = format::kMajorVersion3;
  std::uint32_t shift_ = format::kSectorShift3;
  std::uint32_t ss_ = 512;
  std::uint64_t fileSectors_ = 0;     // whole or partial sectors in the file when it was opened
  std::uint64_t committedBytes_ = 0;  // the file's length when it was opened or last committed

  AllocationTable fat_{AllocationTable::Kind::Fat, changed_};
  std::vector<std::uint32_t> fatLoc_, committedFatLoc_;
  std::vector<std::uint32_t> difatLoc_;
  std::vector<std::uint32_t> dirChain_;

  bool miniLoaded_ = false;
  Error miniError_ = Error::None;
  std::uint32_t firstMiniFat_ = format::kEndOfChain;
  std::uint32_t miniFatCount_ = 0;
  AllocationTable miniFat_{AllocationTable::Kind::MiniFat, changed_};
  std::vector<std::uint32_t> miniFatChain_;

  Directory dir_{changed_, damage_};
  SectorPages pages_;
};

}  // namespace corvane8::cfb
