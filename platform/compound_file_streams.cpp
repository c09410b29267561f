// Streams as chains of units: sectors of the file for streams of 4096 bytes and more, 64-byte mini
// sectors of the root's mini stream below that; a stream that crosses the cutoff moves between
// the two. Both kinds of chain go through the same code, given the table that links their units.

#include "platform/compound_file_internal.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace corvane8::cfb {

using namespace format;

namespace {
// Zeros for gaps, and the piece size of copies.
constexpr std::size_t kZeroChunk = 64 * 1024;
}  // namespace

// ---- Units ----

Error Engine::allocate(AllocationTable& table, std::uint32_t& unit) {
  if (Error e = table.take(unit); e != Error::None) return e;
  if (isMini(table)) {
    if (Error e = growContainer(unit); e != Error::None) return e;
  }
  table.set(unit, kEndOfChain);
  if (!isMini(table)) pages_.add(unit);
  return Error::None;
}

void Engine::release(AllocationTable& table, std::uint32_t unit) {
  if (table.release(unit) && !isMini(table)) pages_.drop(unit);
}

Error Engine::pageFor(std::uint32_t s, std::uint8_t*& page) {
  if ((page = pages_.find(s))) return Error::None;
  page = pages_.add(s);
  return io_->read(offsetOf(s), page, ss_) ? Error::None : Error::Io;
}

Error Engine::maybeFlush() {
  // Fresh sectors are kept in memory and written out in long runs once this much has piled up.
  constexpr std::size_t kPageCacheBytes = std::size_t(16) << 20;
  return pages_.bytes() >= kPageCacheBytes ? pages_.flush(*io_, shift_) : Error::None;
}

// ---- Chains ----

Error Engine::ensureMini() {
  if (miniLoaded_) return miniError_;
  miniLoaded_ = true;
  Node& root = dir_.node(0);
  root.chainLoaded = true;
  const std::uint64_t want = (root.size + ss_ - 1) / ss_;
  if (want > fileSectors_) {
    miniError_ = Error::Corrupt;
  } else if (fat_.walk(root.start, static_cast<std::size_t>(want), fileSectors_, root.chain) !=
                 Error::None ||
             root.chain.size() < want) {
    miniError_ = Error::Corrupt;
  }
  if (miniFatCount_ > fileSectors_) {
    miniError_ = Error::Corrupt;
  } else if (fat_.walk(firstMiniFat_, miniFatCount_, fileSectors_, miniFatChain_) != Error::None) {
    miniError_ = Error::Corrupt;
  }
  if (Error e = readTable(miniFatChain_, miniFat_); e != Error::None) return miniError_ = e;
  fat_.pin(root.chain);
  fat_.pin(miniFatChain_);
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
  if (structureShared_) miniFat_.markAllDirty();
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
  AllocationTable& table = tableFor(n.size);
  const std::uint32_t unit = unitSize(table);
  const std::uint64_t want = (n.size + unit - 1) / unit;
  Error e;
  if (isMini(table)) {
    ensureMini();
    const std::uint64_t capacity = dir_.node(0).chain.size() * std::uint64_t(ss_ / kMiniSectorSize);
    e = table.walk(n.start, static_cast<std::size_t>(want), capacity, n.chain);
  } else if (want > fileSectors_) {
    e = Error::Corrupt;
  } else {
    e = table.walk(n.start, static_cast<std::size_t>(want), fileSectors_, n.chain);
  }
  table.pin(n.chain);
  if (e != Error::None || n.chain.size() < want) {
    n.damaged = true;
    ++damage_;
    return Error::Corrupt;
  }
  return Error::None;
}

// The mini stream is a chain of sectors like any stream's; it grows when a mini sector beyond its
// end is handed out.
Error Engine::growContainer(std::uint32_t miniIndex) {
  Node& root = dir_.node(0);
  const std::uint64_t needBytes = (std::uint64_t(miniIndex) + 1) * kMiniSectorSize;
  std::size_t need = static_cast<std::size_t>((needBytes + ss_ - 1) / ss_);
  if (root.chain.size() >= need) return Error::None;
  // Grown by runs of sectors rather than one at a time, so that the mini stream lies in long
  // contiguous pieces and a small stream reads with one system call.
  need = std::max(need, root.chain.size() + std::min<std::size_t>(64, root.chain.size() / 2 + 1));
  if (Error e = growChain(root, fat_, need); e != Error::None) return e;
  root.size = std::uint64_t(root.chain.size()) * ss_;
  dir_.markDirty(0);
  return Error::None;
}

