// Loading the committed state of a compound file, and writing a new one: changes are laid out in
// sectors the committed state does not use, and the header that makes them current goes last.

#include "platform/compound_file_internal.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace corvane8::cfb {

using namespace format;

Engine::~Engine() {
  // Releasing the last handle of a direct-mode file makes its changes durable; nobody is left to
  // hear of a failure, and the file keeps its last committed state in that case. Sectors written
  // for changes that are dropped (a transacted file released without commit) are given back.
  if (writable_ && !transacted_ && changed_ && !broken_) (void)commit();
  if (writable_ && changed_) giveBackSpace();
}

// ---- Reading the file ----

Error Engine::readTable(const std::vector<std::uint32_t>& locations, AllocationTable& table) {
  const std::uint32_t per = ss_ / 4;
  std::vector<std::uint32_t> entries;
  entries.reserve(locations.size() * per);
  std::vector<std::uint8_t> bytes;
  for (std::size_t k = 0; k < locations.size();) {
    const std::uint32_t s = locations[k];
    if (s > kMaxRegularSector || s >= fileSectors_) return Error::Corrupt;
    std::size_t run = 1;
    while (k + run < locations.size() && locations[k + run] == s + run && run < 256) ++run;
    bytes.resize(run * ss_);
    if (!io_->read(offsetOf(s), bytes.data(), bytes.size())) return Error::Io;
    decodeTableSectors(bytes.data(), run * per, entries);
    k += run;
  }
  table.load(std::move(entries), locations.size());
  return Error::None;
}

Error Engine::load() {
  structureShared_ = false;
  const std::uint64_t fileSize = io_->size();
  committedBytes_ = fileSize;
  if (fileSize < kHeaderSize) return Error::NotCompound;
  std::uint8_t h[kHeaderSize];
  if (!io_->read(0, h, kHeaderSize)) return Error::Io;
  Header header;
  if (Error e = parseHeader(h, header); e != Error::None) return e;
  major_ = header.major;
  if (writable_ && major_ != kMajorVersion3) return Error::Unsupported;
  shift_ = header.sectorShift;
  ss_ = 1u << shift_;
  fileSectors_ = fileSize <= ss_ ? 0 : (fileSize - ss_ + ss_ - 1) / ss_;
  dir_.setGeometry(ss_, major_);
  pages_.setSectorSize(ss_);

  // The FAT, from the sectors the header and the DIFAT chain list.
  if (Error e = readFatLocations(*io_, header, shift_, fileSectors_, fatLoc_, difatLoc_);
      e != Error::None)
    return e;
  fat_.reset(ss_ / 4);
  if (Error e = readTable(fatLoc_, fat_); e != Error::None) return e;
  // The tables' own sectors are never handed out, whatever the FAT says of them.
  for (std::uint32_t s : fatLoc_) fat_.reserve(s, kFatSector);
  for (std::uint32_t s : difatLoc_) fat_.reserve(s, kDifatSector);
  committedFatLoc_ = fatLoc_;

  // The directory.
  if (Error e = fat_.walk(header.firstDirSector, fat_.size(), fileSectors_, dirChain_);
      e != Error::None) {
    if (dirChain_.empty()) return e;
    ++damage_;
  }
  if (dirChain_.empty()) return Error::Corrupt;
  fat_.pin(dirChain_);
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
  dir_.beginLoad(dirChain_.size());
  for (std::size_t k = 0; k < dirChain_.size();) {
    std::size_t run = 1;
    while (k + run < dirChain_.size() && dirChain_[k + run] == dirChain_[k] + run && run < 256)
      ++run;
    std::vector<std::uint8_t> bytes(run * ss_);
    if (!io_->read(offsetOf(dirChain_[k]), bytes.data(), bytes.size())) return Error::Io;
    dir_.decodeSectors(k, bytes.data(), run);
    k += run;
  }
  if (Error e = dir_.finishLoad(structureShared_); e != Error::None) return e;
  if (structureShared_) fat_.markAllDirty();

  // The mini FAT and the mini stream are read when a small stream is first reached.
  firstMiniFat_ = header.firstMiniFat;
  miniFatCount_ = header.miniFatCount;
  miniLoaded_ = false;
  miniError_ = Error::None;
  miniFat_.reset(ss_ / 4);
  miniFatChain_.clear();
  changed_ = false;
  return Error::None;
}

