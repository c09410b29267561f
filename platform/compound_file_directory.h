#pragma once
// The directory of a compound file: its 128-byte entries, the sibling tree of each storage (kept as
// an ordered index in memory, laid out again as a red-black tree at commit), and the entries that
// are free for reuse.

#include "platform/compound_file.h"
#include "platform/compound_file_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane8::cfb {

using ChildIndex = std::map<std::u16string, std::uint32_t, format::NameLess>;

struct Node {
  std::u16string name;
  std::uint8_t type = format::kTypeUnused;
  std::uint8_t color = format::kBlack;
  std::uint32_t left = format::kNoStream;
  std::uint32_t right = format::kNoStream;
  std::uint32_t child = format::kNoStream;
  std::array<std::uint8_t, 16> clsid{};
  std::uint32_t stateBits = 0;
  std::uint64_t created = 0;
  std::uint64_t modified = 0;
  std::uint32_t start = 0;
  std::uint64_t size = 0;

  std::uint32_t parent = format::kNoStream;  // set when a storage's children are loaded
  std::uint64_t serial = 0;                  // what handles hold; 0 for a free slot
  std::unique_ptr<ChildIndex> children;      // storages, once loaded
  bool childrenChanged = false;              // the sibling tree must be laid out again
  std::vector<std::uint32_t> chain;          // streams (and the root's mini stream), once loaded
  bool chainLoaded = false;
  bool damaged = false;  // the chain ended early or looped

  bool isStorage() const { return type == format::kTypeStorage || type == format::kTypeRoot; }
};

bool validName(const std::u16string& name);

class Directory {
 public:
  // `changed` is the file's flag of uncommitted changes; `damage` counts what was found damaged.
  Directory(bool& changed, std::size_t& damage) : changed_(changed), damage_(damage) {}

  // Entries per directory sector, and whether sizes are read whole (version 4) or by their low half.
  void setGeometry(std::uint32_t sectorSize, std::uint16_t major);
  void setWritable(bool writable) { writable_ = writable; }

  // Loading: `sectors` directory sectors, whose bytes come in order through decodeSectors.
  void beginLoad(std::size_t sectors);
  void decodeSectors(std::size_t firstSector, const std::uint8_t* bytes, std::size_t count);
  // Corrupt without a root; entries of unknown types are left unused (and counted as damage).
  Error finishLoad(bool allDirty);
  // A new file: the root alone.
  void initEmpty();

  std::size_t size() const { return nodes_.size(); }
  Node& node(std::uint32_t id) { return nodes_[id]; }
  const Node& node(std::uint32_t id) const { return nodes_[id]; }
  std::uint32_t idOf(const Node& n) const { return static_cast<std::uint32_t>(&n - nodes_.data()); }
  // Handle checks: the entry still there, the same one the handle was made for.
  bool holds(std::uint32_t id, std::uint64_t serial) const {
    return id < nodes_.size() && nodes_[id].serial == serial &&
           nodes_[id].type != format::kTypeUnused;
  }
  void markDirty(std::uint32_t id);

  Error loadChildren(std::uint32_t storage);
  Error find(std::uint32_t storage, const std::u16string& name, std::uint32_t& id);
  Error listChildren(std::uint32_t storage, std::vector<std::uint32_t>& ids);
  Error add(std::uint32_t parent, const std::u16string& name, std::uint8_t type, std::uint32_t& id);
  // Takes the element out of its storage's index; its entries stay until freed one by one.
  Error detach(std::uint32_t parent, const std::u16string& name, std::uint32_t& id);
  void free(std::uint32_t id);
  Error rename(std::uint32_t parent, const std::u16string& oldName, const std::u16string& newName);
  bool isWithin(std::uint32_t id, std::uint32_t ancestor) const;
  void copyMetadata(std::uint32_t to, const Node& from);
  EntryStat statOf(std::uint32_t id) const;

  // Commit: the sibling trees that changed laid out again, then the sectors to write.
  void layoutTrees();
  std::size_t sectorsNeeded() const { return (nodes_.size() + perSector_ - 1) / perSector_; }
  // Sector k's flag of change; the list of flags grows to `sectors`.
  void growDirty(std::size_t sectors) {
    if (dirty_.size() < sectors) dirty_.resize(sectors, 0);
  }
  bool sectorDirty(std::size_t k) const { return dirty_[k]; }
  void encodeSector(std::size_t k, std::uint8_t* page) const;
  void commit();

  // Serials of the entries at the last commit: after a revert, handles of what was there then keep
  // working.
  const std::vector<std::uint64_t>& committedSerials() const { return committedSerial_; }
  void restoreSerials(const std::vector<std::uint64_t>& serials);

 private:
  void decodeNode(const std::uint8_t* p, Node& n) const;
  static void encodeNode(const Node& n, std::uint8_t* p);
  void layoutTree(std::uint32_t storage);

  bool& changed_;
  std::size_t& damage_;
  bool writable_ = false;
  std::uint16_t major_ = format::kMajorVersion3;
  std::uint32_t perSector_ = 512 / format::kDirEntrySize;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> freeIds_;
  std::vector<std::uint64_t> committedSerial_;
  std::uint64_t nextSerial_ = 0;
  std::vector<std::uint8_t> dirty_;  // per directory sector
};

}  // namespace corvane8::cfb
