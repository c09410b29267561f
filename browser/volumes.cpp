/*
 * Lists mounted volumes as drives. volumes walks QStorageInfo's mounts, drops pseudo file systems,
 * non-directory roots and repeated mount points, classifies each mount by file-system type and the
 * sysfs removable flag, and sorts the result by mount point. The text functions render a Volume
 * for the folder tree, the media column and the drive dialog. volumeOf maps a path to the volume
 * that holds it by the longest mount-point prefix.
 */
#include "browser/volumes.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace corvane8 {

namespace {

constexpr std::int64_t kSmallFloppyBytes = 1'400'000;  // below: a 5 1/4 inch disk
constexpr std::int64_t kFloppyBytes = 1'900'000;       // below: a 3 1/2 inch disk

// Mount types that never appear as drives; oneOf compares against them exactly and
// case-sensitively.
constexpr std::array<std::string_view, 24> kPseudoTypes{
    "proc",     "sysfs",      "cgroup",    "cgroup2",    "devpts",      "devtmpfs",
    "mqueue",   "debugfs",    "tracefs",   "securityfs", "pstore",      "bpf",
    "configfs", "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",
    "nsfs",     "rpc_pipefs", "squashfs",  "ramfs",      "nfsd",        "fuse.portal"};

constexpr std::array<std::string_view, 6> kNetworkTypes{"nfs",  "nfs4",       "cifs",
                                                        "smb3", "fuse.sshfs", "davfs"};
constexpr std::array<std::string_view, 2> kCdTypes{"iso9660", "udf"};

bool under(const std::string& path, std::string_view top) {
  // The prefix must end at a "/" or at the end of path, so "/mediax" is not under "/media". With
  // top "/", only "/" itself or a path starting with "//" matches, which is why volumeOf handles
  // the root separately.
  return path.size() >= top.size() && path.compare(0, top.size(), top) == 0 &&
         (path.size() == top.size() || path[top.size()] == '/');
}

template <std::size_t N>
bool oneOf(const QString& s, const std::array<std::string_view, N>& list) {
  const QByteArray b = s.toLatin1();
  return std::any_of(list.begin(), list.end(), [&](std::string_view t) {
    return std::string_view(b.constData(), static_cast<std::size_t>(b.size())) == t;
  });
}

// /sys/class/block/<dev>/removable for a disk; a partition's disk is the folder above it.
bool removableDevice(const QString& device) {
  if (!device.startsWith(QStringLiteral("/dev/"))) return false;
  // A symlinked device path is resolved to the real device node, whose file name is also its sysfs
  // entry name.
  const QString real = QFileInfo(device).canonicalFilePath();
  const QString name = QFileInfo(real.isEmpty() ? device : real).fileName();
  if (name.isEmpty()) return false;
  const QString sys = QStringLiteral("/sys/class/block/") + name;
  const QString sysReal = QFileInfo(sys).canonicalFilePath();
  // A whole disk has its own removable file. A partition's canonical sysfs folder sits inside its
  // disk's folder, so the parent's file is read instead. The first file that yields a character
  // decides, and "1" means removable.
  for (const QString& f : {sys + QStringLiteral("/removable"),
                           QFileInfo(sysReal).path() + QStringLiteral("/removable")}) {
    std::ifstream in(f.toStdString());
    char c = 0;
    if (in >> c) return c == '1';
  }
  return false;
}

// "//server/share/sub" or "server:/path/share" as (server, last element of the share).
std::pair<QString, QString> splitShare(const QString& source) {
  QString server, path;
  // Both slash styles of a share path are accepted: "//srv/docs/sub" gives server "srv" and share
  // "sub".
  if (source.startsWith(QStringLiteral("//")) || source.startsWith(QStringLiteral("\\\\"))) {
    QString rest = source.mid(2);
    rest.replace(u'\\', u'/');
    const qsizetype slash = rest.indexOf(u'/');
    server = slash < 0 ? rest : rest.left(slash);
    path = slash < 0 ? QString() : rest.mid(slash);
  } else if (const qsizetype colon = source.indexOf(u':'); colon > 0) {
    server = source.left(colon);
    path = source.mid(colon + 1);
  } else {
    path = source;
  }
  while (path.endsWith(u'/')) path.chop(1);
  return {server, path.mid(path.lastIndexOf(u'/') + 1)};
}

}  // namespace

bool isPseudoFileSystem(const QString& fsType, const std::string& mountPoint) {
  if (oneOf(fsType, kPseudoTypes)) return true;
  for (std::string_view top : {"/proc", "/sys", "/dev", "/run", "/snap", "/var/lib/docker"})
    if (under(mountPoint, top)) return true;
  // Helper mounts a sandbox or container places below /mnt for its own use.
  if (fsType == QStringLiteral("tmpfs") && mountPoint != "/tmp" && !under(mountPoint, "/media") &&
      !under(mountPoint, "/home"))
    return true;
  return false;
}

