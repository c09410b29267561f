#include "thumbs/thumb_jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <csignal>
#include <optional>
#include <sys/stat.h>

#include "base/settings.h"
#include "platform/hive.h"
#include "platform/install_layout.h"
#include "platform/little_endian.h"
#include "platform/replace_file.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"

namespace corvane8 {

namespace {

constexpr std::chrono::milliseconds kAbortWait{1000};
constexpr int kMaxExternalRestarts = 16;

const QString kNotResponding = QStringLiteral("Multitasker component is not responding.");
const QString kNotRespondingCaption = QStringLiteral("Multitasker");
const QString kNotInstalled = QStringLiteral(
    "Multitasker component is not properly installed.\r\nVerify the installation and restart the "
    "application");
const QString kNotInstalledCaption = QStringLiteral("Missing component");

// Calls into the store, carried into the store's thread and completed before the caller goes on.
class StoreCallLink : public StoreLink {
 public:
  explicit StoreCallLink(BitmapStore* store) : store_(store), storeThread_(store->thread()) {}

  StoreSnapshot read() override {
    StoreSnapshot s;
    call([&] {
      if (!store_) return;
      s.NumPics = store_->NumPics;
      s.NumBlits = store_->NumBlits;
      s.MaxCols = store_->MaxCols;
      s.FocusIndex = store_->FocusIndex;
      s.hFileMapping = store_->hFileMapping;
      s.hSwapCache = store_->hSwapCache;
      s.ProgressRECT_Left = store_->ProgressRECT_Left;
      s.ProgressRECT_Top = store_->ProgressRECT_Top;
      s.ProgressRECT_Right = store_->ProgressRECT_Right;
      s.ProgressRECT_Bottom = store_->ProgressRECT_Bottom;
    });
    return s;
  }
  bool ThumbsDisplay(std::int32_t key, const std::uint8_t* p, std::int32_t len) override {
    bool goOn = false;
    call([&] { goOn = store_ && store_->ThumbsDisplay(key, p, len); });
    return goOn;
  }
  bool ThumbsDisplayAll(const std::vector<ReadyThumb>& thumbs) override {
    bool goOn = true;
    call([&] {
      for (const ReadyThumb& t : thumbs) {
        goOn =
            store_ && store_->ThumbsDisplay(t.position, t.bytes.empty() ? nullptr : t.bytes.data(),
                                            std::int32_t(t.bytes.size()));
        if (!goOn) break;
      }
    });
    return goOn;
  }
  void setAbortDone() override {
    call([&] {
      if (store_) store_->AbortDone = true;
    });
  }

 private:
  template <typename F>
  void call(F&& f) {
    if (QThread::currentThread() == storeThread_) {
      f();
      return;
    }
    // The store may be gone by the time the call would run; Qt then drops the call and lets this
    // thread go on, and the guard inside sees a null store.
    QMetaObject::invokeMethod(&gate_, std::forward<F>(f), Qt::BlockingQueuedConnection);
  }

  QPointer<BitmapStore> store_;
  QThread* storeThread_;
  // An object of the store's thread to carry the calls; it outlives any store.
  struct Gate : QObject {
    explicit Gate(QThread* t) { moveToThread(t); }
  };
  Gate gate_{storeThread_};
};

// Frames between the driver and the external worker: a 4-byte little-endian length of what
// follows, then a type byte and the payload.
// Begin and End bracket a file's time in the worker's decoders. A worker says Hello once, as soon
// as it is ready for a job; Kept tells what the cache file kept after each of its commits.
enum class Frame : std::uint8_t {
  Job = 'J',
  Thumb = 'T',
  Done = 'D',
  Begin = 'B',
  End = 'E',
  Hello = 'H',
  Kept = 'K'
};

void putBytes(QByteArray& out, std::string_view bytes) {
  le::append32(out, std::uint32_t(bytes.size()));
  out.append(bytes.data(), qsizetype(bytes.size()));
}
void putText(QByteArray& out, const QString& s) { putBytes(out, s.toUtf8().toStdString()); }

class FrameReader {
 public:
  FrameReader(const char* p, std::size_t n) : p_(p), n_(n) {}
  bool u32(std::uint32_t& v) {
    if (n_ - at_ < 4) return false;
    v = le::load32(p_ + at_);
    at_ += 4;
    return true;
  }
  bool bytes(std::string& s) {
    std::uint32_t len;
    if (!u32(len) || n_ - at_ < len) return false;
    s.assign(p_ + at_, len);
    at_ += len;
    return true;
  }
  bool text(QString& s) {
    std::string utf8;
    if (!bytes(utf8)) return false;
    s = QString::fromStdString(utf8);
    return true;
  }
  bool bytes(const char*& data, std::uint32_t len) {
    if (n_ - at_ < len) return false;
    data = p_ + at_;
    at_ += len;
    return true;
  }