Error Engine::initEmpty() {
  major_ = kMajorVersion3;
  shift_ = kSectorShift3;
  ss_ = 1u << shift_;
  dir_.setGeometry(ss_, major_);
  pages_.setSectorSize(ss_);
  dir_.initEmpty();
  miniLoaded_ = true;
  return Error::None;
}

// ---- Laying out the new state ----

// Moves table sector k of `chain` to a fresh sector, linking it in its place.
Error Engine::relocate(std::vector<std::uint32_t>& chain, std::size_t k, std::uint32_t& s) {
  if (Error e = allocate(fat_, s); e != Error::None) return e;
  const std::uint32_t old = chain[k];
  chain[k] = s;
  release(fat_, old);
  return Error::None;
}

Error Engine::layoutMiniFat() {
  if (!miniLoaded_) return Error::None;
  const std::uint32_t per = ss_ / 4;
  // The table covers the whole mini stream, free mini sectors too: readers insist on it.
  const std::size_t extent = std::max<std::size_t>(
      miniFat_.extent(), static_cast<std::size_t>(dir_.node(0).size / kMiniSectorSize));
  const std::size_t need = (extent + per - 1) / per;
  bool any = miniFatChain_.size() < need;
  for (std::size_t k = 0; k < miniFatChain_.size() && !any; ++k) any = miniFat_.sectorDirty(k);
  if (!any) return Error::None;
  // Whole sectors of the table are rewritten; its length never shrinks, so that readers that
  // compare it with the mini stream's size stay content.
  for (std::size_t k = 0; k < miniFatChain_.size(); ++k) {
    if (miniFat_.sectorDirty(k) && !fat_.fresh(miniFatChain_[k])) {
      std::uint32_t s;
      if (Error e = relocate(miniFatChain_, k, s); e != Error::None) return e;
    }
  }
  while (miniFatChain_.size() < need) {
    std::uint32_t s;
    if (Error e = allocate(fat_, s); e != Error::None) return e;
    miniFatChain_.push_back(s);
  }
  for (std::size_t k = 0; k < miniFatChain_.size(); ++k) {
    const std::uint32_t s = miniFatChain_[k];
    fat_.set(s, k + 1 < miniFatChain_.size() ? miniFatChain_[k + 1] : kEndOfChain);
    if (!fat_.fresh(s)) continue;
    miniFat_.encodeSector(k, pages_.add(s));
  }
  firstMiniFat_ = miniFatChain_.empty() ? kEndOfChain : miniFatChain_[0];
  miniFatCount_ = static_cast<std::uint32_t>(miniFatChain_.size());
  return Error::None;
}

Error Engine::layoutDirectory() {
  dir_.layoutTrees();
  const Node& root = dir_.node(0);
  if (miniLoaded_) {
    const std::uint32_t start = root.chain.empty() ? kEndOfChain : root.chain[0];
    if (root.start != start) {
      dir_.node(0).start = start;
      dir_.markDirty(0);
    }
  }
  const std::size_t need = dir_.sectorsNeeded();
  dir_.growDirty(need);
  for (std::size_t k = 0; k < dirChain_.size(); ++k) {
    if (dir_.sectorDirty(k) && !fat_.fresh(dirChain_[k])) {
      std::uint32_t s;
      if (Error e = relocate(dirChain_, k, s); e != Error::None) return e;
    }
  }
  while (dirChain_.size() < need) {
    std::uint32_t s;
    if (Error e = allocate(fat_, s); e != Error::None) return e;
    dirChain_.push_back(s);
  }
  for (std::size_t k = 0; k < dirChain_.size(); ++k) {
    const std::uint32_t s = dirChain_[k];
    fat_.set(s, k + 1 < dirChain_.size() ? dirChain_[k + 1] : kEndOfChain);
    if (!fat_.fresh(s)) continue;
    dir_.encodeSector(k, pages_.add(s));
  }
  return Error::None;
}

