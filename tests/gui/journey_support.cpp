/*
 * Test helpers that record a folder tree as a map from relative path to content fingerprint, turn
 * two such records into readable change lines, and write or recognise flat-colour JPEGs.
 * snapshotDisk walks the tree and hashes each file with SHA-256. diskChanges pairs added and
 * removed entries by hash to report moves and copies. Journey keeps the last snapshot, so each
 * expectDisk call checks only what changed since the previous check, construction or resnapshot;
 * step names the current stage for failure messages. A picture carries its seed as its colour,
 * which pictureSeed reads back.
 */
#include "tests/gui/journey_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <system_error>

namespace corvane8::test {

namespace fs = std::filesystem;

namespace {

// The hue (seed * 150) % 360 repeats every 12 seeds, since 12 * 150 = 1800 = 5 * 360, and the
// other two terms repeat within 12 too. So seed 12 paints the same colour as seed 0, and
// pictureSeed would report it as 0.
constexpr int kSeeds = 12;
// A JPEG of one flat colour comes back within a few steps of it; other seeds lie far further.
constexpr int kColourTolerance = 24;

// Goes through the local 8-bit decoding so that non-ASCII file names reach Qt intact.
QString qPath(const fs::path& p) {
  return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

// A skip entry covers itself and everything below it. The '/' check keeps "cache" from also
// covering "cache2".
bool skipped(const std::string& relative, const std::vector<std::string>& skip) {
  return std::any_of(skip.begin(), skip.end(), [&](const std::string& s) {
    return relative == s || (relative.size() > s.size() && relative.compare(0, s.size(), s) == 0 &&
                             relative[s.size()] == '/');
  });
}

// snapshotDisk stores folders with a trailing '/' and no hash, so they are never matched by
// content.
bool isFolderEntry(const std::string& relative) {
  return !relative.empty() && relative.back() == '/';
}

}  // namespace

std::string hashOf(const fs::path& file) {
  QFile f(qPath(file));
  // Failure yields an empty hash, which formerOwner never treats as a match.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  return hash.result().toHex().toStdString();
}

DiskSnapshot snapshotDisk(const fs::path& root, const std::vector<std::string>& skip) {
  DiskSnapshot out;
  std::error_code ec;
  // An iteration error ends the walk quietly, leaving a partial snapshot rather than a failure.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), root, ec).generic_string();
    if (skipped(relative, skip)) {
      // Keeps the walk out of a skipped folder. The symlink test leaves link entries alone.
      if (it->is_directory(ec) && !it->is_symlink(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(ec)) {
      // A link is recorded by its target text, so pointing it elsewhere shows as "~".
      out[relative] = "link:" + fs::read_symlink(it->path(), ec).string();
    } else if (it->is_directory(ec)) {
      out[relative + "/"] = {};
    } else {
      out[relative] = hashOf(it->path());
    }
  }
  return out;
}

std::vector<std::string> diskChanges(const DiskSnapshot& before, const DiskSnapshot& after) {
  std::vector<std::string> removed;
  std::vector<std::string> added;
  std::vector<std::string> lines;
  for (const auto& [path, hash] : before)
    if (!after.count(path)) removed.push_back(path);
  for (const auto& [path, hash] : after)
    if (!before.count(path)) added.push_back(path);

  // Which file had these bytes before: one that went first (a move), else one that stayed.
  const auto formerOwner = [&](const std::string& hash, bool onlyRemoved) -> std::string {
    if (hash.empty()) return {};
    for (const std::string& r : removed)
      if (!isFolderEntry(r) && before.at(r) == hash) return r;
    if (onlyRemoved) return {};
    for (const auto& [path, h] : before)
      if (!isFolderEntry(path) && h == hash) return path;
    return {};
  };

  std::set<std::string> movedAway;
  for (const std::string& a : added) {
    const std::string& hash = after.at(a);
    if (isFolderEntry(a)) {
      lines.push_back("+ " + a);
      continue;
    }
    // Each removed file can be the source of only one move. If a is removed and b and c both
    // appear with its bytes, b gives "a -> b" and c gives "+ c = a".
    if (const std::string from = formerOwner(hash, true); !from.empty() && !movedAway.count(from)) {
      movedAway.insert(from);
      lines.push_back(from + " -> " + a);
      continue;
    }
    const std::string copyOf = formerOwner(hash, false);
    lines.push_back("+ " + a + (copyOf.empty() ? std::string() : " = " + copyOf));
  }
  // Only removed files that no move claimed are listed as deletions.
  for (const std::string& r : removed)
    if (!movedAway.count(r)) lines.push_back("- " + r);
  for (const auto& [path, hash] : after) {
    const auto was = before.find(path);
    // Paths present in both snapshots with different hashes are listed as modifications, naming
    // any file that held the new bytes before.
    if (was == before.end() || was->second == hash) continue;
    const std::string source = formerOwner(hash, false);
    lines.push_back("~ " + path + (source.empty() ? std::string() : " = " + source));
  }
  // Sorted by the first path a line names, whatever its sign.
  const auto key = [](const std::string& line) {
    const bool signed_ =
        line.size() > 2 && line[1] == ' ' && (line[0] == '+' || line[0] == '-' || line[0] == '~');
    return signed_ ? line.substr(2) : line;
  };
  std::sort(lines.begin(), lines.end(),
            [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  return lines;
}

QColor seedColour(int seed) {
  return QColor::fromHsv((seed * 150) % 360, 160 + (seed % 2) * 60, 150 + (seed % 3) * 40);
}

void writeJpeg(const fs::path& file, int seed, QSize size) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  QImage image(size, QImage::Format_RGB32);
  image.fill(seedColour(seed));
  // Quality 95 keeps the flat colour within kColourTolerance after compression.
  const bool saved = image.save(qPath(file), "JPEG", 95);
  EXPECT_TRUE(saved) << "could not write " << file;
}

// Reads the centre pixel and returns the first seed within tolerance on every channel. It returns
// -1 for an unreadable file or for no match.
int pictureSeed(const fs::path& file) {
  const QImage image(qPath(file));
  if (image.isNull()) return -1;
  const QColor shown = image.pixelColor(image.width() / 2, image.height() / 2);
  for (int seed = 0; seed < kSeeds; ++seed) {
    const QColor c = seedColour(seed);
    if (std::abs(c.red() - shown.red()) <= kColourTolerance &&
        std::abs(c.green() - shown.green()) <= kColourTolerance &&
        std::abs(c.blue() - shown.blue()) <= kColourTolerance)
      return seed;
  }
  return -1;
}

Journey::Journey(fs::path root, std::vector<std::string> skip)
    : root_(std::move(root)), skip_(std::move(skip)), last_(snapshotDisk(root_, skip_)) {}

void Journey::step(const std::string& what, std::source_location where) {
  step_ = what;
  trace_.reset();
  trace_.emplace(where.file_name(), static_cast<int>(where.line()), "step: " + what);
}

bool Journey::expectDisk(std::vector<std::string> changes, std::source_location where) {
  DiskSnapshot now = snapshotDisk(root_, skip_);
  std::vector<std::string> seen = diskChanges(last_, now);
  // The baseline moves on even when the check fails, so one wrong step does not spoil the checks
  // after it.
  last_ = std::move(now);
  std::sort(changes.begin(), changes.end());
  std::vector<std::string> seenSorted = seen;
  std::sort(seenSorted.begin(), seenSorted.end());
  // The comparison ignores order but counts duplicates.
  if (seenSorted == changes) return true;
  std::ostringstream text;
  text << "the disk under " << root_ << " after step \"" << step_ << "\"\n  expected changes:";
  if (changes.empty()) text << " none";
  for (const std::string& c : changes) text << "\n    " << c;
  text << "\n  changes seen:";
  if (seen.empty()) text << " none";
  for (const std::string& c : seen) text << "\n    " << c;
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << text.str();
  return false;
}

// Accepts any changes made so far without checking them.
void Journey::resnapshot() { last_ = snapshotDisk(root_, skip_); }

}  // namespace corvane8::test
