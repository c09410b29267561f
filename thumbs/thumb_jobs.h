#pragma once
// Thumbnail jobs: the job driver that every listing starts, and the worker object ThumbX that runs
// the renderer in the chosen thread mode:
//   single thread  the renderer runs from a 50 ms one-shot timer in the user-interface thread;
//   multi thread   a ThumbX on a thread of its own runs it; every store access is a blocking
//                  queued call into the user-interface thread;
//   Fast Cache     no renderer: the grid is drawn straight from the cache file;
//   external task  a separate worker process of ours makes the thumbnails and sends them back.
//
// The driver has no widgets: the window gives it the listing, the grid's geometry and a StoreView,
// and shows the messages it reports.

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/settings.h"
#include "thumbs/bitmap_store.h"
#include "thumbs/thumb_main.h"

class QThread;

namespace corvane8 {

inline constexpr char kThumbXClass[] = "Corvane8.ThumbX";
// How long after ThumbProcess returns a worker object starts its renderer, unless told otherwise.
inline constexpr std::chrono::milliseconds kWorkerStart{50};
// How long a new external worker has to say it is ready: its start (loading its libraries and
// settings) takes milliseconds on an idle machine and seconds on one that starts dozens of
// programs at once.
inline constexpr std::chrono::milliseconds kWorkerHelloWait{20000};
// How long a job off the window's thread waits for a cache file another job or instance holds
// (the worker of a job just stopped lets go of it within moments).
inline constexpr std::chrono::milliseconds kWorkerCacheLockWait{3000};

// The worker object. In multi-thread mode it lives on its own QThread.
class ThumbX : public QObject {
  Q_OBJECT

 public:
  ThumbX(const Settings& settings, bool transactedCache, ProgressSink* progress);
  ~ThumbX() override;

  // Keeps the job, makes the renderer and returns at once; `startDelay` later, in this object's
  // thread, the renderer runs.
  Q_INVOKABLE void ThumbProcess(bool InitCache, const std::string& sPathFiles,
                                const std::vector<ThumbFile>& sFilesArr, BitmapStore* CBObject);

  int helperThreads = 0;  // of the renderer's look-ahead pool; 0: one per core
  std::chrono::milliseconds startDelay = kWorkerStart;
  std::chrono::milliseconds cacheLockWait{0};  // see ThumbMain::setCacheLockWait
  bool periodicCommit = true;
  // What the cache file kept of the job's thumbnails; set when the renderer has ended.
  CacheOutcome outcome;

 signals:
  // The renderer has ended (it cleared CallerCls).
  void finished();

 private:
  void run();

  Settings settings_;
  bool transacted_;
  ProgressSink* progress_;
  std::string path_;
  std::unique_ptr<StoreLink> link_;
  std::unique_ptr<ThumbMain> renderer_;
};

// What the window hands the driver for one job.
// Folder and names are the file system's bytes, as listed: they need not be UTF-8.
struct JobInput {
  std::string folder;              // the listed folder; empty or missing: no job is started
  std::vector<std::string> names;  // the list items' file names, in list order
  StoreStaging staging;            // MaxCols, NumBlits and the status bar geometry
  std::int32_t focusIndex = 0;
  std::int32_t focusTop = 0;    // hFileMapping
  std::int32_t paneHeight = 0;  // hSwapCache
};

class ThumbJobDriver : public QObject {
  Q_OBJECT

 public:
  using Warn = std::function<void(const QString& caption, const QString& text)>;

  ThumbJobDriver(StoreView* view, ProgressSink* progress, Warn warn, QObject* parent = nullptr);
  ~ThumbJobDriver() override;

  // The settings and switches of the user-interface thread, read at every job.
  void setSettings(const Settings& settings) { settings_ = settings; }
  void setFastCache(bool on) { fastCache_ = on; }
  bool fastCache() const { return fastCache_; }
  void setTransactedCache(bool on) { transacted_ = on; }
  // Where the external worker program is (default: corvane8-thumbworker beside this program).
  void setExternalWorker(const QString& program) { externalProgram_ = program; }
  // Helper threads of each renderer's look-ahead pool; 0: one per core.
  void setHelperThreads(int count) { helperThreads_ = count; }
  // The workers' start delay (kWorkerStart unless set). A job without a window (--make-thumbs)
  // has no caller to let go first and starts its renderer at once.
  void setWorkerStartDelay(std::chrono::milliseconds delay) { workerStartDelay_ = delay; }
  // How long a job waits for a cache file that another job or instance holds. Unless set, a job
  // in the window's thread does not wait and the others wait kWorkerCacheLockWait.
  void setCacheLockWait(std::chrono::milliseconds wait) { cacheLockWait_ = wait; }
  // Whether jobs commit the cache file at a steady pace (the default) or only at their end.
  void setPeriodicCommit(bool on) { periodicCommit_ = on; }
  // What the cache file kept of the thumbnails the current job made so far.
  const CacheOutcome& cacheOutcome() const { return cacheOutcome_; }

  // Starts the job of the listing the window hands over, in the mode the settings choose;
  // nothing when thumbnails are not allowed or the thumbnail view is hidden.
  void StartThumbJob(bool thumbsAllowed, bool thumbViewShown, const JobInput& input);
  // Asks the running job to stop: sets AbortJob and lets pending calls run until the job answers,
  // at most 1000 ms; then drops the store.
  //
  // The waits here let window messages run, and a message may start or stop a job (a second key
  // press in the folder tree lists another folder). Such a request never touches the job being
  // waited for: it is kept, the latest one winning, and carried out when the wait is over. A
  // start asked for while StartThumbJob waits replaces the one being started; a stop cancels it.
  // While AbortThumbJob waits, both are dropped: its caller is about to replace what they were
  // asked for and starts the next job itself.
  void AbortThumbJob();

