#include "imaging/metadata.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "imaging/codec.h"

// exiv2 0.27 hands its images out as std::auto_ptr, which the standard library marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace corvane8 {

namespace {

// ---- the library's one-time start ----

std::mutex g_xmpToolkitLock;

void lockXmpToolkit(void* /*data*/, bool lock) {
  if (lock)
    g_xmpToolkitLock.lock();
  else
    g_xmpToolkitLock.unlock();
}

// The XMP toolkit starts once, before any thread uses it, with a lock for the namespaces it
// registers later: several conversion workers may copy metadata at once. The library's own
// warnings about oddities of camera files are not the user's concern; its errors still reach
// stderr.
void startLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
    Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
  });
}

// ---- what is carried over ----

// Tags of the first directory that describe how the source file itself was stored (its size,
// strips, tiles, compression, the packets a TIFF file keeps there) rather than the photo: they
// are false of the new file, and a TIFF file writes its own.
constexpr std::array<std::string_view, 28> kStorageTags{
    "Exif.Image.NewSubfileType",
    "Exif.Image.SubfileType",
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.Thresholding",
    "Exif.Image.FillOrder",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.Predictor",
    "Exif.Image.ColorMap",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs",
    "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",
    "Exif.Image.JPEGTables",
    "Exif.Image.InterColorProfile",  // the ICC profile goes its own way, checked
    "Exif.Image.XMLPacket",          // the XMP, likewise
    "Exif.Image.IPTCNAA",            // the IPTC, likewise
    "Exif.Image.ImageResources",     // Photoshop's resources, the IPTC among them
};

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Directories that hold other pictures of the source file (the EXIF thumbnail, a TIFF's further
// pages and reduced images): pictures of the old pixels.
bool isOtherPictureGroup(const std::string& group) {
  if (group == "Thumbnail" || startsWith(group, "SubImage") || startsWith(group, "SubThumb"))
    return true;
  return group.size() > 5 && startsWith(group, "Image") &&
         std::isdigit(static_cast<unsigned char>(group[5]));
}

bool isStorageTag(const std::string& key) {
  return std::find(kStorageTags.begin(), kStorageTags.end(), key) != kStorageTags.end();
}

// The source's EXIF as it is true of the new pixels.
Exiv2::ExifData exifForNewPixels(const Exiv2::ExifData& source, int width, int height) {
  Exiv2::ExifData exif;
  for (const Exiv2::Exifdatum& datum : source) {
    if (isOtherPictureGroup(datum.groupName()) || isStorageTag(datum.key())) continue;
    exif.add(datum);
  }
  if (exif.empty()) return exif;
  const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (orientation != exif.end()) *orientation = std::uint16_t(1);
  exif["Exif.Photo.PixelXDimension"] = std::uint32_t(width);
  exif["Exif.Photo.PixelYDimension"] = std::uint32_t(height);
  return exif;
}

void setXmpIfPresent(Exiv2::XmpData& xmp, const char* key, long value) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it != xmp.end()) it->setValue(std::to_string(value));
}

Exiv2::XmpData xmpForNewPixels(const Exiv2::XmpData& source, int width, int height) {
  Exiv2::XmpData xmp;
  for (const Exiv2::Xmpdatum& datum : source)
    if (!startsWith(datum.key(), "Xmp.xmp.Thumbnails")) xmp.add(datum);
  setXmpIfPresent(xmp, "Xmp.tiff.Orientation", 1);
  setXmpIfPresent(xmp, "Xmp.tiff.ImageWidth", width);
  setXmpIfPresent(xmp, "Xmp.tiff.ImageLength", height);
  setXmpIfPresent(xmp, "Xmp.exif.PixelXDimension", width);
  setXmpIfPresent(xmp, "Xmp.exif.PixelYDimension", height);
  return xmp;
}

// An ICC profile fits the pixels we write when it describes colour (RGB) pixels: the header's data
// colour space (bytes 16..19) says so, and its signature (bytes 36..39) that it is a profile.
bool iccFitsColourPixels(const Exiv2::DataBuf& profile) {
  constexpr long kHeaderBytes = 128;
  if (profile.pData_ == nullptr || profile.size_ < kHeaderBytes) return false;
  return std::memcmp(profile.pData_ + 16, "RGB ", 4) == 0 &&
         std::memcmp(profile.pData_ + 36, "acsp", 4) == 0;
}

