#pragma once
// A photo's metadata carried over to a file written from it: the EXIF (date taken, camera,
// exposure, GPS), the IPTC, the XMP and the ICC profile of the file an image was read from are put
// into the new file our encoder wrote, in the formats that can hold them (JPEG, PNG, TIFF, WebP).
//
// What describes the old pixels is made true of the new ones: the loaders give every picture
// upright, so the orientation becomes 1; the pixel dimensions become the new size; the EXIF
// thumbnail, a picture of the old pixels (perhaps of another turn or crop), is dropped, as are the
// tags that described how the source file itself was stored. The ICC profile is kept because no
// step of ours converts colours: the pixels are still in the space the profile describes. A
// profile for another kind of pixel (CMYK, gray) than the colour pixels we write is not.
//
// The copy is a nicety and never costs the image: every failure leaves the new bytes as the
// encoder made them.

#include <QString>

#include <cstdint>
#include <vector>

namespace corvane8 {

enum class MetadataCopy : std::uint8_t {
  Copied,            // the new file holds the source's metadata
  NothingToCopy,     // the source has none we keep, or is not a file the library reads
  TargetCannotHold,  // the new file's format holds no metadata (BMP, GIF, PCX)
  Failed,            // the library refused; the new bytes are unchanged
};

// Puts the metadata of the file at `sourcePath` into `encoded`, the bytes of a new file whose
// upright pixels are `width` x `height`. On any result but Copied, `encoded` is unchanged.
MetadataCopy copyMetadata(const QString& sourcePath, std::vector<std::uint8_t>& encoded, int width,
                          int height);

// The same for a new file already on disk (the temporary of a save, before it takes its name): its
// bytes are replaced through a temporary beside it, so that it is whole whatever happens.
MetadataCopy copyMetadataToFile(const QString& sourcePath, const QString& targetPath, int width,
                                int height);

}  // namespace corvane8
