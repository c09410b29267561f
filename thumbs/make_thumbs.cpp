#include "thumbs/make_thumbs.h"

#include <QEventLoop>
#include <algorithm>

#include "browser/listing.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"
#include "thumbs/thumb_jobs.h"

namespace corvane8 {

namespace {

// No grid, no status bar: the store's texts are only kept.
class HeadlessView : public StoreView {
 public:
  void PrepareThumbGrid(bool) override { surface_ = true; }
  bool hasCellSurface() const override { return surface_; }
  void releaseWorker() override {}
  void setFileStatus(const QString& text) override { status = text; }
  QString status;

 private:
  bool surface_ = false;
};

}  // namespace

int runMakeThumbs(const MakeThumbsOptions& options, std::FILE* out, std::FILE* err) {
  std::string folder = options.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!isReadableFolder(folder)) {
    std::fprintf(err, "%s: not a readable folder\n", qUtf8Printable(displayTextOf(folder)));
    return 1;
  }
  std::vector<ListedFile> rows;
  EnumerateImages(folder, QStringLiteral("*.*"), options.settings.FileTypes, rows);
  std::sort(rows.begin(), rows.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  if (rows.empty()) return 0;

  JobInput input;
  input.folder = folder;
  for (const ListedFile& row : rows) input.names.push_back(row.name);
  // One column and the whole listing as the first batch: with no pane, nothing is drawn early.
  input.staging.MaxCols = 1;
  input.staging.NumBlits = std::int32_t(input.names.size());

  HeadlessView view;
  int status = 0;
  ThumbJobDriver driver(&view, options.progress, [&](const QString& caption, const QString& text) {
    std::fprintf(err, "%s: %s\n", qUtf8Printable(caption),
                 qUtf8Printable(QString(text).replace("\r\n", " ")));
    status = 1;
  });
  driver.setSettings(options.settings);
  driver.setTransactedCache(options.transactedCache);
  if (!options.externalWorker.isEmpty()) driver.setExternalWorker(options.externalWorker);
  driver.setHelperThreads(options.helperThreads);
  // The worker's start delay lets a window's call return before the renderer runs; here nothing
  // waits for that call, so the renderer starts with the first turn of the event loop.
  driver.setWorkerStartDelay(std::chrono::milliseconds(0));
  driver.setCacheLockWait(options.cacheLockWait);
  driver.setPeriodicCommit(options.periodicCommit);

  QEventLoop loop;
  bool finished = false;  // the job may end before the loop runs (every file skipped, a failure)
  QObject::connect(&driver, &ThumbJobDriver::jobFinished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  driver.StartThumbJob(true, true, input);
  if (status == 0 && !finished && driver.workerRunning()) loop.exec();
  if (!driver.store()) return status;
  if (!driver.store()->closingText().isEmpty())
    std::fprintf(out, "%s\n", qUtf8Printable(driver.store()->closingText()));
  // This switch is there to fill the cache: what it did not keep is said, and fails the run.
  ThumbCache cache;
  cache.setCacheDir(options.settings.CacheThumbsDir);
  const QString cacheFile =
      cache.cachePath().isEmpty() ? QStringLiteral("the cache file") : cache.cachePath();
  const CacheOutcome& kept = driver.cacheOutcome();
  std::fprintf(out, "%d thumbnail%s stored in %s\n", kept.stored, kept.stored == 1 ? "" : "s",
               qUtf8Printable(cacheFile));
  if (kept.notStored > 0) {
    std::fprintf(err, "%d thumbnail%s not stored in %s: %s\n", kept.notStored,
                 kept.notStored == 1 ? "" : "s", qUtf8Printable(cacheFile),
                 qUtf8Printable(kept.reason));
    if (status == 0) status = 3;
  }
  // The job ran, but some files got no thumbnail because the worker failed on them, in this run
  // or an earlier one.
  if (status == 0 && (driver.store()->leftWithout() > 0 || driver.store()->skippedKnown() > 0))
    status = 2;
  return status;
}

}  // namespace corvane8