Error Engine::layoutFat() {
  const std::uint32_t per = ss_ / 4;
  const std::uint32_t perDifat = per - 1;
  for (int round = 0;; ++round) {
    bool moved = false;
    std::size_t extent = fat_.extent();
    while (std::size_t(fatLoc_.size()) * per < extent) {
      std::uint32_t s;
      if (Error e = allocate(fat_, s); e != Error::None) return e;
      fat_.set(s, kFatSector);
      fatLoc_.push_back(s);
      extent = std::max<std::size_t>(extent, std::size_t(s) + 1);
      moved = true;
    }
    const std::size_t needDifat =
        fatLoc_.size() > kHeaderDifatEntries
            ? (fatLoc_.size() - kHeaderDifatEntries + perDifat - 1) / perDifat
            : 0;
    while (difatLoc_.size() < needDifat) {
      std::uint32_t s;
      if (Error e = allocate(fat_, s); e != Error::None) return e;
      fat_.set(s, kDifatSector);
      difatLoc_.push_back(s);
      moved = true;
    }
    for (std::size_t k = 0; k < fatLoc_.size(); ++k) {
      if (!fat_.sectorDirty(k) || fat_.fresh(fatLoc_[k])) continue;
      std::uint32_t s;
      if (Error e = allocate(fat_, s); e != Error::None) return e;
      fat_.set(s, kFatSector);
      fat_.set(fatLoc_[k], kFreeSector);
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
        if (fat_.fresh(d)) continue;
        std::uint32_t s;
        if (Error e = allocate(fat_, s); e != Error::None) return e;
        fat_.set(s, kDifatSector);
        fat_.set(d, kFreeSector);
        d = s;
        moved = true;
      }
    }
    if (!moved) break;
    if (round > 64) return Error::Io;  // cannot happen: each round only moves committed sectors
  }
  for (std::size_t k = 0; k < fatLoc_.size(); ++k)
    if (fat_.fresh(fatLoc_[k])) fat_.encodeSector(k, pages_.add(fatLoc_[k]));
  for (std::size_t j = 0; j < difatLoc_.size(); ++j)
    if (fat_.fresh(difatLoc_[j]))
      encodeDifatSector(fatLoc_, difatLoc_, j, ss_, pages_.add(difatLoc_[j]));
  return Error::None;
}

Error Engine::writeHeader() {
  Header header;
  header.fatCount = static_cast<std::uint32_t>(fatLoc_.size());
  header.firstDirSector = dirChain_[0];
  header.firstMiniFat = miniFatCount_ ? firstMiniFat_ : kEndOfChain;
  header.miniFatCount = miniFatCount_;
  header.firstDifat = difatLoc_.empty() ? kEndOfChain : difatLoc_[0];
  header.difatCount = static_cast<std::uint32_t>(difatLoc_.size());
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    header.difat[i] = i < fatLoc_.size() ? fatLoc_[i] : kFreeSector;
  std::uint8_t h[kHeaderSize];
  encodeHeader(header, h);
  return io_->write(0, h, kHeaderSize) ? Error::None : Error::Io;
}

// ---- Commit and revert ----

// Everything new goes to sectors the last commit does not use; the header, written after this and
// on its own, is what switches the file from the old state to the new one.
Error Engine::writeNewState() {
  if (Error e = layoutMiniFat(); e != Error::None) return e;
  if (Error e = layoutDirectory(); e != Error::None) return e;
  if (Error e = layoutFat(); e != Error::None) return e;
  if (Error e = pages_.flush(*io_, shift_); e != Error::None) return e;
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
  const std::size_t extent = fat_.extent();
  const std::uint64_t length = (std::uint64_t(extent) + 1) * ss_;
  if (io_->size() > length) (void)io_->truncate(length);  // only unused sectors go
  committedBytes_ = io_->size();
  fat_.commit();
  committedFatLoc_ = fatLoc_;
  miniFat_.commit();
  dir_.commit();
  fileSectors_ = std::max<std::uint64_t>(fileSectors_, extent);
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
  const std::vector<std::uint64_t> serials = dir_.committedSerials();
  if (load() != Error::None) {
    broken_ = true;
    return Error::Io;
  }
  // Elements that were there at the last commit keep their handles.
  dir_.restoreSerials(serials);
  return Error::None;
}

}  // namespace corvane8::cfb