Error Engine::growChain(Node& n, AllocationTable& table, std::size_t units) {
  while (n.chain.size() < units) {
    std::uint32_t u;
    if (Error e = allocate(table, u); e != Error::None) return e;
    if (n.chain.empty()) {
      n.start = u;
      dir_.markDirty(dir_.idOf(n));
    } else {
      table.set(n.chain.back(), u);
    }
    n.chain.push_back(u);
  }
  return Error::None;
}

void Engine::shrinkChain(Node& n, AllocationTable& table, std::size_t units) {
  if (n.chain.size() <= units) return;
  for (std::size_t k = units; k < n.chain.size(); ++k) release(table, n.chain[k]);
  n.chain.resize(units);
  if (units == 0) {
    n.start = kEndOfChain;
    dir_.markDirty(dir_.idOf(n));
  } else {
    table.set(n.chain.back(), kEndOfChain);
  }
}

Error Engine::readUnits(Node& n, AllocationTable& table, std::uint64_t offset, std::uint8_t* out,
                        std::size_t count) {
  const std::uint32_t unit = unitSize(table);
  const std::uint32_t shift = isMini(table) ? kMiniSectorShift : shift_;
  while (count > 0) {
    std::size_t k = static_cast<std::size_t>(offset >> shift);
    const std::uint32_t inside = static_cast<std::uint32_t>(offset & (unit - 1));
    if (k >= n.chain.size()) return Error::Corrupt;
    const std::uint32_t first = n.chain[k];
    std::size_t len = std::min<std::size_t>(unit - inside, count);
    if (isMini(table)) {
      // Mini sectors in a row are read as one piece of the mini stream.
      while (len < count && k + 1 < n.chain.size() && n.chain[k + 1] == n.chain[k] + 1) {
        ++k;
        len += std::min<std::size_t>(unit, count - len);
      }
      if (Error e = readUnits(dir_.node(0), fat_, std::uint64_t(first) * unit + inside, out, len);
          e != Error::None)
        return e;
    } else if (const std::uint8_t* page = pages_.find(first)) {
      std::memcpy(out, page + inside, len);
    } else {
      // Sectors in a row that are only in the file are read with one call.
      while (len < count && k + 1 < n.chain.size() && n.chain[k + 1] == n.chain[k] + 1 &&
             !pages_.find(n.chain[k + 1])) {
        ++k;
        len += std::min<std::size_t>(unit, count - len);
      }
      if (!io_->read(offsetOf(first) + inside, out, len)) return Error::Io;
    }
    out += len;
    offset += len;
    count -= len;
  }
  return Error::None;
}

