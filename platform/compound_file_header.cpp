/*
 * Reads and writes the 512-byte header of a compound file and finds the sectors of its FAT.
 * parseHeader checks the signature, byte order, version, sector shift, mini sector shift and
 * cutoff before copying counts and the 109 DIFAT entries of the header. readFatLocations extends
 * these entries by following the chain of DIFAT sectors, and encodeHeader with encodeDifatSector
 * writes both back. encodeHeader writes version 3 with 512-byte sectors whatever header.major
 * holds.
 */
#include "platform/compound_file_header.h"

#include <cstring>
#include <unordered_set>

namespace corvane8::cfb {

using namespace format;

Error parseHeader(const std::uint8_t (&h)[kHeaderSize], Header& header) {
  if (std::memcmp(h + kHeaderSignature, kSignature, sizeof kSignature) != 0)
    return Error::NotCompound;
  header.major = le::load16(h + kHeaderMajorVersion);
  header.sectorShift = le::load16(h + kHeaderSectorShift);
  if (le::load16(h + kHeaderByteOrder) != kByteOrderMark) return Error::NotCompound;
  // Only the pairs 3 with 9 and 4 with 12 pass; for example, major 3 with shift 12 is NotCompound.
  const bool v3 = header.major == kMajorVersion3 && header.sectorShift == kSectorShift3;
  const bool v4 = header.major == kMajorVersion4 && header.sectorShift == kSectorShift4;
  if (!v3 && !v4) return Error::NotCompound;
  if (le::load16(h + kHeaderMiniSectorShift) != kMiniSectorShift ||
      le::load32(h + kHeaderMiniCutoff) != kMiniStreamCutoff)
    return Error::NotCompound;
  // These counts and sector numbers are not checked here; readFatLocations checks fatCount and the
  // DIFAT chain.
  header.fatCount = le::load32(h + kHeaderFatSectorCount);
  header.firstDirSector = le::load32(h + kHeaderFirstDirSector);
  header.firstMiniFat = le::load32(h + kHeaderFirstMiniFat);
  header.miniFatCount = le::load32(h + kHeaderMiniFatCount);
  header.firstDifat = le::load32(h + kHeaderFirstDifat);
  header.difatCount = le::load32(h + kHeaderDifatCount);
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    header.difat[i] = le::load32(h + kHeaderDifat + 4 * i);
  return Error::None;
}

void encodeHeader(const Header& header, std::uint8_t (&h)[kHeaderSize]) {
  std::memset(h, 0, kHeaderSize);
  std::memcpy(h + kHeaderSignature, kSignature, sizeof kSignature);
  le::store16(h + kHeaderMinorVersion, kMinorVersion);
  le::store16(h + kHeaderMajorVersion, kMajorVersion3);
  le::store16(h + kHeaderByteOrder, kByteOrderMark);
  le::store16(h + kHeaderSectorShift, kSectorShift3);
  le::store16(h + kHeaderMiniSectorShift, kMiniSectorShift);
  // Version 3 requires zero here.
  le::store32(h + kHeaderDirSectorCount, 0);
  le::store32(h + kHeaderFatSectorCount, header.fatCount);
  le::store32(h + kHeaderFirstDirSector, header.firstDirSector);
  le::store32(h + kHeaderMiniCutoff, kMiniStreamCutoff);
  le::store32(h + kHeaderFirstMiniFat, header.firstMiniFat);
  le::store32(h + kHeaderMiniFatCount, header.miniFatCount);
  le::store32(h + kHeaderFirstDifat, header.firstDifat);
  le::store32(h + kHeaderDifatCount, header.difatCount);
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
    le::store32(h + kHeaderDifat + 4 * i, header.difat[i]);
}

Error readFatLocations(Backing& io, const Header& header, std::uint32_t sectorShift,
                       std::uint64_t fileSectors, std::vector<std::uint32_t>& fatLoc,
                       std::vector<std::uint32_t>& difatLoc) {
  const std::uint32_t ss = 1u << sectorShift;
  // With 512-byte sectors, per is 128; the last value links to the next DIFAT sector, so each
  // DIFAT sector holds 127 FAT locations.
  const std::uint32_t per = ss / 4;
  const std::uint32_t fatCount = header.fatCount;
  // A count above the file's size in sectors is rejected before any loop, so a huge value cannot
  // grow fatLoc.
  if (fatCount > fileSectors) return Error::Corrupt;
  fatLoc.clear();
  difatLoc.clear();
  for (std::size_t i = 0; i < kHeaderDifatEntries && fatLoc.size() < fatCount; ++i)
    fatLoc.push_back(header.difat[i]);
  std::uint32_t next = header.firstDifat;
  std::vector<std::uint8_t> buffer(ss);
  std::unordered_set<std::uint32_t> seenDifat;
  while (fatLoc.size() < fatCount) {
    // The chain must name a real sector inside the file, stay within difatCount sectors and not
    // repeat a sector; the set catches loops.
    if (next > kMaxRegularSector || next >= fileSectors || difatLoc.size() >= header.difatCount ||
        !seenDifat.insert(next).second)
      return Error::Corrupt;
    difatLoc.push_back(next);
    if (!io.read(sectorOffset(next, sectorShift), buffer.data(), ss)) return Error::Io;
    for (std::uint32_t i = 0; i + 1 < per && fatLoc.size() < fatCount; ++i)
      fatLoc.push_back(le::load32(buffer.data() + 4 * i));
    // The last value of a DIFAT sector is the number of the next one.
    next = le::load32(buffer.data() + 4 * (per - 1));
  }
  return Error::None;
}

void encodeDifatSector(const std::vector<std::uint32_t>& fatLoc,
                       const std::vector<std::uint32_t>& difatLoc, std::size_t j,
                       std::uint32_t sectorSize, std::uint8_t* page) {
  const std::uint32_t perDifat = sectorSize / 4 - 1;
  for (std::uint32_t i = 0; i < perDifat; ++i) {
    // Sector j covers FAT locations from 109 + 127j on, with 512-byte sectors; for example, j = 1
    // starts at index 236. Unused places are written as kFreeSector.
    const std::size_t index = kHeaderDifatEntries + j * perDifat + i;
    le::store32(page + 4 * i, index < fatLoc.size() ? fatLoc[index] : kFreeSector);
  }
  // The last DIFAT sector ends the chain with kEndOfChain.
  le::store32(page + 4 * perDifat, j + 1 < difatLoc.size() ? difatLoc[j + 1] : kEndOfChain);
}

}  // namespace corvane8::cfb