  void StartThumbX(bool ownThread, const JobInput& input);
  void StartCacheView(const JobInput& input);
  void StartExternalTask(const JobInput& input);

  BitmapStore* store() const { return store_.get(); }
  bool workerRunning() const;
  // External task: workers restarted in the current job after one died or hung.
  int workerRestarts() const { return externalRestarts_; }
  // External task: how long a worker may send nothing before it is ended (default 30 s).
  void setWorkerWatchdog(std::chrono::milliseconds interval) { watchdogInterval_ = interval; }
  // External task: how long a new worker has to say it is ready (default kWorkerHelloWait). One
  // that does not is ended and started once more before the job is given up.
  void setWorkerHelloWait(std::chrono::milliseconds wait) { helloWait_ = wait; }

  // Fast Cache: the thumbnail of a file of the current job's folder as the cache file holds it;
  // empty when there is none or no Fast Cache job runs. The cache file is opened for reading on
  // the first call of a job and kept until the job's store is dropped.
  std::vector<std::uint8_t> cachedThumb(const std::string& name);

  // The position list: (name, 1-based position) for each list item.
  static std::vector<ThumbFile> BuildPositionList(const std::vector<std::string>& names);

 signals:
  // The store's last thumbnail arrived (or the job ended).
  void jobFinished();

 private:
  // Why the driver ended the current worker itself.
  enum class EndedBy : std::uint8_t { None, Watchdog, HelloWait };
  // What a message asked for while a wait let messages run.
  enum class Deferred { None, Start, Stop };
  // Counts the waits in progress that let messages run; while one does, requests are deferred.
  struct PumpScope {
    explicit PumpScope(int& depth) : depth_(depth) { ++depth_; }
    ~PumpScope() { --depth_; }
    int& depth_;
  };

  // Sets AbortJob and waits for the job's answer (or 1000 ms), letting messages run.
  void waitForAbort();
  void startNow(const JobInput& input);
  // Takes the request deferred during a wait: true when it replaced `input` with a newer start.
  bool takeDeferred(JobInput& input, bool& stop);
  // Carries out a request deferred by a wait that was not part of a start or a stop.
  void runDeferred();
  void dropStore();
  void makeStore(const JobInput& input, std::int32_t numBlits);
  void dropWorker();
  bool startExternalWorker();
  std::int32_t externalUndelivered() const;
  void sendExternalJob();
  void finishExternalJob();
  void onExternalOutput();
  void onExternalFinished();
  void onExternalFailedToStart(QProcess* process);
  // Gives the external job up with a message; the store and the grid buffers are dropped.
  void failExternalJob(const QString& caption, const QString& text);
  // Stops listening to a worker and ends it; it is deleted once it has gone.
  void retireExternal();
  std::chrono::milliseconds lockWaitFor(bool windowThread) const;
  void leaveWithoutThumbnail(std::int32_t index);
  void keepReceived();

  StoreView* view_;
  ProgressSink* progress_;
  Warn warn_;
  Settings settings_;
  bool fastCache_ = false;
  bool transacted_ = false;
  QString externalProgram_;
  int helperThreads_ = 0;
  std::chrono::milliseconds workerStartDelay_ = kWorkerStart;
  std::optional<std::chrono::milliseconds> cacheLockWait_;
  bool periodicCommit_ = true;
  CacheOutcome cacheOutcome_;

  int pumping_ = 0;
  Deferred deferred_ = Deferred::None;
  JobInput deferredInput_;

  std::unique_ptr<BitmapStore> store_;
  // Fast Cache reads of the current job, dropped with its store.
  struct CacheView;
  std::unique_ptr<CacheView> cacheView_;
  ThumbX* worker_ = nullptr;  // same-thread worker, or the object living on workerThread_
  QThread* workerThread_ = nullptr;
  std::uint64_t jobSerial_ = 0;  // tells the current job's worker from abandoned ones

  // The external worker and the job it was handed.
  QProcess* external_ = nullptr;
  bool externalBusy_ = false;  // a job was sent and has not ended
  QByteArray externalInput_;
  JobInput externalJob_;
  std::vector<bool> externalDelivered_;         // by list index: the store has had this file
  std::set<std::int32_t> externalInFlight_;     // in the current worker's decoders
  std::set<std::int32_t> externalMade_;         // decoded by the current worker
  std::vector<std::int32_t> externalSuspects_;  // to be made one at a time by the next worker
  bool externalCareful_ = false;                // the current worker makes its files one at a time
  int externalRestarts_ = 0;
  bool externalHello_ = false;     // the current worker said it is ready
  int externalStartFailures_ = 0;  // workers in a row that never said so
  EndedBy externalEndedBy_ = EndedBy::None;
  QTimer watchdog_;
  std::chrono::milliseconds watchdogInterval_{30000};
  QTimer helloTimer_;
  std::chrono::milliseconds helloWait_ = kWorkerHelloWait;
};

// The external worker's side: reads a job from `in`, makes the thumbnails (missing ones with
// `maker`) and writes them to `out` as frames. Returns the process exit status.
int runExternalWorker(std::FILE* in, std::FILE* out, const ThumbnailMaker& maker);

}  // namespace corvane8
