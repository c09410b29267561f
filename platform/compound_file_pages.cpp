/*
 * Fresh sectors live in fixed-size slots carved from 256-page chunks and are found through a map
 * keyed by sector number. Dropped slots go on a free list for reuse. flush writes the pages out in
 * sector order, grouping consecutive sectors into runs, then empties the cache.
 */
#include "platform/compound_file_internal.h"

#include <algorithm>
#include <cstring>

namespace corvane8::cfb {

std::uint8_t* SectorPages::add(std::uint32_t s) {
  if (std::uint8_t* p = find(s)) {
    std::memset(p, 0, ss_);
    return p;
  }
  std::uint32_t i;
  // Reuse a dropped slot before taking a new one, so chunk memory only grows when every slot is in
  // use.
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

void SectorPages::drop(std::uint32_t s) {
  auto it = pages_.find(s);
  if (it == pages_.end()) return;
  freeSlots_.push_back(it->second);
  pages_.erase(it);
}

void SectorPages::clear() {
  pages_.clear();
  freeSlots_.clear();
  slotsUsed_ = 0;
}

Error SectorPages::flush(Backing& io, std::uint32_t sectorShift) {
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
    // A run grows while sector numbers are consecutive and stay under 1 MB, e.g. sectors 7, 8, 9,
    // 12 are written as runs 7–9 and 12.
    while (j < order.size() && order[j].first == first + (j - i) && run.size() < kRunBytes) {
      const std::uint8_t* p = slot(order[j].second);
      run.insert(run.end(), p, p + ss_);
      ++j;
    }
    // On failure every page stays cached, since clear is not reached.
    if (!io.write(sectorOffset(first, sectorShift), run.data(), run.size())) return Error::Io;
    i = j;
  }
  clear();
  // Up to four chunks (1024 pages) stay allocated for reuse, and slots are handed out from 0
  // again.
  if (chunks_.size() > 4) chunks_.resize(4);
  return Error::None;
}

}  // namespace corvane8::cfb