 private:
  const char* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

// The largest frame either side accepts: a job of a huge folder, or one thumbnail.
constexpr std::uint32_t kMaxFrameBytes = 256u << 20;

}  // namespace

// ---- ThumbX --------------------------------------------------------------------------------------

ThumbX::ThumbX(const Settings& settings, bool transactedCache, ProgressSink* progress)
    : settings_(settings), transacted_(transactedCache), progress_(progress) {}

ThumbX::~ThumbX() = default;

void ThumbX::ThumbProcess(bool /*InitCache: kept by callers, not used*/,
                          const std::string& sPathFiles, const std::vector<ThumbFile>& sFilesArr,
                          BitmapStore* CBObject) {
  path_ = sPathFiles;
  link_ = std::make_unique<StoreCallLink>(CBObject);
  ThumbCache& cache = threadCache();
  cache.setCacheDir(settings_.CacheThumbsDir);
  renderer_ = std::make_unique<ThumbMain>(*link_, progress_, settings_, cache, transacted_);
  renderer_->setHelperThreads(helperThreads);
  renderer_->setCacheLockWait(cacheLockWait);
  renderer_->setPeriodicCommit(periodicCommit);
  renderer_->PathImage = sPathFiles;
  renderer_->ArrFiles = sFilesArr;
  renderer_->CallerCls = [this] {
    outcome = renderer_->cacheOutcome();
    emit finished();
  };
  QTimer::singleShot(startDelay, this, &ThumbX::run);
}

void ThumbX::run() {
  if (renderer_) renderer_->RunThumbJob();
}

// ---- The driver ----------------------------------------------------------------------------------

ThumbJobDriver::ThumbJobDriver(StoreView* view, ProgressSink* progress, Warn warn, QObject* parent)
    : QObject(parent), view_(view), progress_(progress), warn_(std::move(warn)) {
  externalProgram_ = companionFile(Companion::ThumbWorker);
  // A worker that sends nothing for this long is taken for hung and ended like one that died.
  watchdog_.setSingleShot(true);
  connect(&watchdog_, &QTimer::timeout, this, [this] {
    if (!external_) return;
    externalEndedBy_ = EndedBy::Watchdog;
    external_->kill();
  });
  // A worker that does not say it is ready in time is ended, and started once more.
  helloTimer_.setSingleShot(true);
  connect(&helloTimer_, &QTimer::timeout, this, [this] {
    if (!external_ || externalHello_) return;
    externalEndedBy_ = EndedBy::HelloWait;
    external_->kill();
  });
}

ThumbJobDriver::~ThumbJobDriver() {
  if (store_) store_->AbortJob = true;
  dropWorker();
  if (external_) retireExternal();
  // Workers ended earlier may still be going; each is waited for (briefly: they were killed).
  for (QProcess* process : findChildren<QProcess*>()) {
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(int(kAbortWait.count()));
    }
  }
  store_.reset();
}

std::chrono::milliseconds ThumbJobDriver::lockWaitFor(bool windowThread) const {
  if (cacheLockWait_) return *cacheLockWait_;
  return windowThread ? std::chrono::milliseconds(0) : kWorkerCacheLockWait;
}

void ThumbJobDriver::retireExternal() {
  QProcess* process = std::exchange(external_, nullptr);
  if (!process) return;
  watchdog_.stop();
  helloTimer_.stop();
  process->disconnect(this);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  // Not waited for here: the next worker waits for the cache file the ended one may still hold.
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->kill();
}

std::vector<ThumbFile> ThumbJobDriver::BuildPositionList(const std::vector<std::string>& names) {
  std::vector<ThumbFile> list;
  list.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) list.push_back({names[i], std::int32_t(i + 1)});
  return list;
}

bool ThumbJobDriver::workerRunning() const { return worker_ != nullptr || external_ != nullptr; }

struct ThumbJobDriver::CacheView {
  std::string folder;
  bool tried = false;
  std::optional<std::string> openFolder;  // whose storage is open (or failed to open)
  ThumbCache cache;
};

void ThumbJobDriver::dropStore() {
  cacheView_.reset();
  if (store_) store_->detachView();
  store_.reset();
}

std::vector<std::uint8_t> ThumbJobDriver::cachedThumb(const std::string& name) {
  if (!store_ || !cacheView_) return {};
  CacheView& v = *cacheView_;
  const FolderAndName at = folderAndName(v.folder, name);
  if (!v.tried) {
    v.tried = true;
    v.cache.setCacheDir(settings_.CacheThumbsDir);
    if (!v.cache.OpenCacheRoot(CacheMode::FastCacheView)) v.cache.Release();
  }
  if (!v.cache.rootOpen()) return {};
  if (!v.openFolder || *v.openFolder != at.folder) {  // a file of another folder's storage
    v.openFolder = at.folder;
    v.cache.OpenFolderStorage(FolderKey(cacheTextOf(at.folder)), CacheMode::FastCacheView);
  }
  if (!v.cache.folderOpen()) return {};
  constexpr std::size_t kThumbLimit = 4 << 20;  // a thumbnail is a few kilobytes
  return v.cache.ReadThumb(cacheTextOf(at.name), kThumbLimit);
}

