#pragma once
// The machine's drives: mounted volumes, as the folder tree and the folder dialog show them.
//
// A drive's key and its "letter" in texts is its mount point ("/", "/media/alice/CARD"). The list
// comes from a VolumeSource, so the tree can be tested with made-up volumes.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane8 {

enum class DriveType { Unknown = 0, Removable = 1, Fixed = 2, Network = 3, CdRom = 4 };

struct Volume {
  std::string mountPoint;  // the drive's key, native bytes
  DriveType type = DriveType::Fixed;
  bool ready = true;
  QString label;   // the file system's volume name
  QString source;  // the mounted device or share: "/dev/sdb1", "//server/share", "server:/path"
  std::int64_t totalBytes = 0;
};

class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  // The drives in the order the tree shows them (by mount point).
  virtual std::vector<Volume> volumes() const = 0;
};

// The mounted volumes of this machine, without pseudo file systems and without the internal
// mounts of the system (/proc, /sys, /dev, /run, snaps).
class SystemVolumes : public VolumeSource {
 public:
  std::vector<Volume> volumes() const override;
};

// A fixed list, for tests.
class FakeVolumes : public VolumeSource {
 public:
  explicit FakeVolumes(std::vector<Volume> v) : volumes_(std::move(v)) {}
  std::vector<Volume> volumes() const override { return volumes_; }
  std::vector<Volume> volumes_;
};

// The pieces of the platform's mount table that decide what a volume is; public for tests.
bool isPseudoFileSystem(const QString& fsType, const std::string& mountPoint);
DriveType driveTypeOf(const QString& fsType, bool removableDevice);

// The node text of a drive in the main tree, before DescribeDrives: "/data: (PHOTOS)",
// "/mnt/scans: (scans <DATA> on 'S')".
QString driveNodeText(const Volume& v);
// What DescribeDrives appends to a removable or CD-ROM drive's text; empty for the others.
QString mediaDescription(const Volume& v);
// The node text of a drive in the folder dialog: "/data (PHOTOS)", "/media/cd ()".
QString dialogDriveText(const Volume& v);
// The tree's image key of a drive: "drive", "cd", "disk" or "netdrive".
QString driveImageKey(DriveType type);

// The volume holding a path: the one with the longest mount point that is a prefix of it, or
// nullptr.
const Volume* volumeOf(const std::string& path, const std::vector<Volume>& volumes);

}  // namespace corvane8
