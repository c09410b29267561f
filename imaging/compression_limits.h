#pragma once
// How far each compression method can expand its data at best: a decoder compares the picture a
// header declares with the bytes the file holds and refuses a header that is lying before it
// allocates anything for it.

#include <cstdint>

namespace corvane8 {

// LZW (GIF, TIFF): a code of w bits names a string of at most 2^w entries (no string is longer
// than the table), so 12-bit codes give the best ratio, 4096 for 1.5 bytes, reached by a table
// kept full without a clear code, as the formats allow.
inline constexpr std::int64_t kLzwMaxExpansion = (4096 * 8 + 11) / 12;

// Deflate (PNG, TIFF): at most 258 bytes for a 1-bit code and the match after it, about 1032 to
// the byte.
inline constexpr std::int64_t kDeflateMaxExpansion = 1032;

// Huffman-coded JPEG: every block costs at least one bit of DC code for the first component, so a
// complete file holds at most 512 pixels per byte; beyond 8 times that the header is lying (or
// almost nothing of the file is there). Arithmetic coding can go below a bit per block.
inline constexpr std::int64_t kJpegMaxPixelsPerByte = 4096;

// Run-length (PCX, TIFF PackBits): PackBits repeats a byte at most 128 times for 2 bytes.
inline constexpr std::int64_t kPackBitsMaxExpansion = 64;

// GIF, PCX and TIFF pictures up to this size are decoded however little data the file holds (what
// is missing stays black), so truncated files of a sane size still show what they have.
inline constexpr std::int64_t kAlwaysAllowedPixels = std::int64_t(1) << 22;

}  // namespace corvane8
