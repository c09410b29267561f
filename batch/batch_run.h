#pragma once
// The file work of the batch dialog, without a window: renaming files within a folder (never over
// a name that is taken) with the thumbnail cache following, converting files to another format on
// worker threads, and exporting cached thumbnails as files.

#include "base/settings.h"
#include "platform/rename_file.h"

#include <QString>

#include <array>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvane8 {

// ---- rename ----

// Renames `from` to `to` inside `folder` (native names). A new name that is empty, "." or "..",
// or holds a "/" is refused as invalid (EINVAL) rather than moving the file elsewhere; a name that
// is taken fails as NameTaken and nothing changes.
RenameResult renameInFolder(const std::string& folder, const std::string& from,
                            const std::string& to);

// What a failed rename tells the user: the file system's description of the failure.
QString renameFailureText(const RenameResult& result);

// The folder's cached thumbnails take the new names (old -> new, native names). False when the
// cache could not be opened or a thumbnail could not be renamed.
bool followRenamesInCache(const QString& cacheDir, const std::string& folder,
                          const std::vector<std::pair<std::string, std::string>>& renamed);

// ---- convert ----

struct FormatChoice {
  const char* caption;
  const char* extension;
  int depth;  // bits per pixel given to the writer
};

inline constexpr std::array<FormatChoice, 6> kFormatChoices{{
    {"Bmp - 8bit", "bmp", 8},
    {"Bmp - 24bit", "bmp", 24},
    {"Gif - 8bit", "gif", 8},
    {"Jpg - 24bit", "jpg", 24},
    {"Png - 8bit", "png", 8},
    {"Png - 24bit", "png", 24},
}};
inline constexpr int kJpegChoice = 3;
inline constexpr int kQualityMin = 1;
inline constexpr int kQualityMax = 100;
inline constexpr int kQualityStart = 80;

// Decodes `sourcePath` (native) at full size and writes it to `destination` in the format of its
// extension. The writer puts the bytes in a temporary beside the destination and renames it over
// only once they are all written, so a failed or interrupted write leaves an existing file (the
// source itself when converting in place) as it was. The source's metadata (EXIF, IPTC, XMP, ICC)
// goes into the new file when its format holds it (copyMetadata). False when nothing was written.
bool convertFile(const std::string& sourcePath, const QString& destination, int depth, int quality,
                 const Settings& settings);

// One file of a conversion run.
struct ConvertJob {
  int row = 0;  // the dialog row it belongs to
  std::string source;
  QString destination;
};

struct ConvertResult {
  bool written = false;
  std::int64_t size = 0;          // the written file's length
  QString failure;                // why nothing was written: the system's reason for a write
  std::atomic<bool> done{false};  // set last: the job was worked on (written or not)
};

// Converts the jobs on worker threads, each taking the next job in list order, so the files
// finish roughly in order, each with its source's metadata as convertFile's. The quality is read again as each file starts. The workers decode and
// encode; one more thread writes the encoded files (each through a temporary that is synced and
// renamed), so that the cores keep working while a file waits for the disk. `finished(i)` is called
// on the worker's or the writer's thread once job i is done, and with kWorkerDone as each of those
// threads stops; after abort() no worker starts another job, and no file that has not started to be
// written is written.
class ConvertRun {
 public:
  ConvertRun(std::vector<ConvertJob> jobs, int depth, const std::atomic<int>& quality,
             Settings settings, int threads, std::function<void(std::size_t)> finished);
  ~ConvertRun();  // aborts and waits
  ConvertRun(const ConvertRun&) = delete;
  ConvertRun& operator=(const ConvertRun&) = delete;

  static constexpr std::size_t kWorkerDone = static_cast<std::size_t>(-1);

  void abort();
  // Every worker has stopped.
  bool idle() const { return running_.load() == 0; }
  bool aborted() const { return abort_; }
  // Waits for the workers: each finishes the file it is working on.
  void wait();
  std::size_t size() const { return jobs_.size(); }
  const ConvertJob& job(std::size_t i) const { return jobs_[i]; }
  // Valid for a job once finished(i) was called for it.
  const ConvertResult& result(std::size_t i) const { return results_[i]; }

  // One worker per core, at least one.
  static int defaultThreads();

 private:
  void work();
  void writeFiles();
  void finish(std::size_t i, bool written, std::int64_t size, QString failure = {});
  void stopped();

  std::vector<ConvertJob> jobs_;
  std::vector<ConvertResult> results_;
  int depth_;
  const std::atomic<int>& quality_;
  Settings settings_;
  std::function<void(std::size_t)> finished_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> abort_{false};
  std::atomic<int> running_{0};
  std::vector<std::thread> workers_;

  // Encoded files waiting for the writer: at most one per worker, so that memory stays bounded.
  struct Encoded {
    std::size_t job;
    std::vector<std::uint8_t> bytes;
  };
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Encoded> toWrite_;
  std::size_t maxQueued_ = 1;
  int encoding_ = 0;  // workers still running, under queueMutex_
  std::thread writer_;
};

// ---- thumbnail export ----

// Writes the cached thumbnail of each named file (native name) of `folder` to its target, replacing
// a file of that name; a file without a cached thumbnail gets no file. False when the cache could
// not be opened or a write failed.
bool exportThumbsToFiles(const QString& cacheDir, const std::string& folder,
                         const std::vector<std::pair<std::string, QString>>& nameToTarget);

}  // namespace corvane8