// A unit this transaction did not allocate may be in use by the committed state: it is replaced by
// a fresh one before it is written, with the old contents copied when the write keeps part of them.
Error Engine::writeUnits(Node& n, AllocationTable& table, std::uint64_t offset,
                         const std::uint8_t* data, std::size_t count) {
  const std::uint32_t unit = unitSize(table);
  const bool mini = isMini(table);
  while (count > 0) {
    const std::size_t k = static_cast<std::size_t>(offset / unit);
    const std::uint32_t inside = static_cast<std::uint32_t>(offset % unit);
    const std::size_t len = std::min<std::size_t>(unit - inside, count);
    if (k >= n.chain.size()) return Error::Corrupt;
    std::uint32_t u = n.chain[k];
    if (!table.fresh(u)) {
      std::uint32_t fresh;
      if (Error e = allocate(table, fresh); e != Error::None) return e;
      if (len < unit) {
        std::uint8_t old[kMiniSectorSize];
        if (mini) {
          if (Error e = readUnits(dir_.node(0), fat_, std::uint64_t(u) * unit, old, unit);
              e != Error::None)
            return e;
          if (Error e = writeUnits(dir_.node(0), fat_, std::uint64_t(fresh) * unit, old, unit);
              e != Error::None)
            return e;
        } else if (!io_->read(offsetOf(u), pages_.find(fresh), ss_)) {
          return Error::Io;
        }
      }
      const std::uint32_t after = k + 1 < n.chain.size() ? n.chain[k + 1] : kEndOfChain;
      table.set(fresh, after);
      if (k > 0) table.set(n.chain[k - 1], fresh);
      release(table, u);
      if (k == 0) {
        n.start = fresh;
        dir_.markDirty(dir_.idOf(n));
      }
      n.chain[k] = fresh;
      u = fresh;
    }
    if (mini) {
      if (Error e = writeUnits(dir_.node(0), fat_, std::uint64_t(u) * unit + inside, data, len);
          e != Error::None)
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

// ---- Streams ----

Error Engine::readStream(std::uint32_t id, std::uint64_t offset, void* buffer, std::size_t count,
                         std::size_t& got) {
  got = 0;
  Node& n = dir_.node(id);
  if (Error e = loadChain(n); e != Error::None) return e;
  if (offset >= n.size) return Error::None;
  const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(count, n.size - offset));
  if (n.size < kMiniStreamCutoff) {
    if (Error e = ensureMini(); e != Error::None) return e;
  }
  if (Error e = readUnits(n, tableFor(n.size), offset, static_cast<std::uint8_t*>(buffer), len);
      e != Error::None)
    return e;
  got = len;
  return Error::None;
}

Error Engine::writeBytes(std::uint32_t id, std::uint64_t offset, const std::uint8_t* data,
                         std::size_t count) {
  if (Error e = maybeFlush(); e != Error::None) return e;
  const std::uint64_t end = offset + count;
  Node& n = dir_.node(id);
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
    if (Error e = readUnits(n, miniFat_, 0, old.data(), old.size()); e != Error::None) return e;
    shrinkChain(n, miniFat_, 0);
    n.start = kEndOfChain;
    if (Error e = growChain(n, fat_, static_cast<std::size_t>((newSize + ss_ - 1) / ss_));
        e != Error::None)
      return e;
    if (Error e = writeUnits(n, fat_, 0, old.data(), old.size()); e != Error::None) return e;
  }
  AllocationTable& table = tableFor(newSize);
  const std::uint32_t unit = unitSize(table);
  if (Error e = growChain(n, table, static_cast<std::size_t>((newSize + unit - 1) / unit));
      e != Error::None)
    return e;
  if (Error e = writeUnits(n, table, offset, data, count); e != Error::None) return e;
  n.size = newSize;
  dir_.markDirty(id);
  return Error::None;
}

Error Engine::writeStream(std::uint32_t id, std::uint64_t offset, const void* data,
                          std::size_t count) {
  if (!writable_) return Error::AccessDenied;
  if (count == 0) return Error::None;
  if (offset >= kMaxStreamSize3 || count >= kMaxStreamSize3 - offset) return Error::Unsupported;
  const Node& n = dir_.node(id);
  // A write beyond the end fills the gap with zeros first.
  if (offset > n.size) {
    if (Error e = setStreamSize(id, offset); e != Error::None) return e;
  }
  return writeBytes(id, offset, static_cast<const std::uint8_t*>(data), count);
}

Error Engine::setStreamSize(std::uint32_t id, std::uint64_t size) {
  if (!writable_) return Error::AccessDenied;
  if (size >= kMaxStreamSize3) return Error::Unsupported;
  Node& n = dir_.node(id);
  if (Error e = loadChain(n); e != Error::None) return e;
  if (size == n.size) return Error::None;
  if (size > n.size) {
    static const std::vector<std::uint8_t> zeros(kZeroChunk, 0);
    while (n.size < size) {
      const std::size_t part =
          static_cast<std::size_t>(std::min<std::uint64_t>(kZeroChunk, size - n.size));
      if (Error e = writeBytes(id, n.size, zeros.data(), part); e != Error::None) return e;
    }
    return Error::None;
  }
  if (n.size >= kMiniStreamCutoff && size < kMiniStreamCutoff) {
    // Back into the mini stream.
    if (Error e = ensureMini(); e != Error::None) return e;
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(size));
    if (Error e = readUnits(n, fat_, 0, keep.data(), keep.size()); e != Error::None) return e;
    shrinkChain(n, fat_, 0);
    n.size = 0;
    dir_.markDirty(id);
    return keep.empty() ? Error::None : writeBytes(id, 0, keep.data(), keep.size());
  }
  AllocationTable& table = tableFor(size);
  const std::uint32_t unit = unitSize(table);
  shrinkChain(n, table, static_cast<std::size_t>((size + unit - 1) / unit));
  n.size = size;
  dir_.markDirty(id);
  return Error::None;
}

Error Engine::destroy(std::uint32_t parent, const std::u16string& name) {
  if (!writable_) return Error::AccessDenied;
  std::uint32_t id;
  if (Error e = dir_.detach(parent, name, id); e != Error::None) return e;
  std::vector<std::uint32_t> stack{id};
  while (!stack.empty()) {
    const std::uint32_t x = stack.back();
    stack.pop_back();
    Node& n = dir_.node(x);
    if (n.type == kTypeStorage) {
      dir_.loadChildren(x);
      for (const auto& [childName, child] : *dir_.node(x).children) stack.push_back(child);
    } else if (n.type == kTypeStream) {
      AllocationTable& table = tableFor(n.size);
      if (isMini(table)) ensureMini();
      loadChain(n);  // a damaged stream frees what could be followed of it
      shrinkChain(n, table, 0);
    }
    dir_.free(x);
  }
  return Error::None;
}

}  // namespace corvane8::cfb
