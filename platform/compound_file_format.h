#pragma once
// The on-disk layout of a compound file: offsets, sizes and sentinels. Every read and write of them
// goes through platform/little_endian.h. Internal to the engine, its tests and tools.

#include "platform/little_endian.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane8::cfb::format {

// ---- Sector numbers with a meaning of their own (FAT, mini FAT and DIFAT entries) ----
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;  // highest ordinary sector number
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;       // FAT entry of a DIFAT sector
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;         // FAT entry of a FAT sector
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;        // last sector of a chain
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;        // unallocated
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;          // directory link to nothing

// ---- Header (the first 512 bytes; a version 4 file pads it to its 4096-byte first sector) ----
inline constexpr std::size_t kHeaderSize = 512;
inline constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr std::size_t kHeaderSignature = 0;         // 8 bytes
inline constexpr std::size_t kHeaderClsid = 8;             // 16 bytes, zero
inline constexpr std::size_t kHeaderMinorVersion = 24;     // u16, 0x003E
inline constexpr std::size_t kHeaderMajorVersion = 26;     // u16, 3 or 4
inline constexpr std::size_t kHeaderByteOrder = 28;        // u16, 0xFFFE (little-endian)
inline constexpr std::size_t kHeaderSectorShift = 30;      // u16, 9 (v3) or 12 (v4)
inline constexpr std::size_t kHeaderMiniSectorShift = 32;  // u16, 6
inline constexpr std::size_t kHeaderReserved = 34;         // 6 bytes, zero
inline constexpr std::size_t kHeaderDirSectorCount = 40;   // u32, 0 in version 3
inline constexpr std::size_t kHeaderFatSectorCount = 44;   // u32
inline constexpr std::size_t kHeaderFirstDirSector = 48;   // u32
inline constexpr std::size_t kHeaderTransaction = 52;      // u32, unused (0)
inline constexpr std::size_t kHeaderMiniCutoff = 56;       // u32, 4096
inline constexpr std::size_t kHeaderFirstMiniFat = 60;     // u32, or kEndOfChain
inline constexpr std::size_t kHeaderMiniFatCount = 64;     // u32
inline constexpr std::size_t kHeaderFirstDifat = 68;       // u32, or kEndOfChain
inline constexpr std::size_t kHeaderDifatCount = 72;       // u32
inline constexpr std::size_t kHeaderDifat = 76;            // 109 × u32: the first FAT sectors
inline constexpr std::size_t kHeaderDifatEntries = 109;

inline constexpr std::uint16_t kMinorVersion = 0x003E;
inline constexpr std::uint16_t kMajorVersion3 = 3;
inline constexpr std::uint16_t kMajorVersion4 = 4;
inline constexpr std::uint16_t kByteOrderMark = 0xFFFE;
inline constexpr std::uint16_t kSectorShift3 = 9;   // 512-byte sectors
inline constexpr std::uint16_t kSectorShift4 = 12;  // 4096-byte sectors
inline constexpr std::uint16_t kMiniSectorShift = 6;
inline constexpr std::uint32_t kMiniSectorSize = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;  // smaller streams live in the mini stream

// ---- Directory entries (128 bytes each) ----
inline constexpr std::size_t kDirEntrySize = 128;
inline constexpr std::size_t kDirName = 0;         // 32 × u16, NUL-terminated UTF-16LE
inline constexpr std::size_t kDirNameLength = 64;  // u16, bytes including the terminator
inline constexpr std::size_t kDirType = 66;        // u8: 0 unused, 1 storage, 2 stream, 5 root
inline constexpr std::size_t kDirColor = 67;       // u8: 0 red, 1 black
inline constexpr std::size_t kDirLeft = 68;        // u32 sibling id, or kNoStream
inline constexpr std::size_t kDirRight = 72;       // u32 sibling id, or kNoStream
inline constexpr std::size_t kDirChild = 76;       // u32 root of the children's tree, or kNoStream
inline constexpr std::size_t kDirClsid = 80;       // 16 bytes
inline constexpr std::size_t kDirStateBits = 96;   // u32
inline constexpr std::size_t kDirCreated = 100;    // u64 FILETIME
inline constexpr std::size_t kDirModified = 108;   // u64 FILETIME
inline constexpr std::size_t kDirStartSector = 116;  // u32: first sector (root: of the mini stream)
inline constexpr std::size_t kDirStreamSize = 120;   // u64 (version 3: only the low half counts)

inline constexpr std::uint8_t kTypeUnused = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;
inline constexpr std::uint8_t kRed = 0;
inline constexpr std::uint8_t kBlack = 1;

inline constexpr std::size_t kMaxNameUnits = 31;  // UTF-16 units, without the terminator
// Version 3 stream sizes must stay below 2 GB: readers may ignore the size's high half.
inline constexpr std::uint64_t kMaxStreamSize3 = 0x80000000ull;

// ---- Name order of the sibling trees: shorter names first, then unit by unit upper-cased ----

// Simple upper-casing of one UTF-16 unit for the scripts names are commonly written in.
inline char16_t upperUnit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 0x20);  // Latin-1
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: pairs, upper case first, with two runs odd
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper) return (c % 2 == 0) ? char16_t(c - 1) : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 1) ? char16_t(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 0x20);  // Greek
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);  // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 0x20);  // full-width Latin
  return c;
}

inline int compareNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = upperUnit(a[i]);
    const char16_t y = upperUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

struct NameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return compareNames(a, b) < 0;
  }
};

}  // namespace corvane8::cfb::format