bool canWrite(int imageType, Exiv2::MetadataId what) {
  const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(imageType, what);
  return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

// The library's table of what each format holds has no column for the ICC profile (it answers
// "none" for every format); these are the formats it writes one into soundly. A WebP file is not
// among them: exiv2 0.27 writes its profile under a second "VP8X" chunk rather than "ICCP", which
// WebP readers report as damage.
bool canWriteIcc(int imageType) {
  return imageType == Exiv2::ImageType::jpeg || imageType == Exiv2::ImageType::png ||
         imageType == Exiv2::ImageType::tiff;
}

// Puts each datum over the target's own of the same key (a TIFF target keeps its storage tags).
void mergeExif(Exiv2::ExifData& target, const Exiv2::ExifData& from) {
  for (const Exiv2::Exifdatum& datum : from) {
    const auto existing = target.findKey(Exiv2::ExifKey(datum.key()));
    if (existing != target.end()) target.erase(existing);
    target.add(datum);
  }
}

void logFailure(const QString& sourcePath, const char* reason) {
  std::fprintf(stderr, "corvane8: the metadata of %s was not copied: %s\n",
               QFile::encodeName(sourcePath).constData(), reason);
}

MetadataCopy copyInMemory(const QString& sourcePath, std::vector<std::uint8_t>& encoded, int width,
                          int height) {
  const auto* bytes = reinterpret_cast<const Exiv2::byte*>(encoded.data());
  const long size = long(encoded.size());
  const int targetType = Exiv2::ImageFactory::getType(bytes, size);
  const bool exifFits = canWrite(targetType, Exiv2::mdExif);
  const bool xmpFits = canWrite(targetType, Exiv2::mdXmp);
  const bool iptcFits = canWrite(targetType, Exiv2::mdIptc);
  const bool iccFits = canWriteIcc(targetType);
  if (!exifFits && !xmpFits && !iptcFits && !iccFits) return MetadataCopy::TargetCannotHold;

  Exiv2::Image::AutoPtr source;
  try {
    source = Exiv2::ImageFactory::open(QFile::encodeName(sourcePath).toStdString(), false);
  } catch (const std::exception&) {
    return MetadataCopy::NothingToCopy;  // gone, unreadable, or a format the library does not read
  }
  if (source.get() == nullptr) return MetadataCopy::NothingToCopy;
  source->readMetadata();

  const Exiv2::ExifData exif =
      exifFits ? exifForNewPixels(source->exifData(), width, height) : Exiv2::ExifData();
  const Exiv2::XmpData xmp =
      xmpFits ? xmpForNewPixels(source->xmpData(), width, height) : Exiv2::XmpData();
  const Exiv2::IptcData iptc = iptcFits ? source->iptcData() : Exiv2::IptcData();
  const bool icc = iccFits && iccFitsColourPixels(*source->iccProfile());
  if (exif.empty() && xmp.empty() && iptc.empty() && !icc) return MetadataCopy::NothingToCopy;

  Exiv2::Image::AutoPtr target = Exiv2::ImageFactory::open(bytes, size);
  if (target.get() == nullptr) return MetadataCopy::Failed;
  target->readMetadata();
  if (!exif.empty()) {
    Exiv2::ExifData merged = target->exifData();
    mergeExif(merged, exif);
    target->setExifData(merged);
  }
  if (!xmp.empty()) target->setXmpData(xmp);
  if (!iptc.empty()) target->setIptcData(iptc);
  if (icc) {
    const Exiv2::DataBuf* profile = source->iccProfile();
    Exiv2::DataBuf copy(profile->pData_, profile->size_);
    target->setIccProfile(copy, true);
  }
  target->writeMetadata();

  Exiv2::BasicIo& io = target->io();
  if (io.open() != 0) return MetadataCopy::Failed;
  const long written = io.size();
  if (written <= 0) return MetadataCopy::Failed;
  std::vector<std::uint8_t> result(std::size_t(written), 0);
  const long got = io.read(reinterpret_cast<Exiv2::byte*>(result.data()), written);
  io.close();
  if (got != written) return MetadataCopy::Failed;
  encoded = std::move(result);
  return MetadataCopy::Copied;
}

}  // namespace

MetadataCopy copyMetadata(const QString& sourcePath, std::vector<std::uint8_t>& encoded, int width,
                          int height) {
  if (encoded.empty() || width <= 0 || height <= 0) return MetadataCopy::Failed;
  startLibrary();
  try {
    const MetadataCopy result = copyInMemory(sourcePath, encoded, width, height);
    if (result == MetadataCopy::Failed) logFailure(sourcePath, "the new file could not be read");
    return result;
  } catch (const std::exception& e) {
    logFailure(sourcePath, e.what());
    return MetadataCopy::Failed;
  }
}

MetadataCopy copyMetadataToFile(const QString& sourcePath, const QString& targetPath, int width,
                                int height) {
  std::vector<std::uint8_t> bytes = readWholeFile(targetPath);
  if (bytes.empty()) return MetadataCopy::Failed;
  const MetadataCopy result = copyMetadata(sourcePath, bytes, width, height);
  if (result != MetadataCopy::Copied) return result;
  if (!writeWholeFile(targetPath, bytes)) {
    logFailure(sourcePath, "the new file could not be written again");
    return MetadataCopy::Failed;
  }
  return MetadataCopy::Copied;
}

}  // namespace corvane8

#pragma GCC diagnostic pop
