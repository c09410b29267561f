#pragma once
// The compound file's header (its first 512 bytes) and the DIFAT, the list of the FAT's sectors
// that starts in the header and goes on in a chain of DIFAT sectors.

#include "platform/compound_file.h"
#include "platform/compound_file_backing.h"
#include "platform/compound_file_format.h"

#include <array>
#include <cstdint>
#include <vector>

namespace corvane8::cfb {

struct Header {
  std::uint16_t major = format::kMajorVersion3;
  std::uint16_t sectorShift = format::kSectorShift3;
  std::uint32_t fatCount = 0;
  std::uint32_t firstDirSector = format::kEndOfChain;
  std::uint32_t firstMiniFat = format::kEndOfChain;
  std::uint32_t miniFatCount = 0;
  std::uint32_t firstDifat = format::kEndOfChain;
  std::uint32_t difatCount = 0;
  std::array<std::uint32_t, format::kHeaderDifatEntries> difat{};  // the first FAT sectors
};

// NotCompound unless the bytes carry the signature, the byte order mark and one of the two
// versions with its own sector size, 64-byte mini sectors and the 4096-byte cutoff.
Error parseHeader(const std::uint8_t (&bytes)[format::kHeaderSize], Header& header);

// A version 3 header: the fields `header` carries, the rest as the format fixes them.
void encodeHeader(const Header& header, std::uint8_t (&bytes)[format::kHeaderSize]);

// The FAT's sector numbers (`fatLoc`) and the DIFAT sectors that list them beyond the header's
// own 109 (`difatLoc`). Corrupt when a count is larger than the file, or the DIFAT chain leaves the
// file, ends early or loops.
Error readFatLocations(Backing& io, const Header& header, std::uint32_t sectorShift,
                       std::uint64_t fileSectors, std::vector<std::uint32_t>& fatLoc,
                       std::vector<std::uint32_t>& difatLoc);

// DIFAT sector `j` of `difatLoc`: the FAT sectors it lists, then the next DIFAT sector.
void encodeDifatSector(const std::vector<std::uint32_t>& fatLoc,
                       const std::vector<std::uint32_t>& difatLoc, std::size_t j,
                       std::uint32_t sectorSize, std::uint8_t* page);

inline std::uint64_t sectorOffset(std::uint32_t sector, std::uint32_t sectorShift) {
  return (std::uint64_t(sector) + 1) << sectorShift;
}

}  // namespace corvane8::cfb