void ThumbJobDriver::dropWorker() {
  if (!worker_) return;
  ThumbX* worker = worker_;
  QThread* thread = workerThread_;
  worker_ = nullptr;
  workerThread_ = nullptr;
  if (!thread) {
    delete worker;
    return;
  }
  // The worker's renderer may still be finishing a file; it notices the abort at its next call
  // into the store. Wait for it, letting its calls into this thread run, so that no thread is left
  // behind.
  thread->quit();
  {
    PumpScope pumping(pumping_);
    while (!thread->wait(QDeadlineTimer(5))) QCoreApplication::processEvents();
  }
  delete worker;
  delete thread;
}

void ThumbJobDriver::StartThumbJob(bool thumbsAllowed, bool thumbViewShown, const JobInput& input) {
  if (!thumbsAllowed || !thumbViewShown) return;
  if (pumping_ > 0) {
    // Inside a wait of this driver: the job waited for is not ours to change; this start takes
    // its turn when the wait is over.
    deferred_ = Deferred::Start;
    deferredInput_ = input;
    if (store_) store_->AbortJob = true;
    return;
  }
  JobInput job = input;
  for (;;) {
    waitForAbort();
    bool stop = false;
    if (takeDeferred(job, stop)) continue;  // a newer start arrived during the wait
    dropStore();
    if (stop) return;
    startNow(job);
    // Starting waits for the previous worker's thread; a request made meanwhile is newer than
    // this job, which is stopped again for it.
    if (takeDeferred(job, stop)) continue;
    if (stop) {
      waitForAbort();
      dropStore();
    }
    return;
  }
}

void ThumbJobDriver::startNow(const JobInput& input) {
  // A stored mode above 2 runs as the single-thread mode does: only 1 asks for a thread.
  const ThumbThreadMode mode = settings_.ThreadMode;
  if (mode == ThumbThreadMode::ExternalTask) {
    StartExternalTask(input);
  } else if (fastCache_) {
    StartCacheView(input);
  } else {
    StartThumbX(mode == ThumbThreadMode::MultiThread, input);
  }
}

bool ThumbJobDriver::takeDeferred(JobInput& input, bool& stop) {
  const Deferred d = std::exchange(deferred_, Deferred::None);
  stop = d == Deferred::Stop;
  if (d != Deferred::Start) return false;
  input = std::move(deferredInput_);
  deferredInput_ = JobInput{};
  return true;
}

void ThumbJobDriver::runDeferred() {
  if (pumping_ > 0) return;
  JobInput job;
  bool stop = false;
  if (takeDeferred(job, stop))
    StartThumbJob(true, true, job);
  else if (stop)
    AbortThumbJob();
}

void ThumbJobDriver::AbortThumbJob() {
  if (pumping_ > 0) {
    deferred_ = Deferred::Stop;
    if (store_) store_->AbortJob = true;
    return;
  }
  waitForAbort();
  deferred_ = Deferred::None;
  deferredInput_ = JobInput{};
  dropStore();
}

void ThumbJobDriver::waitForAbort() {
  // The store waited for is held here: a message run during the wait may end the job and drop it.
  QPointer<BitmapStore> store = store_.get();
  if (!store || !(worker_ || external_)) return;
  PumpScope pumping(pumping_);
  QElapsedTimer waited;
  waited.start();
  while (store && !store->AbortDone) {
    store->AbortJob = true;
    QCoreApplication::processEvents();
    if (!store) break;
    if (waited.elapsed() > kAbortWait.count()) {
      store->AbortDone = true;
    } else if (!store->AbortDone) {
      QThread::msleep(1);
    }
  }
}

void ThumbJobDriver::makeStore(const JobInput& input, std::int32_t numBlits) {
  StoreStaging staging = input.staging;
  staging.NumCols = std::int32_t(input.names.size());
  staging.NumPics = std::int32_t(input.names.size());
  staging.NumBlits = numBlits;
  store_ = std::make_unique<BitmapStore>(staging, view_);
}

void ThumbJobDriver::StartThumbX(bool ownThread, const JobInput& input) {
  const std::int32_t N = std::int32_t(input.names.size());
  if (N == 0) return;
  if (view_) view_->setFileStatus(QString());
  std::vector<ThumbFile> positions = BuildPositionList(input.names);

  dropWorker();
  dropStore();
  retireExternal();
  cacheOutcome_ = {};
  makeStore(input, input.staging.NumBlits);
  store_->FocusIndex = input.focusIndex;
  store_->hFileMapping = input.focusTop;
  store_->hSwapCache = input.paneHeight;

  worker_ = new ThumbX(settings_, transacted_, progress_);
  worker_->helperThreads = helperThreads_;
  worker_->startDelay = workerStartDelay_;
  worker_->cacheLockWait = lockWaitFor(!ownThread);
  worker_->periodicCommit = periodicCommit_;
  if (ownThread) {
    workerThread_ = new QThread;
    workerThread_->setObjectName(QString::fromLatin1(kThumbXClass));
    worker_->moveToThread(workerThread_);
    workerThread_->start();
  }
  const std::uint64_t job = ++jobSerial_;
  connect(
      worker_, &ThumbX::finished, this,
      [this, job] {
        // The renderer ended and committed the cache: with no reference left the worker ends, and
        // takes its thread with it. (A worker's address may be reused by the next one, so jobs are
        // told apart by number.)
        if (job != jobSerial_ || !worker_) return;  // an abandoned job; dropWorker waited for it
        cacheOutcome_.add(worker_->outcome);
        dropWorker();
        emit jobFinished();
        runDeferred();
      },
      Qt::QueuedConnection);

  if (!isReadableFolder(input.folder)) return;
  const bool called = QMetaObject::invokeMethod(
      worker_,
      [w = worker_, path = input.folder, positions = std::move(positions), s = store_.get()] {
        w->ThumbProcess(true, path, positions, s);
      },
      ownThread ? Qt::QueuedConnection : Qt::DirectConnection);
  if (!called) {
    warn_(kNotRespondingCaption, kNotResponding);
    dropWorker();
    dropStore();
  }
}

