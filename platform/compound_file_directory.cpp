/*
 * Keeps a compound file's directory in memory as a vector of Nodes indexed by entry id, and
 * converts them to and from 128-byte entries, several per directory sector. Loading runs
 * beginLoad, then decodeSectors for the sector bytes, then finishLoad, which gives live entries
 * serials and collects free ids. Each storage's sibling tree is walked only when first needed, by
 * loadChildren, into a name-ordered ChildIndex. find, add, detach and rename then work on that
 * index, not on the left/right links. Every change marks its directory sector dirty and sets the
 * caller's changed flag; at commit, layoutTrees rebuilds the links of changed storages,
 * encodeSector gives the bytes, and commit clears the flags and records serials.
 */
#include "platform/compound_file_directory.h"

#include <cstring>

namespace corvane8::cfb {

using namespace format;

// decodeNode does not apply this check, so names read from a file may still break these rules.
bool validName(const std::u16string& name) {
  if (name.empty() || name.size() > kMaxNameUnits) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

void Directory::setGeometry(std::uint32_t sectorSize, std::uint16_t major) {
  // For example, 512-byte sectors give 4 entries each and 4096-byte sectors give 32.
  perSector_ = sectorSize / kDirEntrySize;
  major_ = major;
}

// ---- Entries as bytes ----

void Directory::decodeNode(const std::uint8_t* p, Node& n) const {
  // The length field counts bytes including the terminator, so "Root Entry" stores 22, which gives
  // 11 units, and the loop stops at the NUL. The cap of 32 keeps a bogus length inside the 64-byte
  // name field.
  std::size_t units = le::load16(p + kDirNameLength) / 2;
  if (units > 32) units = 32;
  n.name.clear();
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = le::load16(p + kDirName + 2 * i);
    if (c == 0) break;
    n.name.push_back(c);
  }
  // A name that fills all 32 units with no NUL is cut to 31, so encodeNode still has room for the
  // terminator.
  if (n.name.size() > kMaxNameUnits) n.name.resize(kMaxNameUnits);
  n.type = p[kDirType];
  n.color = p[kDirColor];
  n.left = le::load32(p + kDirLeft);
  n.right = le::load32(p + kDirRight);
  n.child = le::load32(p + kDirChild);
  std::memcpy(n.clsid.data(), p + kDirClsid, 16);
  n.stateBits = le::load32(p + kDirStateBits);
  n.created = le::load64(p + kDirCreated);
  n.modified = le::load64(p + kDirModified);
  n.start = le::load32(p + kDirStartSector);
  // Version 3 writers may leave garbage in the high half of the size.
  n.size =
      major_ == kMajorVersion3 ? le::load32(p + kDirStreamSize) : le::load64(p + kDirStreamSize);
}

void Directory::encodeNode(const Node& n, std::uint8_t* p) {
  // Unused entries come out as zeros, except that their three links are kNoStream.
  std::memset(p, 0, kDirEntrySize);
  le::store32(p + kDirLeft, kNoStream);
  le::store32(p + kDirRight, kNoStream);
  le::store32(p + kDirChild, kNoStream);
  if (n.type == kTypeUnused) return;
  for (std::size_t i = 0; i < n.name.size(); ++i) le::store16(p + kDirName + 2 * i, n.name[i]);
  // The terminator itself is already zero from the memset.
  le::store16(p + kDirNameLength, static_cast<std::uint16_t>((n.name.size() + 1) * 2));
  p[kDirType] = n.type;
  p[kDirColor] = n.color;
  le::store32(p + kDirLeft, n.left);
  le::store32(p + kDirRight, n.right);
  le::store32(p + kDirChild, n.child);
  std::memcpy(p + kDirClsid, n.clsid.data(), 16);
  le::store32(p + kDirStateBits, n.stateBits);
  le::store64(p + kDirCreated, n.created);
  le::store64(p + kDirModified, n.modified);
  le::store32(p + kDirStartSector, n.start);
  le::store64(p + kDirStreamSize, n.size);
}

void Directory::encodeSector(std::size_t k, std::uint8_t* page) const {
  static const Node kUnused;
  for (std::size_t i = 0; i < perSector_; ++i) {
    // Ids past the end of nodes_ pad the sector with unused entries; with 6 nodes and 4 per
    // sector, sector 1 holds ids 4 and 5 and then two unused entries.
    const std::size_t id = k * perSector_ + i;
    encodeNode(id < nodes_.size() ? nodes_[id] : kUnused, page + i * kDirEntrySize);
  }
}

// ---- Loading ----

void Directory::beginLoad(std::size_t sectors) {
  nodes_.clear();
  // decodeSectors writes through nodes_ without a size check, so firstSector plus count must not
  // exceed this sector count.
  nodes_.resize(sectors * perSector_);
  dirty_.assign(sectors, 0);
}

void Directory::decodeSectors(std::size_t firstSector, const std::uint8_t* bytes,
                              std::size_t count) {
  for (std::size_t i = 0; i < count * perSector_; ++i)
    decodeNode(bytes + i * kDirEntrySize, nodes_[firstSector * perSector_ + i]);
}

Error Directory::finishLoad(bool allDirty) {
  // nodes_[0] is read without a size check, so at least one sector must have been loaded.
  if (nodes_[0].type != kTypeRoot) return Error::Corrupt;
  freeIds_.clear();
  // Ids go from high to low, so freeIds_ ends with the lowest free id, and add, which takes from
  // the back, reuses low ids first. Id 0 is skipped because only the root may live there.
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
  // With allDirty set, every sector is rewritten at the next commit.
  std::fill(dirty_.begin(), dirty_.end(), allDirty ? 1 : 0);
  committedSerial_.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) committedSerial_[i] = nodes_[i].serial;
  return Error::None;
}

