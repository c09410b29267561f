/*
 * Checks a compound file's raw bytes without the engine. It goes through the header, the DIFAT and
 * the FAT first. It then claims every sector in an owner map while following the directory, mini
 * FAT, mini stream container and each stream's chain. Along the way it walks each storage's
 * sibling tree and, at the end, reports unreachable entries and sectors or mini sectors that
 * nothing claimed. `afterCrash` changes only two things: a trailing partial sector is tolerated,
 * and the sector count shrinks to what the FAT covers.
 */
#pragma once
// A strict checker of compound files, written apart from the engine, for the tests: it reads the
// bytes itself and reports the first thing a careful reader could object to, or "" for a sound
// file. Beyond what readers need, it insists on what our writer promises: every sector of the FAT
// and of the mini FAT belongs to exactly one owner (no leaks, no sharing), chains are exactly as
// long as their sizes, every sibling tree is ordered and a valid red-black tree, every entry in use
// is reachable.

#include "platform/compound_file_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane8::cfb::fsckcheck {

// Result of `fsck`: `error` holds the first objection found. The counts are those gathered up to
// that point, so they are complete only when `error` is empty.
struct FsckReport {
  std::string error;  // "" when sound
  // Counts of reachable storage and stream entries; the root is never counted, since it is not in
  // any sibling tree.
  std::size_t storages = 0, streams = 0;
  std::uint32_t difatSectors = 0, fatSectors = 0;
};