void ThumbJobDriver::StartCacheView(const JobInput& input) {
  const std::int32_t N = std::int32_t(input.names.size());
  if (N == 0) return;
  if (view_) view_->setFileStatus(QString());
  dropWorker();
  dropStore();
  makeStore(input, input.staging.NumBlits);
  store_->FocusIndex = input.focusIndex;
  store_->hFileMapping = input.focusTop;
  store_->hSwapCache = input.paneHeight;
  cacheView_ = std::make_unique<CacheView>();
  cacheView_->folder = input.folder;
  if (view_) view_->PrepareThumbGrid(true);
}

// ---- External task -------------------------------------------------------------------------------

namespace {

// Files that brought the external worker down, remembered in the cache folder so that later visits
// deliver them without a thumbnail instead of losing a worker to them again. An entry holds the
// file's size and modification time: a file that changes is tried again.
constexpr char kFailedFilesName[] = "PXM70.failed";
constexpr std::size_t kMaxFailedFiles = 1000;  // the oldest entries go first

struct FailedFile {
  std::string path;  // native bytes
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FailedFile&) const = default;
};

std::optional<FailedFile> identify(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FailedFile{path, std::int64_t(st.st_size),
                    std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string failedFilesPath(const QString& cacheDir) {
  if (cacheDir.isEmpty()) return {};
  return joinNative(QFile::encodeName(cacheDir).toStdString(), kFailedFilesName);
}

// One line per file: size, modification time in nanoseconds and the path's bytes in hex.
std::vector<FailedFile> loadFailedFiles(const QString& cacheDir) {
  std::vector<FailedFile> files;
  const std::string path = failedFilesPath(cacheDir);
  if (path.empty()) return files;
  std::ifstream in(path, std::ios::binary);
  constexpr std::size_t kMaxBytes = 4 << 20;
  std::string text(kMaxBytes, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  for (const QByteArray& line : QByteArray::fromStdString(text).split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    if (f.size() != 3) continue;
    bool okSize = false, okTime = false;
    FailedFile e{QByteArray::fromHex(f[2]).toStdString(), f[0].toLongLong(&okSize),
                 f[1].toLongLong(&okTime)};
    if (okSize && okTime && !e.path.empty()) files.push_back(std::move(e));
  }
  return files;
}

// Replaces the list as a whole, readable by its owner only, like the cache file.
void saveFailedFiles(const QString& cacheDir, const std::vector<FailedFile>& files) {
  const std::string path = failedFilesPath(cacheDir);
  if (path.empty()) return;
  std::string text;
  for (const FailedFile& f : files)
    text += std::to_string(f.size) + ' ' + std::to_string(f.mtimeNs) + ' ' +
            QByteArray::fromStdString(f.path).toHex().toStdString() + '\n';
  (void)replaceFile(path, text, 0600);
}

void rememberFailedFile(const QString& cacheDir, const FailedFile& file) {
  std::vector<FailedFile> files = loadFailedFiles(cacheDir);
  std::erase_if(files, [&](const FailedFile& f) { return f.path == file.path; });
  files.push_back(file);
  if (files.size() > kMaxFailedFiles) files.erase(files.begin(), files.end() - kMaxFailedFiles);
  saveFailedFiles(cacheDir, files);
}

}  // namespace

void ThumbJobDriver::StartExternalTask(const JobInput& input) {
  const std::int32_t N = std::int32_t(input.names.size());
  if (N == 0) return;
  if (store_) {
    store_->AbortJob = true;
    PumpScope pumping(pumping_);
    QCoreApplication::processEvents();
  }
  dropStore();
  if (view_) view_->setFileStatus(QString());

  // A worker still busy with the previous job is stopped; a new one takes this job.
  if (external_ && externalBusy_) retireExternal();
  externalBusy_ = false;
  externalStartFailures_ = 0;
  cacheOutcome_ = {};
  if (!external_ && !startExternalWorker()) {
    warn_(kNotInstalledCaption, kNotInstalled);
    return;
  }
  dropWorker();
  makeStore(input, input.staging.NumBlits);
  externalJob_ = input;
  externalDelivered_.assign(std::size_t(N), false);
  externalSuspects_.clear();
  externalRestarts_ = 0;

  // Files that brought a worker down before are not tried again (while they stay unchanged).
  const std::vector<FailedFile> failed = loadFailedFiles(settings_.CacheThumbsDir);
  if (!failed.empty()) {
    for (std::int32_t i = 0; i < N && store_; ++i) {
      const std::string path = joinNative(input.folder, input.names[std::size_t(i)]);
      const bool known = std::any_of(failed.begin(), failed.end(),
                                     [&](const FailedFile& f) { return f.path == path; });
      if (!known) continue;
      const std::optional<FailedFile> now = identify(path);
      if (!now || std::find(failed.begin(), failed.end(), *now) == failed.end()) continue;
      externalDelivered_[std::size_t(i)] = true;
      store_->SkipKnownCrash(i + 1);
    }
  }
  if (externalUndelivered() > 0)
    sendExternalJob();
  else
    emit jobFinished();  // every file was skipped: the store is complete
}

bool ThumbJobDriver::startExternalWorker() {
  // A worker that is missing, or is no program, is a broken installation.
  const QFileInfo program(externalProgram_);
  if (!program.isFile() || !program.isExecutable()) return false;
  external_ = new QProcess(this);
  external_->setProgram(externalProgram_);
  external_->setProcessChannelMode(QProcess::SeparateChannels);
  externalInput_.clear();
  externalHello_ = false;
  externalEndedBy_ = EndedBy::None;
  connect(external_, &QProcess::readyReadStandardOutput, this, &ThumbJobDriver::onExternalOutput);
  connect(external_, &QProcess::finished, this, &ThumbJobDriver::onExternalFinished);
  // Nothing here waits for the start: the worker's Hello (or its failure to start) arrives
  // through the event loop, and the job written meanwhile waits in the pipe.
  QPointer<QProcess> process = external_;
  connect(
      external_, &QProcess::errorOccurred, this,
      [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) onExternalFailedToStart(process);
      },
      Qt::QueuedConnection);
  external_->start();
  if (external_->state() == QProcess::NotRunning) {
    external_->disconnect(this);
    external_->deleteLater();
    external_ = nullptr;
    return false;
  }
  helloTimer_.start(helloWait_);
  return true;
}

void ThumbJobDriver::onExternalFailedToStart(QProcess* process) {
  if (!process || process != external_) return;
  failExternalJob(kNotInstalledCaption, kNotInstalled);
}

void ThumbJobDriver::failExternalJob(const QString& caption, const QString& text) {
  retireExternal();
  externalBusy_ = false;
  warn_(caption, text);
  dropStore();
  if (view_) view_->ReleaseThumbGrid();
  emit jobFinished();
}

std::int32_t ThumbJobDriver::externalUndelivered() const {
  return std::int32_t(std::count(externalDelivered_.begin(), externalDelivered_.end(), false));
}

void ThumbJobDriver::sendExternalJob() {
  // After a worker died with several files in its decoders, those are made one at a time, each in
  // a job of its own, so that the next death names the file exactly; then the rest as usual.
  std::vector<std::int32_t> files;
  externalCareful_ = !externalSuspects_.empty();
  if (externalCareful_) {
    for (std::int32_t i : externalSuspects_)
      if (!externalDelivered_[std::size_t(i)]) files.push_back(i);
  } else {
    for (std::size_t i = 0; i < externalDelivered_.size(); ++i)
      if (!externalDelivered_[i]) files.push_back(std::int32_t(i));
  }
  externalSuspects_.clear();
  externalInFlight_.clear();
  externalMade_.clear();
  externalBusy_ = true;

  // The eleven arguments, in order: CacheThumbs, true, true, the folder, CacheThumbsDir, ThumbW,
  // ThumbH, MarginW, MarginH, the names, the store (which stays here: the worker answers through
  // its output). Then the list indices of the files to make and whether to make them one by one.
  QByteArray payload;
  payload.append(char(Frame::Job));
  le::append32(payload, settings_.CacheThumbs ? 1 : 0);
  le::append32(payload, 1);
  le::append32(payload, 1);
  putBytes(payload, externalJob_.folder);
  putText(payload, settings_.CacheThumbsDir);
  le::append32(payload, std::uint32_t(settings_.ThumbW));
  le::append32(payload, std::uint32_t(settings_.ThumbH));
  le::append32(payload, std::uint32_t(settings_.MarginW));
  le::append32(payload, std::uint32_t(settings_.MarginH));
  le::append32(payload, std::uint32_t(externalJob_.names.size() + 1));
  for (const std::string& name : externalJob_.names) putBytes(payload, name);
  putBytes(payload, {});     // the names list ends with one empty value
  le::append32(payload, 0);  // the store
  le::append32(payload, std::uint32_t(files.size()));
  for (std::int32_t i : files) le::append32(payload, std::uint32_t(i));
  le::append32(payload, externalCareful_ ? 1 : 0);
  // How long the worker waits for the cache file, and whether it commits at a steady pace.
  le::append32(payload, std::uint32_t(lockWaitFor(false).count()));
  le::append32(payload, periodicCommit_ ? 1 : 0);
  QByteArray frame;
  le::append32(frame, std::uint32_t(payload.size()));
  frame.append(payload);
  // Until the worker has said it is ready, the wait for its Hello stands in for the watchdog.
  if (externalHello_) watchdog_.start(watchdogInterval_);
  if (external_->write(frame) != frame.size())
    failExternalJob(kNotRespondingCaption, kNotResponding);
}

void ThumbJobDriver::finishExternalJob() {
  watchdog_.stop();
  externalBusy_ = false;
  if (store_) store_->AbortDone = true;
  emit jobFinished();
}

void ThumbJobDriver::onExternalOutput() {
  if (!external_) return;
  externalInput_.append(external_->readAllStandardOutput());
  for (;;) {
    if (externalInput_.size() < 4) return;
    FrameReader head(externalInput_.constData(), 4);
    std::uint32_t len = 0;
    head.u32(len);
    if (len == 0 || len > kMaxFrameBytes) {  // not our worker: stop listening to it
      external_->kill();
      return;
    }
    if (std::size_t(externalInput_.size()) < 4 + std::size_t(len)) return;
    const QByteArray payload = externalInput_.mid(4, len);
    externalInput_.remove(0, 4 + len);
    FrameReader r(payload.constData() + 1, std::size_t(payload.size()) - 1);
    const auto type = Frame(std::uint8_t(payload[0]));
    if (type == Frame::Hello) {
      externalHello_ = true;
      externalStartFailures_ = 0;
      helloTimer_.stop();
    }
    if (externalHello_ && externalBusy_) watchdog_.start(watchdogInterval_);  // making progress
    const std::int32_t N = std::int32_t(externalDelivered_.size());
    std::uint32_t index = 0;
    std::uint32_t stored = 0;
    std::uint32_t notStored = 0;
    QString reason;
    if (type == Frame::Kept) {
      if (r.u32(stored) && r.u32(notStored) && r.text(reason)) {
        cacheOutcome_.stored += int(stored);
        cacheOutcome_.addNotStored(int(notStored), reason);
      }
    } else if ((type == Frame::Begin || type == Frame::End) && r.u32(index) &&
               std::int32_t(index) < N) {
      if (type == Frame::Begin) {
        externalInFlight_.insert(std::int32_t(index));
      } else {
        externalInFlight_.erase(std::int32_t(index));
        externalMade_.insert(std::int32_t(index));
      }
    } else if (type == Frame::Thumb && store_) {
      std::uint32_t bytes = 0;
      const char* data = nullptr;
      if (!r.u32(index) || !r.u32(bytes) || !r.bytes(data, bytes) || std::int32_t(index) >= N)
        continue;
      if (externalDelivered_[index]) continue;  // made again after a restart: the store has it
      externalDelivered_[index] = true;
      const bool goOn =
          store_->ThumbsDisplay(std::int32_t(index) + 1,
                                reinterpret_cast<const std::uint8_t*>(data), std::int32_t(bytes));
      if (!goOn) {
        // Aborted: the worker is stopped; what it committed to the cache file survives a kill.
        retireExternal();
        externalBusy_ = false;
        if (store_) store_->AbortDone = true;
        return;
      }
    } else if (type == Frame::Done) {
      if (store_ && !store_->AbortJob && externalUndelivered() > 0) {
        sendExternalJob();  // the files made one by one are done: now the rest
      } else {
        finishExternalJob();
      }
    }
  }
}

namespace {

// Signals a decoder brings on its own process; any other signal came from outside (the
// out-of-memory killer, a user's kill) and says nothing about the file being decoded.
bool isCrashSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ThumbJobDriver::onExternalFinished() {
  if (!external_) return;
  onExternalOutput();
  if (!external_) return;
  QProcess* dead = external_;
  external_ = nullptr;
  // Qt gives the number of the signal that ended a process as its exit code.
  const bool crashed = dead->exitStatus() == QProcess::CrashExit;
  const int exitCode = dead->exitCode();
  dead->deleteLater();
  watchdog_.stop();
  helloTimer_.stop();
  if (!externalBusy_) return;
  if (!store_ || store_->AbortJob) {
    externalBusy_ = false;
    return;
  }

  if (!externalHello_) {
    // The worker never got going: it started too slowly for the wait, or cannot run at all. It is
    // tried once more; then a worker that ended by itself is a broken installation, one that
    // never answered is not responding.
    if (++externalStartFailures_ <= 1 && startExternalWorker()) {
      sendExternalJob();
      return;
    }
    if (externalEndedBy_ == EndedBy::HelloWait)
      failExternalJob(kNotRespondingCaption, kNotResponding);
    else
      failExternalJob(kNotInstalledCaption, kNotInstalled);
    return;
  }
  externalBusy_ = false;
  if (externalUndelivered() == 0) {
    finishExternalJob();
    return;
  }
  keepReceived();

  // The worker died: a decoder took the process down, the watchdog ended a worker that made no
  // progress, or something outside killed it. A worker killed from outside blames nobody: its
  // files are made again as usual. Otherwise the files that were in its decoders are suspects,
  // made again one at a time; a file that brings a worker down on its own is the culprit: it
  // gets no thumbnail, now or on later visits while it stays unchanged.
  const bool killedFromOutside =
      externalEndedBy_ == EndedBy::None && crashed && !isCrashSignal(exitCode);
  if (!killedFromOutside && !externalInFlight_.empty()) {
    if (externalCareful_) {
      const std::int32_t culprit = *externalInFlight_.begin();
      if (const std::optional<FailedFile> f =
              identify(joinNative(externalJob_.folder, externalJob_.names[std::size_t(culprit)])))
        rememberFailedFile(settings_.CacheThumbsDir, *f);
      leaveWithoutThumbnail(culprit);
    } else {
      externalSuspects_.assign(externalInFlight_.begin(), externalInFlight_.end());
    }
  }
  if (!store_) return;
  if (++externalRestarts_ > kMaxExternalRestarts) {
    // Give up: the rest of the listing is left without thumbnails, and the closing text says so.
    for (std::size_t i = 0; i < externalDelivered_.size() && store_; ++i)
      if (!externalDelivered_[i]) leaveWithoutThumbnail(std::int32_t(i));
    finishExternalJob();
    return;
  }
  if (externalUndelivered() == 0) {
    finishExternalJob();
    return;
  }
  if (!startExternalWorker()) {
    failExternalJob(kNotInstalledCaption, kNotInstalled);
    return;
  }
  sendExternalJob();
}

void ThumbJobDriver::leaveWithoutThumbnail(std::int32_t index) {
  if (!store_ || externalDelivered_[std::size_t(index)]) return;
  externalDelivered_[std::size_t(index)] = true;
  store_->LeaveWithoutThumbnail(index + 1);
}

void ThumbJobDriver::keepReceived() {
  // What the dead worker made and sent is in the store, but its cache file writes since its last
  // commit are lost: they are written again here, before the next worker opens the cache file.
  if (!settings_.CacheThumbs || !store_ || externalMade_.empty()) return;
  ThumbCache cache;
  cache.setCacheDir(settings_.CacheThumbsDir);
  if (!cache.OpenCacheRoot(CacheMode::Renderer)) {
    // Held by another, or none: left alone, and the thumbnails it would have kept are told.
    int lost = 0;
    for (std::int32_t i : externalMade_)
      if (externalDelivered_[std::size_t(i)] && store_->slot(i + 1).size() > 1) ++lost;
    cacheOutcome_.addNotStored(lost, QStringLiteral("the cache file could not be opened (%1)")
                                         .arg(cfb::errorName(cache.openError())));
    return;
  }
  // Each thumbnail goes under the folder its file lies in (a list may hold several).
  std::map<std::string, std::vector<std::int32_t>> byFolder;
  for (std::int32_t i : externalMade_)
    byFolder[folderAndName(externalJob_.folder, externalJob_.names[std::size_t(i)]).folder]
        .push_back(i);
  for (const auto& [folder, made] : byFolder) {
    const QString key = FolderKey(cacheTextOf(folder));
    if (!cache.OpenFolderStorage(key, CacheMode::Renderer) &&
        !cache.CreateFolderStorage(key, CacheMode::Renderer))
      continue;
    // Those the dead worker had committed are there already: only the others count here.
    int written = 0;
    for (std::int32_t i : made) {
      const std::vector<std::uint8_t>& bytes = store_->slot(i + 1);
      const std::string name = folderAndName(folder, externalJob_.names[std::size_t(i)]).name;
      if (externalDelivered_[std::size_t(i)] && bytes.size() > 1 &&
          cache.WriteThumb(cacheTextOf(name), bytes.data(), bytes.size()))
        ++written;
    }
    if (cache.Commit())
      cacheOutcome_.stored += written;
    else
      cacheOutcome_.addNotStored(written, QStringLiteral("the cache file could not be written"));
  }
  cache.Release();
}

// ---- The external worker process -----------------------------------------------------------------

namespace {

bool readExactly(std::FILE* in, char* p, std::size_t n) { return std::fread(p, 1, n, in) == n; }

// Frames go out from the renderer's thread and, for the files in the decoders, from its helpers.
class FrameWriter {
 public:
  explicit FrameWriter(std::FILE* out) : out_(out) {}
  bool send(Frame type, const QByteArray& body) {
    QByteArray frame;
    le::append32(frame, std::uint32_t(body.size() + 1));
    frame.append(char(type));
    frame.append(body);
    std::lock_guard lock(mutex_);
    std::fwrite(frame.constData(), 1, std::size_t(frame.size()), out_);
    std::fflush(out_);
    return !std::ferror(out_);
  }
  void sendIndex(Frame type, std::int32_t index) {
    QByteArray body;
    le::append32(body, std::uint32_t(index));
    send(type, body);
  }

 private:
  std::FILE* out_;
  std::mutex mutex_;
};

// Sends each thumbnail out as it is made, with its list index (the renderer's positions are the
// list indices + 1).
class FrameStoreLink : public StoreLink {
 public:
  FrameStoreLink(FrameWriter& out, std::int32_t n) : out_(out), n_(n) {}
  StoreSnapshot read() override {
    StoreSnapshot s;
    s.NumPics = n_;
    return s;
  }
  bool ThumbsDisplay(std::int32_t key, const std::uint8_t* p, std::int32_t len) override {
    QByteArray body;
    le::append32(body, std::uint32_t(key - 1));
    le::append32(body, std::uint32_t(len));
    if (len > 0) body.append(reinterpret_cast<const char*>(p), len);
    return out_.send(Frame::Thumb, body);
  }
  void setAbortDone() override {}
  void cacheKept(const CacheOutcome& since) override {
    QByteArray body;
    le::append32(body, std::uint32_t(since.stored));
    le::append32(body, std::uint32_t(since.notStored));
    putText(body, since.reason);
    out_.send(Frame::Kept, body);
  }

 private:
  FrameWriter& out_;
  std::int32_t n_;
};

}  // namespace

int runExternalWorker(std::FILE* in, std::FILE* out, const ThumbnailMaker& maker) {
  Settings settings;
  {
    Hive hive(Hive::defaultPath());
    SettingsStore store(hive);
    LoadSettings(store, settings, defaultSettingsEnvironment());
  }
  FrameWriter writer(out);
  writer.send(Frame::Hello, QByteArray());  // ready for a job
  // The driver learns which files are in the decoders, so that a decoder that brings this process
  // down is blamed, not a file decoded before or after it.
  const ThumbnailMaker reporting = [&](const std::string& path, std::int32_t position,
                                       const Settings& s) {
    writer.sendIndex(Frame::Begin, position - 1);
    std::vector<std::uint8_t> bytes = maker(path, position, s);
    writer.sendIndex(Frame::End, position - 1);
    return bytes;
  };
  for (;;) {
    char head[4];
    if (!readExactly(in, head, 4)) return 0;  // the program closed our input: done
    FrameReader h(head, 4);
    std::uint32_t len = 0;
    h.u32(len);
    if (len == 0 || len > kMaxFrameBytes) return 2;
    QByteArray payload(qsizetype(len), Qt::Uninitialized);
    if (!readExactly(in, payload.data(), len)) return 2;
    if (Frame(std::uint8_t(payload[0])) != Frame::Job) return 2;
    FrameReader r(payload.constData() + 1, len - 1);
    std::uint32_t cacheThumbs, t1, t2, tw, th, mw, mh, count, storeId, wanted, oneByOne;
    std::string folder;
    QString cacheDir;
    if (!r.u32(cacheThumbs) || !r.u32(t1) || !r.u32(t2) || !r.bytes(folder) || !r.text(cacheDir) ||
        !r.u32(tw) || !r.u32(th) || !r.u32(mw) || !r.u32(mh) || !r.u32(count))
      return 2;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string name;
      if (!r.bytes(name)) return 2;
      if (i + 1 < count) names.push_back(std::move(name));
    }
    if (!r.u32(storeId) || !r.u32(wanted) || wanted > names.size()) return 2;
    std::vector<ThumbFile> files;
    for (std::uint32_t k = 0; k < wanted; ++k) {
      std::uint32_t index = 0;
      if (!r.u32(index) || index >= names.size()) return 2;
      files.push_back({names[index], std::int32_t(index) + 1});
    }
    std::uint32_t lockWaitMs = 0;
    std::uint32_t periodicCommit = 0;
    if (!r.u32(oneByOne) || !r.u32(lockWaitMs) || !r.u32(periodicCommit)) return 2;

    settings.CacheThumbs = cacheThumbs != 0;
    settings.CacheThumbsDir = cacheDir;
    settings.ThumbW = std::int32_t(tw);
    settings.ThumbH = std::int32_t(th);
    settings.MarginW = std::int32_t(mw);
    settings.MarginH = std::int32_t(mh);

    ThumbCache& cache = threadCache();
    cache.setCacheDir(settings.CacheThumbsDir);
    const auto render = [&](std::vector<ThumbFile> batch) {
      FrameStoreLink link(writer, std::int32_t(batch.size()));
      ThumbMain renderer(link, nullptr, settings, cache, false);
      renderer.PathImage = folder;
      renderer.ArrFiles = std::move(batch);
      renderer.setThumbnailMaker(reporting);
      renderer.setCacheLockWait(std::chrono::milliseconds(lockWaitMs));
      renderer.setPeriodicCommit(periodicCommit != 0);
      renderer.RunThumbJob();
    };
    if (oneByOne) {
      // Each file in a job of its own: nothing is decoded ahead, and each is committed at once.
      for (const ThumbFile& f : files) render({f});
    } else {
      render(std::move(files));
    }
    writer.send(Frame::Done, QByteArray());
  }
}

}  // namespace corvane8