void Directory::initEmpty() {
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
  // markDirty sets dirty_[0] so the root's sector is written at the first commit.
  committedSerial_.assign(1, root.serial);
  markDirty(0);
}

void Directory::markDirty(std::uint32_t id) {
  const std::size_t sector = id / perSector_;
  // Ids beyond the loaded sectors grow the list; with 4 per sector, id 9 falls in sector 2 and the
  // list grows to 3.
  if (dirty_.size() <= sector) dirty_.resize(sector + 1, 0);
  dirty_[sector] = 1;
  changed_ = true;
}

Error Directory::loadChildren(std::uint32_t storage) {
  Node& s = nodes_[storage];
  // A non-null index means the tree was already walked, or the storage was made in memory with an
  // empty index.
  if (s.children) return Error::None;
  s.children = std::make_unique<ChildIndex>();
  std::vector<std::uint32_t> stack{s.child};
  bool bad = false;
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    if (id == kNoStream) continue;
    // Id 0 is the root and can never be a child.
    if (id == 0 || id >= nodes_.size()) {
      bad = true;
      continue;
    }
    Node& c = nodes_[id];
    // Each entry belongs to one storage: a second claim is a cycle or a shared subtree.
    if (c.parent != kNoStream || (c.type != kTypeStorage && c.type != kTypeStream)) {
      // The entry is not walked again, so a cycle in the links cannot keep the loop running.
      bad = true;
      continue;
    }
    c.parent = storage;
    // Names are compared case-insensitively, so a second "DATA" beside "Data" is left out of the
    // index, although its parent is set and its siblings are still walked.
    if (!nodes_[storage].children->emplace(c.name, id).second) bad = true;
    stack.push_back(c.left);
    stack.push_back(c.right);
  }
  if (bad) {
    ++damage_;
    // layoutTree rebuilds this storage's links from the index alone, which drops the bad links.
    if (writable_) nodes_[storage].childrenChanged = true;  // the next commit writes a sound tree
  }
  return Error::None;
}

// ---- Look-ups and changes ----

Error Directory::find(std::uint32_t storage, const std::u16string& name, std::uint32_t& id) {
  if (Error e = loadChildren(storage); e != Error::None) return e;
  const ChildIndex& index = *nodes_[storage].children;
  auto it = index.find(name);
  if (it == index.end()) return Error::NotFound;
  id = it->second;
  return Error::None;
}

Error Directory::listChildren(std::uint32_t storage, std::vector<std::uint32_t>& ids) {
  if (Error e = loadChildren(storage); e != Error::None) return e;
  ids.clear();
  // The ids come in NameLess order: shorter names first, then unit by unit upper-cased.
  for (const auto& [name, id] : *nodes_[storage].children) ids.push_back(id);
  return Error::None;
}

Error Directory::add(std::uint32_t parent, const std::u16string& name, std::uint8_t type,
                     std::uint32_t& id) {
  if (!validName(name)) return Error::InvalidName;
  if (Error e = loadChildren(parent); e != Error::None) return e;
  // This check uses the same case-insensitive order, so "DATA" clashes with an existing "Data".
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
  // The slot is reset in full, so a reused id keeps no chain, index or links from before.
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
  // Only the new entry's sector is marked here; the parent's links change later, in layoutTree.
  markDirty(id);
  return Error::None;
}

Error Directory::detach(std::uint32_t parent, const std::u16string& name, std::uint32_t& id) {
  if (Error e = find(parent, name, id); e != Error::None) return e;
  // The entry is not freed or marked dirty, and its parent field is unchanged. changed_ is set
  // directly because no sector is marked until layoutTree relinks the siblings.
  nodes_[parent].children->erase(name);
  nodes_[parent].childrenChanged = true;
  changed_ = true;
  return Error::None;
}

void Directory::free(std::uint32_t id) {
  // A reset slot has serial 0 and type unused, so holds() fails for every earlier handle to it.
  nodes_[id] = Node{};
  markDirty(id);
  freeIds_.push_back(id);
}

