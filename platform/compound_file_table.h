#pragma once
// One allocation table: the FAT (links between the file's sectors) or the mini FAT (links between
// the 64-byte sectors of the mini stream). Both are the same thing at two sizes of unit, so one type
// keeps each: the table as this transaction has it, the table of the last commit, which of its
// sectors changed, and the units freed or handed out since the commit.
//
// A unit is fresh when this transaction allocated it: only fresh units may be overwritten, since
// the committed state may still use any other. Units the committed state uses are never handed
// out, even where a damaged table calls them free.

#include "platform/compound_file.h"
#include "platform/compound_file_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane8::cfb {

class AllocationTable {
 public:
  enum class Kind { Fat, MiniFat };

  // `changed` is the file's flag of uncommitted changes, which every change of an entry sets.
  AllocationTable(Kind kind, bool& changed) : kind_(kind), changed_(changed) {}

  Kind kind() const { return kind_; }

  // Empties the table, and makes it `entriesPerSector` to a table sector.
  void reset(std::uint32_t entriesPerSector);
  // The entries read from the file, which become the committed ones too; `sectors` is the number of
  // table sectors they came from.
  void load(std::vector<std::uint32_t> entries, std::size_t sectors);

  std::size_t size() const { return entries_.size(); }
  std::uint32_t operator[](std::size_t index) const { return entries_[index]; }
  // The number of entries up to and including the last one in use.
  std::size_t extent() const;

  bool fresh(std::uint32_t index) const {
    return index < entries_.size() && entries_[index] != format::kFreeSector &&
           (index >= committed_.size() || committed_[index] == format::kFreeSector);
  }
  bool allocatable(std::uint32_t index) const {
    return (index >= entries_.size() || entries_[index] == format::kFreeSector) &&
           (index >= committed_.size() || committed_[index] == format::kFreeSector);
  }

  void set(std::uint32_t index, std::uint32_t value);
  // Keeps the units of a chain the committed state uses from being handed out.
  void pin(const std::vector<std::uint32_t>& chain);
  // Marks a unit the committed state uses for a structure of its own (a FAT or DIFAT sector).
  void reserve(std::uint32_t index, std::uint32_t marker);

  // Picks a unit for a new link: one freed in this transaction, else the lowest allocatable one.
  // The caller sets its entry. Io when the format can address no more.
  Error take(std::uint32_t& index);
  // Frees a unit of a chain; true when it was fresh, so its contents can be dropped. The FAT frees
  // only links and ends of chains: a damaged chain may run into a FAT or DIFAT sector.
  bool release(std::uint32_t index);

  // Follows a chain from `start`, at most `maxCount` units; stops at the end of chain, at a link out
  // of range (at or beyond `bound`) and at a revisit, which are Corrupt, keeping what came before.
  Error walk(std::uint32_t start, std::size_t maxCount, std::uint64_t bound,
             std::vector<std::uint32_t>& out) const;

  bool sectorDirty(std::size_t k) const { return k < dirty_.size() && dirty_[k]; }
  void markAllDirty() { std::fill(dirty_.begin(), dirty_.end(), 1); }
  // Table sector k as it goes to the file; entries beyond the table are free.
  void encodeSector(std::size_t k, std::uint8_t* page) const;

  // The current table is the committed one from now on.
  void commit();

 private:
  Kind kind_;
  bool& changed_;
  std::uint32_t perSector_ = 128;
  std::vector<std::uint32_t> entries_, committed_;
  std::vector<std::uint8_t> dirty_;  // per table sector
  std::uint32_t cursor_ = 0;
  std::vector<std::uint32_t> recycled_;
};

// Table sectors' bytes as entries, appended to `out`.
void decodeTableSectors(const std::uint8_t* bytes, std::size_t count,
                        std::vector<std::uint32_t>& out);

}  // namespace corvane8::cfb
