#include "batch/batch_run.h"

#include "imaging/image_file.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>

namespace corvane8 {

namespace {

bool validNewName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

RenameResult renameInFolder(const std::string& folder, const std::string& from,
                            const std::string& to) {
  if (!validNewName(to) || !validNewName(from)) return {RenameOutcome::Failed, EINVAL};
  return renameNoReplace(joinNative(folder, from), joinNative(folder, to));
}

QString renameFailureText(const RenameResult& result) {
  switch (result.outcome) {
    case RenameOutcome::Done:
      return {};
    case RenameOutcome::NameTaken:
      return QString::fromLocal8Bit(std::strerror(EEXIST));
    case RenameOutcome::Failed:
      break;
  }
  if (result.error == EINVAL) return QStringLiteral("The file name is not valid.");
  return QString::fromLocal8Bit(std::strerror(result.error));
}

bool followRenamesInCache(const QString& cacheDir, const std::string& folder,
                          const std::vector<std::pair<std::string, std::string>>& renamed) {
  if (renamed.empty() || cacheDir.isEmpty()) return true;
  std::map<QString, QString> oldToNew;
  for (const auto& [from, to] : renamed) oldToNew[cacheTextOf(from)] = cacheTextOf(to);
  ThumbCache cache;
  cache.setCacheDir(cacheDir);
  return cache.RenameThumbs(cacheTextOf(folder), oldToNew);
}

bool convertFile(const std::string& sourcePath, const QString& destination, int depth, int quality,
                 const Settings& settings) {
  Dib dib;
  {
    NativeFile source(sourcePath);
    if (!source.ok()) return false;
    dib = LoadImageDib(source.path(), 24, true, settings);
  }
  if (dib.isNull()) return false;
  return SaveImageDib(destination, dib, depth, quality);
}

ConvertRun::ConvertRun(std::vector<ConvertJob> jobs, int depth, const std::atomic<int>& quality,
                       Settings settings, int threads, std::function<void(std::size_t)> finished)
    : jobs_(std::move(jobs)),
      results_(jobs_.size()),
      depth_(depth),
      quality_(quality),
      settings_(std::move(settings)),
      finished_(std::move(finished)) {
  const int n = std::max(1, std::min<int>(threads, int(jobs_.size())));
  workers_.reserve(std::size_t(n));
  running_ = n;
  for (int i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
}

ConvertRun::~ConvertRun() {
  abort();
  wait();
}

void ConvertRun::wait() {
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
}

int ConvertRun::defaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void ConvertRun::work() {
  while (!abort_) {
    const std::size_t i = next_.fetch_add(1);
    if (i >= jobs_.size()) break;
    const ConvertJob& job = jobs_[i];
    ConvertResult& r = results_[i];
    r.written = convertFile(job.source, job.destination, depth_, quality_.load(), settings_);
    if (r.written) r.size = QFileInfo(job.destination).size();
    r.done.store(true, std::memory_order_release);
    if (finished_) finished_(i);
  }
  --running_;
  if (finished_) finished_(kWorkerDone);
}

bool exportThumbsToFiles(const QString& cacheDir, const std::string& folder,
                         const std::vector<std::pair<std::string, QString>>& nameToTarget) {
  std::map<QString, QString> map;
  for (const auto& [name, target] : nameToTarget) map[cacheTextOf(name)] = target;
  ThumbCache cache;
  cache.setCacheDir(cacheDir);
  return cache.ExportThumbs(cacheTextOf(folder), map);
}

}  // namespace corvane8