// `afterCrash`: a commit that was cut short may leave unused sectors past the end of the FAT's reach.
inline FsckReport fsck(const std::vector<std::uint8_t>& file, bool afterCrash = false) {
  using namespace format;
  FsckReport r;
  // Every check ends with `return failed(...)`, which stores the message and returns a copy of the
  // report, so `fsck` stops at the first objection.
  auto failed = [&](std::string what) {
    r.error = std::move(what);
    return r;
  };
  if (file.size() < kHeaderSize) return failed("shorter than a header");
  const std::uint8_t* h = file.data();
  for (std::size_t i = 0; i < 8; ++i)
    if (h[i] != kSignature[i]) return failed("signature");
  const std::uint16_t major = le::load16(h + kHeaderMajorVersion);
  const std::uint16_t shift = le::load16(h + kHeaderSectorShift);
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
    return failed("version/sector shift");
  if (le::load16(h + kHeaderMinorVersion) != kMinorVersion) return failed("minor version");
  if (le::load16(h + kHeaderByteOrder) != kByteOrderMark ||
      le::load16(h + kHeaderMiniSectorShift) != 6 || le::load32(h + kHeaderMiniCutoff) != 4096)
    return failed("byte order, mini sector shift or cutoff");
  // Sector size from the shift: 512 bytes for version 3, 4096 for version 4.
  const std::size_t ss = std::size_t(1) << shift;
  if (file.size() % ss != 0 && !afterCrash)
    return failed("file size not a whole number of sectors");
  // The header fills the first sector-sized slot, so sector s starts at byte (s + 1) * ss. A
  // 4096-byte version 3 file has 7 sectors, and after a crash the division drops a trailing
  // partial sector.
  std::size_t sectors = file.size() / ss - 1;
  const std::size_t per = ss / 4;
  auto sector = [&](std::uint32_t s) { return file.data() + (std::size_t(s) + 1) * ss; };

  // FAT locations.
  const std::uint32_t fatCount = le::load32(h + kHeaderFatSectorCount);
  r.fatSectors = fatCount;
  std::vector<std::uint32_t> fatLoc;
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
    const std::uint32_t v = le::load32(h + kHeaderDifat + 4 * i);
    // The first `fatCount` header slots name FAT sectors; every later slot must be free.
    if (i < fatCount)
      fatLoc.push_back(v);
    else if (v != kFreeSector)
      return failed("unused header DIFAT entry not free");
  }
  const std::uint32_t difatCount = le::load32(h + kHeaderDifatCount);
  r.difatSectors = difatCount;
  // Each DIFAT sector lists per - 1 FAT sectors and ends with the link to the next one, so this is
  // the ceiling of (fatCount - 109) / (per - 1). With 512-byte sectors, per is 128, and 300 FAT
  // sectors need (191 + 126) / 127 = 2 DIFAT sectors.
  const std::size_t needDifat = fatCount > 109 ? (fatCount - 109 + per - 2) / (per - 1) : 0;
  if (difatCount != needDifat) return failed("DIFAT count");
  std::vector<std::uint32_t> difatLoc;
  std::uint32_t d = le::load32(h + kHeaderFirstDifat);
  if (difatCount == 0 && d != kEndOfChain) return failed("first DIFAT sector without DIFAT");
  for (std::uint32_t j = 0; j < difatCount; ++j) {
    // Range is checked before the sector is read. The loop runs exactly `difatCount` times, so a
    // DIFAT chain that loops cannot run forever.
    if (d >= sectors) return failed("DIFAT sector out of range");
    difatLoc.push_back(d);
    const std::uint8_t* p = sector(d);
    for (std::size_t i = 0; i + 1 < per; ++i) {
      const std::uint32_t v = le::load32(p + 4 * i);
      if (fatLoc.size() < fatCount)
        fatLoc.push_back(v);
      else if (v != kFreeSector)
        return failed("unused DIFAT entry not free");
    }
    // The last slot of a DIFAT sector is the link to the next DIFAT sector, not a FAT location.
    d = le::load32(p + 4 * (per - 1));
  }
  if (difatCount > 0 && d != kEndOfChain) return failed("DIFAT chain end");
  if (fatLoc.size() != fatCount) return failed("too few FAT locations");
  std::vector<std::uint32_t> fat;
  for (std::uint32_t s : fatLoc) {
    if (s >= sectors) return failed("FAT sector out of range");
    // `fat` is indexed by sector number: the k-th FAT location covers sectors k * per to k * per +
    // per - 1.
    for (std::size_t i = 0; i < per; ++i) fat.push_back(le::load32(sector(s) + 4 * i));
  }
  // After a crash, sectors past the FAT's reach are dropped from the count instead of being
  // reported.
  if (afterCrash && fat.size() < sectors) sectors = fat.size();
  if (fat.size() < sectors) return failed("FAT shorter than the file");
  // Entries that pad out the last FAT sector past the file's end must be free.
  for (std::size_t s = sectors; s < fat.size(); ++s)
    if (fat[s] != kFreeSector) return failed("FAT entry beyond the file in use");

  // Owner of each sector: -1 unclaimed, -2 FAT or DIFAT, -3 directory, -4 mini FAT, 0 the root's
  // mini stream container, otherwise the id of the stream entry whose chain holds it. A second
  // claim fails, which also catches chains that loop.
  std::vector<int> owner(sectors, -1);  // -2: tables
  for (std::uint32_t s : fatLoc) {
    // Each FAT sector must be marked as such in the FAT itself, and may appear only once in the
    // locations.
    if (fat[s] != kFatSector) return failed("FAT sector not marked");
    if (owner[s] != -1) return failed("FAT sector listed twice");
    owner[s] = -2;
  }
  for (std::uint32_t s : difatLoc) {
    if (fat[s] != kDifatSector) return failed("DIFAT sector not marked");
    if (owner[s] != -1) return failed("DIFAT sector shared");
    owner[s] = -2;
  }
  // Follows a FAT chain from `start`, claiming each sector for `who` and collecting it in `out`.
  // It returns a message for a sector outside the file or already owned, and an empty string
  // otherwise; a `start` of end of chain gives an empty chain.
  auto chain = [&](std::uint32_t start, int who, std::vector<std::uint32_t>& out) -> std::string {
    out.clear();
    for (std::uint32_t s = start; s != kEndOfChain; s = fat[s]) {
      if (s >= sectors) return "chain leaves the file";
      if (owner[s] != -1) return "sector used twice (owner " + std::to_string(owner[s]) + ")";
      owner[s] = who;
      out.push_back(s);
    }
    return "";
  };

  // Directory.
  std::vector<std::uint32_t> dirChain;
  if (auto e = chain(le::load32(h + kHeaderFirstDirSector), -3, dirChain); !e.empty())
    return failed("directory: " + e);
  // Version 3 files must leave the directory sector count at zero.
  if (major == 3 && le::load32(h + kHeaderDirSectorCount) != 0)
    return failed("directory count in version 3");
  // The entry count comes from the chain's length. `entry(id)` maps an id to its sector in the
  // chain and its offset there, and is only valid for ids below `entries`.
  const std::size_t entries = dirChain.size() * (ss / kDirEntrySize);
  auto entry = [&](std::size_t id) {
    return sector(dirChain[id / (ss / kDirEntrySize)]) +
           (id % (ss / kDirEntrySize)) * kDirEntrySize;
  };
  // Entry 0 must be the root.
  if (entries == 0 || entry(0)[kDirType] != kTypeRoot) return failed("no root entry");
  auto nameOf = [&](std::size_t id) {
    const std::uint8_t* p = entry(id);
    std::u16string n;
    const std::size_t len = le::load16(p + kDirNameLength);
    // `len` counts bytes including the terminating zero, so len / 2 - 1 UTF-16 units are taken, at
    // most 31; a length of 0 or 2 gives an empty name.
    for (std::size_t i = 0; i + 1 < len / 2 && i < 31; ++i) n.push_back(le::load16(p + 2 * i));
    return n;
  };

  // Mini stream and mini FAT.
  std::vector<std::uint32_t> miniFatChain, container;
  if (auto e = chain(le::load32(h + kHeaderFirstMiniFat), -4, miniFatChain); !e.empty())
    return failed("mini FAT: " + e);
  // The header's mini FAT count must equal the mini FAT chain's real length.
  if (miniFatChain.size() != le::load32(h + kHeaderMiniFatCount)) return failed("mini FAT count");
  std::vector<std::uint32_t> miniFat;
  for (std::uint32_t s : miniFatChain)
    for (std::size_t i = 0; i < per; ++i) miniFat.push_back(le::load32(sector(s) + 4 * i));
  const std::uint64_t rootSize = le::load64(entry(0) + kDirStreamSize);
  // The root's chain is the mini stream container, claimed as owner 0, the root's own id.
  if (auto e = chain(le::load32(entry(0) + kDirStartSector), 0, container); !e.empty())
    return failed("mini stream: " + e);
  // The container must be exactly as long as the root's size needs: 1000 bytes in 512-byte sectors
  // take 2 sectors.
  if (container.size() != (rootSize + ss - 1) / ss) return failed("mini stream chain length");
  // Only whole 64-byte mini sectors inside the root's size are usable: 1000 bytes hold 15.
  const std::size_t miniCapacity = rootSize / 64;
  if (miniFat.size() < miniCapacity) return failed("mini FAT shorter than the mini stream");
  std::vector<int> miniOwner(miniFat.size(), -1);

  // The tree.
  std::vector<int> reached(entries, 0);
  // `reached` spans every storage, so an entry linked twice, within one tree or from two, fails.
  // `storagesToDo` is worked depth first, one sibling tree at a time.
  reached[0] = 1;
  std::vector<std::size_t> storagesToDo{0};
  while (!storagesToDo.empty()) {
    const std::size_t storage = storagesToDo.back();
    storagesToDo.pop_back();
    // In-order walk with black heights; depth is bounded by the entry count.
    struct Frame {
      std::uint32_t id;
      int state;
      int leftBlack;
    };
    std::vector<std::uint32_t> order;
    std::vector<int> blackHeight(entries, -1);
    std::vector<Frame> st;
    const std::uint32_t top = le::load32(entry(storage) + kDirChild);
    if (top != kNoStream) {
      if (top >= entries) return failed("child link out of range");
      st.push_back({top, 0, 0});
    }
    while (!st.empty()) {
      Frame& f = st.back();
      const std::uint8_t* p = entry(f.id);
      const std::uint32_t l = le::load32(p + kDirLeft), rr = le::load32(p + kDirRight);
      if (f.state == 0) {
        // Marking on first entry also stops a tree that links back to one of its own nodes.
        if (reached[f.id]) return failed("entry reached twice");
        reached[f.id] = 1;
        if (p[kDirType] != kTypeStorage && p[kDirType] != kTypeStream)
          return failed("linked entry not in use");
        f.state = 1;
        if (l != kNoStream) {
          if (l >= entries) return failed("left link out of range");
          // A red node may not have a red child; the right link gets the same test below.
          if (p[kDirColor] == kRed && entry(l)[kDirColor] == kRed) return failed("red under red");
          st.push_back({l, 0, 0});
        }
        continue;
      }
      if (f.state == 1) {
        order.push_back(f.id);
        // A missing child has black height 0; a present one was set when that child's frame
        // finished.
        f.leftBlack = l == kNoStream ? 0 : blackHeight[l];
        f.state = 2;
        if (rr != kNoStream) {
          if (rr >= entries) return failed("right link out of range");
          if (p[kDirColor] == kRed && entry(rr)[kDirColor] == kRed) return failed("red under red");
          st.push_back({rr, 0, 0});
        }
        continue;
      }
      const int rightBlack = rr == kNoStream ? 0 : blackHeight[rr];
      if (rightBlack != f.leftBlack) return failed("black heights differ");
      // Black height counts this node only if it is black: a black leaf has 1, a red leaf 0.
      blackHeight[f.id] = f.leftBlack + (p[kDirColor] == kBlack ? 1 : 0);
      st.pop_back();
    }
    if (top != kNoStream && entry(top)[kDirColor] != kBlack) return failed("tree root not black");
    // `order` is the in-order walk, so names must rise strictly by `compareNames`; equal names
    // fail as well.
    for (std::size_t i = 1; i < order.size(); ++i)
      if (compareNames(nameOf(order[i - 1]), nameOf(order[i])) >= 0)
        return failed("siblings out of order");
    for (std::uint32_t id : order) {
      const std::uint8_t* p = entry(id);
      const std::size_t nameBytes = le::load16(p + kDirNameLength);
      // A name holds 4 to 64 bytes, an even count, and ends in a zero unit: at least one character
      // plus its terminator.
      if (nameBytes < 4 || nameBytes > 64 || nameBytes % 2 || le::load16(p + nameBytes - 2) != 0)
        return failed("name length");
      if (p[kDirType] == kTypeStorage) {
        ++r.storages;
        // Child storages are queued here and their trees walked after this tree's streams are
        // checked.
        storagesToDo.push_back(id);
        continue;
      }
      ++r.streams;
      const std::uint64_t size = le::load64(p + kDirStreamSize);
      const std::uint32_t start = le::load32(p + kDirStartSector);
      // Size decides where the data lives: none for 0, mini sectors below 4096, ordinary sectors
      // otherwise.
      if (size == 0) {
        if (start != kEndOfChain) return failed("empty stream with a start sector");
      } else if (size < 4096) {
        std::size_t n = 0;
        for (std::uint32_t m = start; m != kEndOfChain; m = miniFat[m], ++n) {
          // Range is checked before `miniFat[m]` is read for the next link; a looping mini chain
          // fails on the owner test.
          if (m >= miniFat.size() || m >= miniCapacity) return failed("mini chain out of range");
          if (miniOwner[m] != -1) return failed("mini sector used twice");
          miniOwner[m] = static_cast<int>(id);
        }
        // Exactly as many mini sectors as the size needs: 100 bytes take 2.
        if (n != (size + 63) / 64) return failed("mini chain length");
      } else {
        std::vector<std::uint32_t> c;
        if (auto e = chain(start, static_cast<int>(id), c); !e.empty())
          return failed("stream: " + e);
        if (c.size() != (size + ss - 1) / ss) return failed("stream chain length");
      }
    }
  }
  // Entry 0 is reached from the start; every other storage or stream entry must have been met by
  // some tree walk.
  for (std::size_t id = 1; id < entries; ++id) {
    const std::uint8_t t = entry(id)[kDirType];
    if ((t == kTypeStorage || t == kTypeStream) && !reached[id])
      return failed("entry in use but unreachable");
  }
  // A sector the FAT marks used that no table, directory, mini structure or stream chain claimed
  // is a leak.
  for (std::size_t s = 0; s < sectors; ++s)
    if (fat[s] != kFreeSector && owner[s] == -1)
      return failed("sector in use by nobody: " + std::to_string(s));
  for (std::size_t m = 0; m < miniFat.size(); ++m)
    if (miniFat[m] != kFreeSector && miniOwner[m] == -1)
      return failed("mini sector in use by nobody");
  return r;
}

}  // namespace corvane8::cfb::fsckcheck