DriveType driveTypeOf(const QString& fsType, bool removable) {
  // Network and CD types take precedence over the removable flag, so a removable drive with an
  // iso9660 file system counts as CdRom.
  if (oneOf(fsType, kNetworkTypes)) return DriveType::Network;
  if (oneOf(fsType, kCdTypes)) return DriveType::CdRom;
  if (removable) return DriveType::Removable;
  return DriveType::Fixed;
}

std::vector<Volume> SystemVolumes::volumes() const {
  std::vector<Volume> out;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    Volume v;
    // Mount points are stored as native bytes, so volumeOf compares them byte for byte with paths.
    v.mountPoint = QFile::encodeName(s.rootPath()).toStdString();
    const QString type = QString::fromLatin1(s.fileSystemType());
    if (isPseudoFileSystem(type, v.mountPoint)) continue;
    // Single files bound into place (a container's /etc/hosts) are not drives.
    if (!QFileInfo(s.rootPath()).isDir()) continue;
    // When a mount point repeats, the first entry QStorageInfo reports is kept.
    if (std::any_of(out.begin(), out.end(),
                    [&](const Volume& o) { return o.mountPoint == v.mountPoint; }))
      continue;
    v.source = QString::fromLocal8Bit(s.device());
    v.type = driveTypeOf(type, removableDevice(v.source));
    v.ready = s.isReady();
    v.label = s.name();
    v.totalBytes = s.bytesTotal();
    out.push_back(std::move(v));
  }
  // Byte-wise ordering puts "/" before every other absolute mount point.
  std::sort(out.begin(), out.end(),
            [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
  return out;
}

QString driveNodeText(const Volume& v) {
  // The mount point stands where a drive letter would, without the letter's colon: "/: " would
  // read as a typing slip.
  QString text = QString::fromStdString(v.mountPoint) + u' ';
  switch (v.type) {
    case DriveType::Fixed:
      if (!v.label.isEmpty()) text += u'(' + v.label + u')';
      break;
    case DriveType::Network:
      if (v.ready) {
        const auto [server, share] = splitShare(v.source);
        // A ready share reads like "/mnt/docs (docs <Label> on 'srv')", or "(docs on 'srv')" when
        // there is no label.
        text += u'(' + share;
        text += v.label.isEmpty() ? QStringLiteral(" ")
                                  : QStringLiteral(" <") + v.label + QStringLiteral("> ");
        text += QStringLiteral("on '") + server + QStringLiteral("')");
      }
      break;
    default:
      break;
  }
  return text;
}

QString mediaDescription(const Volume& v) {
  if (v.type == DriveType::Removable) {
    // A removable drive that is not ready is described as a 3½ inch floppy. A ready one is
    // compared with the size thresholds: 1,200,000 bytes reads 5¼ and 1,474,560 bytes reads 3½.
    if (!v.ready) return QStringLiteral("(3\u00BD Floppy)");
    if (v.totalBytes < kSmallFloppyBytes) return QStringLiteral("(5\u00BC Floppy)");
    if (v.totalBytes < kFloppyBytes) return QStringLiteral("(3\u00BD Floppy)");
    return QStringLiteral("(Removeable)");
  }
  if (v.type == DriveType::CdRom && v.ready && !v.label.isEmpty()) return u'(' + v.label + u')';
  return {};
}

QString dialogDriveText(const Volume& v) {
  QString text = QString::fromStdString(v.mountPoint) + u' ';
  // A ready volume without a label still gets "()".
  if (v.type != DriveType::Removable && v.ready) text += u'(' + v.label + u')';
  return text;
}

QString driveImageKey(DriveType type) {
  switch (type) {
    case DriveType::CdRom:
      return QStringLiteral("cd");
    case DriveType::Removable:
      return QStringLiteral("disk");
    case DriveType::Network:
      return QStringLiteral("netdrive");
    default:
      return QStringLiteral("drive");
  }
}

const Volume* volumeOf(const std::string& path, const std::vector<Volume>& volumes) {
  const Volume* best = nullptr;
  for (const Volume& v : volumes) {
    // The root matches every absolute path, and other mount points need a whole-component prefix.
    // The longest match wins, so with "/" and "/home" mounted, "/home/u/x" picks "/home". The
    // result points into volumes and is null when nothing matches.
    const bool prefix =
        v.mountPoint == "/" ? !path.empty() && path[0] == '/' : under(path, v.mountPoint);
    if (prefix && (!best || v.mountPoint.size() > best->mountPoint.size())) best = &v;
  }
  return best;
}

}  // namespace corvane8
