/*
 * Keeps one allocation table, for the FAT or the mini FAT, as a vector of links. Alongside it sit
 * the links of the last commit, a dirty flag per table sector for writing back, and a cursor and
 * recycle list that hand out units. load and commit set the committed copy, and pin adds units of
 * chains read in. take, set and release change links, walk follows a chain, and encodeSector turns
 * a table sector into bytes.
 */
#include "platform/compound_file_table.h"

#include <algorithm>
#include <unordered_set>

namespace corvane8::cfb {

using namespace format;

void AllocationTable::reset(std::uint32_t entriesPerSector) {
  perSector_ = entriesPerSector;
  entries_.clear();
  committed_.clear();
  dirty_.clear();
  cursor_ = 0;
  recycled_.clear();
}

// The committed copy starts equal to the loaded links, with one clean dirty flag per table sector.
void AllocationTable::load(std::vector<std::uint32_t> entries, std::size_t sectors) {
  entries_ = std::move(entries);
  committed_ = entries_;
  dirty_.assign(sectors, 0);
}

std::size_t AllocationTable::extent() const {
  std::size_t extent = entries_.size();
  while (extent > 0 && entries_[extent - 1] == kFreeSector) --extent;
  return extent;
}

void AllocationTable::set(std::uint32_t index, std::uint32_t value) {
  if (index >= entries_.size())
    entries_.resize((std::size_t(index) / perSector_ + 1) * perSector_, kFreeSector);
  // An unchanged link marks nothing dirty.
  if (entries_[index] == value) return;
  entries_[index] = value;
  const std::size_t sector = index / perSector_;
  if (dirty_.size() <= sector) dirty_.resize(sector + 1, 0);
  dirty_[sector] = 1;
  changed_ = true;
}

void AllocationTable::pin(const std::vector<std::uint32_t>& chain) {
  for (std::uint32_t u : chain) reserve(u, kEndOfChain);
}

void AllocationTable::reserve(std::uint32_t index, std::uint32_t marker) {
  // Only committed entries that read free are changed; links already present stay.
  if (index < committed_.size() && committed_[index] == kFreeSector) committed_[index] = marker;
}

Error AllocationTable::take(std::uint32_t& index) {
  // Units this transaction allocated and released come back first.
  if (!recycled_.empty()) {
    index = recycled_.back();
    recycled_.pop_back();
    return Error::None;
  }
  while (!allocatable(cursor_)) {
    if (cursor_ >= kMaxRegularSector) return Error::Io;  // the format can address no more
    ++cursor_;
  }
  index = cursor_++;
  return Error::None;
}

bool AllocationTable::release(std::uint32_t index) {
  if (index >= entries_.size()) return false;
  const std::uint32_t link = entries_[index];
  // A FAT link above the regular range, other than end of chain, or a free mini FAT link, is not
  // released and gives false.
  if (kind_ == Kind::Fat ? (link > kMaxRegularSector && link != kEndOfChain) : link == kFreeSector)
    return false;
  const bool wasFresh = fresh(index);
  // Only fresh units are recycled; the result tells the caller whether to drop the unit's page.
  if (wasFresh) recycled_.push_back(index);
  set(index, kFreeSector);
  return wasFresh;
}

Error AllocationTable::walk(std::uint32_t start, std::size_t maxCount, std::uint64_t bound,
                            std::vector<std::uint32_t>& out) const {
  out.clear();
  Error error = Error::None;
  std::uint32_t s = start;
  // maxCount stops looping chains; out-of-range units stop the walk with Corrupt, keeping what
  // came before.
  while (out.size() < maxCount && s != kEndOfChain) {
    if (s > kMaxRegularSector || s >= entries_.size() || s >= bound) {
      error = Error::Corrupt;
      break;
    }
    out.push_back(s);
    s = entries_[s];
  }
  // A chain may not visit a unit twice; keep what came before the first revisit. Chains of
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
    // Keeps the prefix before the first revisit, e.g. 5, 6, 2, 5 becomes 5, 6, 2.
    std::unordered_set<std::uint32_t> seen;
    std::size_t keep = 0;
    while (keep < out.size() && seen.insert(out[keep]).second) ++keep;
    out.resize(keep);
    error = Error::Corrupt;
  }
  return error;
}

void AllocationTable::encodeSector(std::size_t k, std::uint8_t* page) const {
  for (std::uint32_t i = 0; i < perSector_; ++i) {
    const std::size_t index = k * perSector_ + i;
    // Entries past the table's end are written as free.
    le::store32(page + 4 * i, index < entries_.size() ? entries_[index] : kFreeSector);
  }
}

void AllocationTable::commit() {
  committed_ = entries_;
  std::fill(dirty_.begin(), dirty_.end(), 0);
  // Units handed out so far now belong to the committed state, so the search and the recycle list
  // start over.
  cursor_ = 0;
  recycled_.clear();
}

void decodeTableSectors(const std::uint8_t* bytes, std::size_t count,
                        std::vector<std::uint32_t>& out) {
  // Appends little-endian 32-bit links without clearing `out`.
  for (std::size_t i = 0; i < count; ++i) out.push_back(le::load32(bytes + 4 * i));
}

}  // namespace corvane8::cfb
