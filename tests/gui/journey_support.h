#pragma once
// Journeys: widget tests that drive the real main window through several features in a row and
// judge each step by what it left on disk. A journey takes a snapshot of a folder tree (every
// file's relative path and a hash of its bytes), names each step so that a failure says where it
// happened, and compares the tree after a step with the one before as a short list of changes:
//
//   "+ C/same.png"                 a new file
//   "+ D/same.jpg = A/same.jpg"    a new file with the bytes another file had before (a copy)
//   "- A/same.jpg"                 a file that went
//   "A/same.jpg -> A/other.jpg"    a file that went and came back elsewhere, same bytes (a move)
//   "~ C/same.jpg"                 a file whose bytes changed
//   "~ C/same.jpg = A/same.jpg"    ... to the bytes another file had before
//   "+ D/"                         a new folder ("- D/" one that went)
//
// Fixtures are small JPEGs of one flat colour each (writeJpeg), so that a converted or copied
// picture can be told by its colour (pictureSeed) when its bytes differ.

#include <QColor>
#include <QSize>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace corvane8::test {

// Relative path ("A/same.jpg", folders "A/") -> hex hash of the file's bytes (empty for a folder).
using DiskSnapshot = std::map<std::string, std::string>;

// Every file and folder below `root` (not `root` itself); symbolic links are taken as files
// holding their target's text. Paths under any of `skip` (relative, e.g. "cache") are left out.
DiskSnapshot snapshotDisk(const std::filesystem::path& root,
                          const std::vector<std::string>& skip = {});

// The changes from `before` to `after` in the forms above, sorted by path.
std::vector<std::string> diskChanges(const DiskSnapshot& before, const DiskSnapshot& after);

// The hex hash of a file's bytes, as the snapshots hold it; empty when it cannot be read.
std::string hashOf(const std::filesystem::path& file);

// The colour of picture number `seed` (0, 1, 2 ...): far apart from the others for seeds below 12.
QColor seedColour(int seed);
// Writes a JPEG of `size` in seedColour(seed), making the folders on the way. The same seed and
// size give the same bytes; give every fixture of a journey its own seed.
void writeJpeg(const std::filesystem::path& file, int seed, QSize size = {40, 30});
// The seed whose colour the picture at `file` shows (read by Qt, any format it reads), or -1 when
// the file cannot be read or shows none of the first 12 seeds' colours.
int pictureSeed(const std::filesystem::path& file);

// A journey over one folder tree: names its steps and checks the disk after each.
class Journey {
 public:
  // Takes the first snapshot of `root`, leaving out what is under `skip`.
  explicit Journey(std::filesystem::path root, std::vector<std::string> skip = {});
  Journey(const Journey&) = delete;
  Journey& operator=(const Journey&) = delete;

  // Every failure from here to the next step (or the journey's end) names this one. Call it where
  // no SCOPED_TRACE of a narrower scope is active: the step's trace is put back in its place.
  void step(const std::string& what, std::source_location where = std::source_location::current());
  const std::string& currentStep() const { return step_; }

  // Expects exactly `changes` (in any order) since the last check, and makes the disk as it is
  // now the next check's start. False, with the differences reported, when they differ.
  bool expectDisk(std::vector<std::string> changes,
                  std::source_location where = std::source_location::current());
  // Takes the disk as it is now as the next check's start, without a check.
  void resnapshot();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }

 private:
  std::filesystem::path root_;
  std::vector<std::string> skip_;
  DiskSnapshot last_;
  std::string step_;
  std::optional<testing::ScopedTrace> trace_;
};

}  // namespace corvane8::test