Error Directory::rename(std::uint32_t parent, const std::u16string& oldName,
                        const std::u16string& newName) {
  if (!validName(newName)) return Error::InvalidName;
  std::uint32_t id;
  if (Error e = find(parent, oldName, id); e != Error::None) return e;
  ChildIndex& index = *nodes_[parent].children;
  // A new name that differs only in case compares equal, so "data" may become "Data" without
  // counting as a clash with itself.
  if (compareNames(oldName, newName) != 0 && index.count(newName)) return Error::Exists;
  // The key is erased and added again because the new name can sort to another place.
  index.erase(oldName);
  nodes_[id].name = newName;
  index.emplace(newName, id);
  nodes_[parent].childrenChanged = true;
  markDirty(id);
  return Error::None;
}

bool Directory::isWithin(std::uint32_t id, std::uint32_t ancestor) const {
  // Parents are set only by loading, which claims every entry once, so this ends.
  for (std::size_t steps = 0; id != kNoStream && steps <= nodes_.size(); ++steps) {
    if (id == ancestor) return true;
    id = nodes_[id].parent;
  }
  return false;
}

void Directory::copyMetadata(std::uint32_t to, const Node& from) {
  Node& n = nodes_[to];
  // Only these fields are copied; the name, type, links and data stay as they are.
  n.clsid = from.clsid;
  n.stateBits = from.stateBits;
  n.created = from.created;
  n.modified = from.modified;
  markDirty(to);
}

EntryStat Directory::statOf(std::uint32_t id) const {
  const Node& n = nodes_[id];
  EntryStat st;
  st.name = n.name;
  st.type = n.type == kTypeRoot      ? EntryType::Root
            : n.type == kTypeStorage ? EntryType::Storage
                                     : EntryType::Stream;
  // Storages and the root report size 0, although the root's size field holds its mini stream
  // size.
  st.size = n.type == kTypeStream ? n.size : 0;
  st.created = n.created;
  st.modified = n.modified;
  std::memcpy(st.clsid, n.clsid.data(), 16);
  return st;
}

// ---- Commit ----

void Directory::layoutTrees() {
  // Storages whose index was never loaded are skipped. This must run before encodeSector, so that
  // the links and colors written are final.
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].childrenChanged && nodes_[i].children) layoutTree(static_cast<std::uint32_t>(i));
}

// The sibling tree of a storage, laid out from its sorted names: split at the middle, so that all
// levels but the last are full; the last level is red and the rest black, which meets the rules of
// a red-black tree.
void Directory::layoutTree(std::uint32_t storage) {
  std::vector<std::uint32_t> ids;
  ids.reserve(nodes_[storage].children->size());
  for (const auto& [name, id] : *nodes_[storage].children) ids.push_back(id);
  std::size_t levels = 0;
  // levels is the bit length of the count: 5 children are 101 in binary, so 3 levels.
  for (std::size_t n = ids.size(); n > 0; n >>= 1) ++levels;
  struct Range {
    std::size_t lo, hi, depth;
    std::uint32_t* link;
    std::uint32_t owner;
  };
  std::uint32_t top = kNoStream;
  // No node is added during the loop, so the link pointers into nodes_ stay valid.
  std::vector<Range> stack{{0, ids.size(), 0, &top, storage}};
  while (!stack.empty()) {
    const Range r = stack.back();
    stack.pop_back();
    std::uint32_t value = kNoStream;
    if (r.lo < r.hi) {
      const std::size_t mid = r.lo + (r.hi - r.lo) / 2;
      value = ids[mid];
      Node& n = nodes_[value];
      // For the five sorted ids a to e: c is the top and black, b and e at depth 1 are black, and
      // a and d at depth 2 are red, so every path has two black nodes.
      const std::uint8_t color = (levels > 1 && r.depth + 1 == levels) ? kRed : kBlack;
      if (n.color != color) {
        n.color = color;
        markDirty(value);
      }
      stack.push_back({r.lo, mid, r.depth + 1, &n.left, value});
      stack.push_back({mid + 1, r.hi, r.depth + 1, &n.right, value});
    }
    // An empty range writes kNoStream into its link, which clears any old link. Entries are marked
    // only when something changes, so a sector that is still the same is not rewritten.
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

void Directory::commit() {
  // This runs after the sectors were written; the serials now in use become the snapshot that
  // restoreSerials goes back to.
  std::fill(dirty_.begin(), dirty_.end(), 0);
  committedSerial_.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) committedSerial_[i] = nodes_[i].serial;
}

void Directory::restoreSerials(const std::vector<std::uint64_t>& serials) {
  for (std::size_t i = 0; i < nodes_.size() && i < serials.size(); ++i)
    if (nodes_[i].type != kTypeUnused) nodes_[i].serial = serials[i];
  committedSerial_ = serials;
  // Entries added since the commit get 0 in the snapshot.
  committedSerial_.resize(nodes_.size());
}

}  // namespace corvane8::cfb
