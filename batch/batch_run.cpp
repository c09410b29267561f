/*
 * Carries out the batch dialog's file work without a window: renames held to a name rule and made
 * without replacing, with the thumbnail cache told of the new names afterwards; conversion of one
 * file or of many on threads; and export of cached thumbnails. ConvertRun hands each job index to
 * a worker through an atomic counter. The worker decodes, encodes and queues the bytes in a
 * bounded deque that one writer thread drains in order. Both sides share queueMutex_,
 * queueChanged_, abort_ and encoding_. Each job's result is published by a done flag stored last
 * in finish, and finished_ reports each job and each thread's exit.
 */
#include "batch/batch_run.h"

#include "imaging/image_file.h"
#include "imaging/metadata.h"
#include "platform/replace_file.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace corvane8 {

namespace {

bool validNewName(const std::string& name) {
  // The two-character view also catches an embedded NUL, which would cut the name short at the
  // system call.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

RenameResult renameInFolder(const std::string& folder, const std::string& from,
                            const std::string& to) {
  // Both names are checked, so neither side can name a path outside `folder`; a refusal comes back
  // as a failed rename with EINVAL.
  if (!validNewName(to) || !validNewName(from)) return {RenameOutcome::Failed, EINVAL};
  return renameNoReplace(joinNative(folder, from), joinNative(folder, to));
}

QString renameFailureText(const RenameResult& result) {
  switch (result.outcome) {
    case RenameOutcome::Done:
      return {};
    case RenameOutcome::NameTaken:
      // NameTaken carries no error code of its own, so the text is built from EEXIST.
      return QString::fromLocal8Bit(std::strerror(EEXIST));
    case RenameOutcome::Failed:
      break;
  }
  // EINVAL is the code renameInFolder gives a refused name, so it gets a sentence of its own
  // rather than the system's wording.
  if (result.error == EINVAL) return QStringLiteral("The file name is not valid.");
  return QString::fromLocal8Bit(std::strerror(result.error));
}

bool followRenamesInCache(const QString& cacheDir, const std::string& folder,
                          const std::vector<std::pair<std::string, std::string>>& renamed) {
  // An empty list or no cache folder counts as success without opening a cache.
  if (renamed.empty() || cacheDir.isEmpty()) return true;
  std::map<QString, QString> oldToNew;
  // Keyed by cache text, so when one old name appears twice the later pair wins.
  for (const auto& [from, to] : renamed) oldToNew[cacheTextOf(from)] = cacheTextOf(to);
  ThumbCache cache;
  cache.setCacheDir(cacheDir);
  return cache.RenameThumbs(cacheTextOf(folder), oldToNew);
}

bool convertFile(const std::string& sourcePath, const QString& destination, int depth, int quality,
                 const Settings& settings) {
  NativeFile source(sourcePath);
  if (!source.ok()) return false;
  const Dib dib = LoadImageDib(source.path(), 24, true, settings);
  std::vector<std::uint8_t> bytes;
  if (dib.isNull() || !EncodeImageDib(bytes, destination, dib, depth, quality)) return false;
  // The metadata is copied into the encoded buffer, so it goes out in the one write below.
  copyMetadata(source.path(), bytes, dib.width(), dib.height());
  return writeWholeFile(destination, bytes);
}

// results_ is sized from jobs_ after the move, which works because jobs_ is declared before
// results_; threads start only in the body, once every member they read is set.
ConvertRun::ConvertRun(std::vector<ConvertJob> jobs, int depth, const std::atomic<int>& quality,
                       Settings settings, int threads, std::function<void(std::size_t)> finished)
    : jobs_(std::move(jobs)),
      results_(jobs_.size()),
      depth_(depth),
      quality_(quality),
      settings_(std::move(settings)),
      finished_(std::move(finished)) {
  // Example: 8 threads and 3 jobs give 3 workers; 0 jobs still start one worker, which finds no
  // job and stops at once.
  const int n = std::max(1, std::min<int>(threads, int(jobs_.size())));
  maxQueued_ = std::size_t(n);
  encoding_ = n;
  workers_.reserve(std::size_t(n));
  // The workers plus the writer, so idle() waits for both kinds of thread.
  running_ = n + 1;
  for (int i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
  writer_ = std::thread([this] { writeFiles(); });
}

ConvertRun::~ConvertRun() {
  abort();
  wait();
}

void ConvertRun::abort() {
  {
    // Under the lock, so that a thread between testing the flag and waiting cannot miss it.
    const std::lock_guard lock(queueMutex_);
    abort_ = true;
  }
  queueChanged_.notify_all();
}

// joinable() makes a second call, as from the destructor after an earlier wait, do nothing.
void ConvertRun::wait() {
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  if (writer_.joinable()) writer_.join();
}

// hardware_concurrency may report 0 when it cannot tell; the max turns that into one worker.
int ConvertRun::defaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void ConvertRun::finish(std::size_t i, bool written, std::int64_t size, QString failure) {
  ConvertResult& r = results_[i];
  r.written = written;
  if (written) r.size = size;
  r.failure = std::move(failure);
  // Release after the other fields: a reader that sees done through an acquire load also sees
  // written, size and failure.
  r.done.store(true, std::memory_order_release);
  // Runs on the calling worker or writer thread, so the callback has to pass its work to its own
  // thread, as FileOps does by queuing it.
  if (finished_) finished_(i);
}

void ConvertRun::stopped() {
  // Lowered before the callback, so a callback that gets kWorkerDone for the last thread already
  // finds idle() true.
  --running_;
  if (finished_) finished_(kWorkerDone);
}

void ConvertRun::work() {
  std::vector<std::uint8_t> bytes;
  while (!abort_) {
    // fetch_add gives each index to exactly one worker, in list order, with no lock.
    const std::size_t i = next_.fetch_add(1);
    if (i >= jobs_.size()) break;
    const ConvertJob& job = jobs_[i];
    QString failure;
    {
      // Open until the metadata is read too: a name that is not UTF-8 is reached through it.
      const NativeFile source(job.source);
      const Dib dib = source.ok() ? LoadImageDib(source.path(), 24, true, settings_) : Dib();
      if (dib.isNull())
        failure = QStringLiteral("The picture could not be read.");
      else if (!EncodeImageDib(bytes, job.destination, dib, depth_, quality_.load()))
        failure = QStringLiteral("The picture could not be encoded.");
      else
        copyMetadata(source.path(), bytes, dib.width(), dib.height());
    }
    if (!failure.isEmpty()) {
      // A failed job is reported straight from the worker and takes no room in the queue.
      finish(i, false, 0, std::move(failure));
      continue;
    }
    std::unique_lock lock(queueMutex_);
    // Blocks while the queue is full, so a fast worker waits for the writer instead of holding
    // more encoded files; abort_ also wakes it.
    queueChanged_.wait(lock, [&] { return abort_ || toWrite_.size() < maxQueued_; });
    // Such a job is never finished, so its result's done flag stays false.
    if (abort_) break;  // encoded, but no longer wanted
    toWrite_.push_back({i, std::move(bytes)});
    // Puts the moved-from buffer back into a known empty state before the next encode reuses it.
    bytes = {};
    lock.unlock();
    queueChanged_.notify_all();
  }
  {
    const std::lock_guard lock(queueMutex_);
    // Lowered under the mutex, so the writer's wait cannot miss encoding_ reaching 0 between its
    // check and its sleep.
    --encoding_;
  }
  queueChanged_.notify_all();
  stopped();
}

void ConvertRun::writeFiles() {
  std::set<std::filesystem::path> swept;
  for (;;) {
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait(lock, [&] { return abort_ || !toWrite_.empty() || encoding_ == 0; });
    if (abort_ || toWrite_.empty()) {
      // After an abort the files still waiting are dropped (no worker adds one after it); without
      // one, every worker has stopped.
      toWrite_.clear();
      break;
    }
    // Front first, so files are written in the order the workers queued them.
    Encoded next = std::move(toWrite_.front());
    toWrite_.pop_front();
    lock.unlock();
    // Wakes workers that were waiting for room.
    queueChanged_.notify_all();
    const QString& destination = jobs_[next.job].destination;
    // What a run killed before left in a folder goes when a run writes there again.
    const std::filesystem::path folder =
        std::filesystem::path(QFile::encodeName(destination).toStdString()).parent_path();
    // The set makes the sweep happen at most once per folder in a run.
    if (swept.insert(folder).second) removeAbandonedTemporaries(folder);
    QString failure;
    // Written outside the lock, so workers keep queuing while the disk is busy.
    const bool written = writeWholeFile(destination, next.bytes, &failure);
    finish(next.job, written, std::int64_t(next.bytes.size()), std::move(failure));
  }
  stopped();
}

bool exportThumbsToFiles(const QString& cacheDir, const std::string& folder,
                         const std::vector<std::pair<std::string, QString>>& nameToTarget) {
  std::map<QString, QString> map;
  // A name given twice keeps the later target.
  for (const auto& [name, target] : nameToTarget) map[cacheTextOf(name)] = target;
  ThumbCache cache;
  cache.setCacheDir(cacheDir);
  return cache.ExportThumbs(cacheTextOf(folder), map);
}

}  // namespace corvane8
