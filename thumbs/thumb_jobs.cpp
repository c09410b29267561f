#include "thumbs/thumb_jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "platform/hive.h"
#include "thumbs/cache_file.h"
#include "thumbs/native_name.h"

namespace corvane8 {

namespace {

constexpr std::chrono::milliseconds kWorkerStart{50};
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
        goOn = store_ && store_->ThumbsDisplay(t.position, t.bytes.empty() ? nullptr : t.bytes.data(),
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
enum class Frame : std::uint8_t { Job = 'J', Thumb = 'T', Done = 'D' };

void putU32(QByteArray& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(char(v >> (8 * i)));
}
void putBytes(QByteArray& out, std::string_view bytes) {
  putU32(out, std::uint32_t(bytes.size()));
  out.append(bytes.data(), qsizetype(bytes.size()));
}
void putText(QByteArray& out, const QString& s) { putBytes(out, s.toUtf8().toStdString()); }

class FrameReader {
 public:
  FrameReader(const char* p, std::size_t n) : p_(p), n_(n) {}
  bool u32(std::uint32_t& v) {
    if (n_ - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(p_[at_ + std::size_t(i)])) << (8 * i);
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

void ThumbX::ThumbProcess(bool /*InitCache: kept by callers, not used*/, const std::string& sPathFiles,
                          const std::vector<ThumbFile>& sFilesArr, BitmapStore* CBObject) {
  path_ = sPathFiles;
  link_ = std::make_unique<StoreCallLink>(CBObject);
  ThumbCache& cache = threadCache();
  cache.setCacheDir(settings_.CacheThumbsDir);
  renderer_ = std::make_unique<ThumbMain>(*link_, progress_, settings_, cache, transacted_);
  renderer_->setHelperThreads(helperThreads);
  renderer_->PathImage = sPathFiles;
  renderer_->ArrFiles = sFilesArr;
  renderer_->CallerCls = [this] { emit finished(); };
  QTimer::singleShot(kWorkerStart, this, &ThumbX::run);
}

void ThumbX::run() {
  if (renderer_) renderer_->RunThumbJob();
}

// ---- The driver ----------------------------------------------------------------------------------

ThumbJobDriver::ThumbJobDriver(StoreView* view, ProgressSink* progress, Warn warn, QObject* parent)
    : QObject(parent), view_(view), progress_(progress), warn_(std::move(warn)) {
  externalProgram_ = QDir(QCoreApplication::applicationDirPath()).filePath("corvane8-thumbworker");
}

ThumbJobDriver::~ThumbJobDriver() {
  if (store_) store_->AbortJob = true;
  dropWorker();
  if (external_) {
    external_->kill();
    external_->waitForFinished(kAbortWait.count());
  }
  store_.reset();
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
  if (!v.tried) {
    v.tried = true;
    v.cache.setCacheDir(settings_.CacheThumbsDir);
    if (!v.cache.OpenCacheRoot(CacheMode::FastCacheView) ||
        !v.cache.OpenFolderStorage(FolderKey(cacheTextOf(v.folder)), CacheMode::FastCacheView))
      v.cache.Release();
  }
  if (!v.cache.folderOpen()) return {};
  constexpr std::size_t kThumbLimit = 4 << 20;  // a thumbnail is a few kilobytes
  return v.cache.ReadThumb(cacheTextOf(name), kThumbLimit);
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
  if (external_) {
    external_->kill();
    external_->waitForFinished(kAbortWait.count());
    delete external_;
    external_ = nullptr;
  }
  makeStore(input, input.staging.NumBlits);
  store_->FocusIndex = input.focusIndex;
  store_->hFileMapping = input.focusTop;
  store_->hSwapCache = input.paneHeight;

  worker_ = new ThumbX(settings_, transacted_, progress_);
  worker_->helperThreads = helperThreads_;
  if (ownThread) {
    workerThread_ = new QThread;
    workerThread_->setObjectName(QString::fromLatin1(kThumbXClass));
    worker_->moveToThread(workerThread_);
    workerThread_->start();
  }
  const std::uint64_t job = ++jobSerial_;
  connect(worker_, &ThumbX::finished, this, [this, job] {
    // The renderer ended and committed the cache: with no reference left the worker ends, and
    // takes its thread with it. (A worker's address may be reused by the next one, so jobs are
    // told apart by number.)
    if (job != jobSerial_ || !worker_) return;  // an abandoned job; dropWorker waited for it
    dropWorker();
    emit jobFinished();
    runDeferred();
  }, Qt::QueuedConnection);

  if (!isReadableFolder(input.folder)) return;
  const bool called = QMetaObject::invokeMethod(
      worker_, [w = worker_, path = input.folder, positions = std::move(positions), s = store_.get()] {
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
  if (external_ && externalNext_ < std::int32_t(externalJob_.names.size())) {
    external_->disconnect(this);
    external_->kill();
    external_->waitForFinished(kAbortWait.count());
    delete external_;
    external_ = nullptr;
  }
  if (!external_) {
    external_ = new QProcess(this);
    external_->setProgram(externalProgram_);
    external_->setProcessChannelMode(QProcess::SeparateChannels);
    external_->start();
    if (!external_->waitForStarted(int(kAbortWait.count()))) {
      delete external_;
      external_ = nullptr;
      warn_(kNotInstalledCaption, kNotInstalled);
      return;
    }
    connect(external_, &QProcess::readyReadStandardOutput, this, &ThumbJobDriver::onExternalOutput);
    connect(external_, &QProcess::finished, this, &ThumbJobDriver::onExternalFinished);
  }
  dropWorker();
  makeStore(input, input.staging.NumBlits);
  externalJob_ = input;
  externalInput_.clear();
  externalRestarts_ = 0;
  sendExternalJob(0);
}

void ThumbJobDriver::sendExternalJob(std::int32_t from) {
  externalNext_ = from;
  // The eleven arguments, in order: CacheThumbs, true, true, the folder, CacheThumbsDir, ThumbW,
  // ThumbH, MarginW, MarginH, the names, the store (which stays here: the worker answers through
  // its output). Then where in the names to begin.
  QByteArray payload;
  payload.append(char(Frame::Job));
  putU32(payload, settings_.CacheThumbs ? 1 : 0);
  putU32(payload, 1);
  putU32(payload, 1);
  putBytes(payload, externalJob_.folder);
  putText(payload, settings_.CacheThumbsDir);
  putU32(payload, std::uint32_t(settings_.ThumbW));
  putU32(payload, std::uint32_t(settings_.ThumbH));
  putU32(payload, std::uint32_t(settings_.MarginW));
  putU32(payload, std::uint32_t(settings_.MarginH));
  putU32(payload, std::uint32_t(externalJob_.names.size() + 1));
  for (const std::string& name : externalJob_.names) putBytes(payload, name);
  putBytes(payload, {});  // the names list ends with one empty value
  putU32(payload, 0);           // the store
  putU32(payload, std::uint32_t(from));
  QByteArray frame;
  putU32(frame, std::uint32_t(payload.size()));
  frame.append(payload);
  if (external_->write(frame) != frame.size()) {
    warn_(kNotRespondingCaption, kNotResponding);
    external_->kill();
    dropStore();
    if (view_) view_->ReleaseThumbGrid();
  }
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
    if (type == Frame::Thumb && store_) {
      std::uint32_t index = 0, bytes = 0;
      const char* data = nullptr;
      if (!r.u32(index) || !r.u32(bytes) || !r.bytes(data, bytes)) continue;
      externalNext_ = std::int32_t(index) + 1;
      const bool goOn = store_->ThumbsDisplay(std::int32_t(index) + 1,
                                              reinterpret_cast<const std::uint8_t*>(data),
                                              std::int32_t(bytes));
      if (!goOn) {
        // Aborted: the worker is stopped; the cache file survives a kill.
        external_->disconnect(this);
        external_->kill();
        external_->waitForFinished(int(kAbortWait.count()));
        external_->deleteLater();
        external_ = nullptr;
        if (store_) store_->AbortDone = true;
        return;
      }
    } else if (type == Frame::Done) {
      externalNext_ = std::int32_t(externalJob_.names.size());
      if (store_) store_->AbortDone = true;
      emit jobFinished();
    }
  }
}

void ThumbJobDriver::onExternalFinished() {
  if (!external_) return;
  onExternalOutput();
  if (!external_) return;
  QProcess* dead = external_;
  external_ = nullptr;
  dead->deleteLater();
  const std::int32_t N = std::int32_t(externalJob_.names.size());
  if (!store_ || store_->AbortJob || externalNext_ >= N) return;
  // The worker died on a file (a decoder crash takes only the worker with it): that file has no
  // thumbnail, and a new worker goes on with the next one.
  store_->ThumbsDisplay(externalNext_ + 1, nullptr, 0);
  const std::int32_t resume = externalNext_ + 1;
  if (resume >= N || ++externalRestarts_ > kMaxExternalRestarts || !store_) {
    if (store_) store_->AbortDone = true;
    emit jobFinished();
    return;
  }
  external_ = new QProcess(this);
  external_->setProgram(externalProgram_);
  external_->start();
  if (!external_->waitForStarted(int(kAbortWait.count()))) {
    delete external_;
    external_ = nullptr;
    warn_(kNotRespondingCaption, kNotResponding);
    dropStore();
    return;
  }
  connect(external_, &QProcess::readyReadStandardOutput, this, &ThumbJobDriver::onExternalOutput);
  connect(external_, &QProcess::finished, this, &ThumbJobDriver::onExternalFinished);
  externalInput_.clear();
  sendExternalJob(resume);
}

// ---- The external worker process -----------------------------------------------------------------

namespace {

bool readExactly(std::FILE* in, char* p, std::size_t n) { return std::fread(p, 1, n, in) == n; }

void writeFrame(std::FILE* out, Frame type, const QByteArray& body) {
  QByteArray frame;
  putU32(frame, std::uint32_t(body.size() + 1));
  frame.append(char(type));
  frame.append(body);
  std::fwrite(frame.constData(), 1, std::size_t(frame.size()), out);
  std::fflush(out);
}

// Sends each thumbnail out as it is made, in list order.
class FrameStoreLink : public StoreLink {
 public:
  FrameStoreLink(std::FILE* out, std::int32_t n, std::int32_t from) : out_(out), n_(n), from_(from) {}
  StoreSnapshot read() override {
    StoreSnapshot s;
    s.NumPics = n_;
    return s;
  }
  bool ThumbsDisplay(std::int32_t key, const std::uint8_t* p, std::int32_t len) override {
    QByteArray body;
    putU32(body, std::uint32_t(key - 1 + from_));
    putU32(body, std::uint32_t(len));
    if (len > 0) body.append(reinterpret_cast<const char*>(p), len);
    writeFrame(out_, Frame::Thumb, body);
    return !std::ferror(out_);
  }
  void setAbortDone() override {}

 private:
  std::FILE* out_;
  std::int32_t n_;
  std::int32_t from_;
};

}  // namespace

int runExternalWorker(std::FILE* in, std::FILE* out) {
  Settings settings;
  {
    Hive hive(Hive::defaultPath());
    SettingsStore store(hive);
    LoadSettings(store, settings, defaultSettingsEnvironment());
  }
  const QByteArray crashOn = qgetenv("CORVANE8_WORKER_CRASH_ON");  // for tests of crash isolation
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
    std::uint32_t cacheThumbs, t1, t2, tw, th, mw, mh, count, storeId, from;
    std::string folder;
    QString cacheDir;
    if (!r.u32(cacheThumbs) || !r.u32(t1) || !r.u32(t2) || !r.bytes(folder) || !r.text(cacheDir) ||
        !r.u32(tw) || !r.u32(th) || !r.u32(mw) || !r.u32(mh) || !r.u32(count))
      return 2;
    std::vector<ThumbFile> files;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string name;
      if (!r.bytes(name)) return 2;
      if (i + 1 < count) files.push_back({name, std::int32_t(i + 1)});
    }
    if (!r.u32(storeId) || !r.u32(from)) return 2;

    settings.CacheThumbs = cacheThumbs != 0;
    settings.CacheThumbsDir = cacheDir;
    settings.ThumbW = std::int32_t(tw);
    settings.ThumbH = std::int32_t(th);
    settings.MarginW = std::int32_t(mw);
    settings.MarginH = std::int32_t(mh);

    // The files from `from` on, up to a file the test hook poisons.
    std::vector<ThumbFile> rest;
    bool poisoned = false;
    for (std::size_t i = from; i < files.size() && !poisoned; ++i) {
      poisoned = !crashOn.isEmpty() && files[i].name == crashOn.toStdString();
      if (!poisoned) rest.push_back({files[i].name, std::int32_t(rest.size() + 1)});
    }
    FrameStoreLink link(out, std::int32_t(rest.size()), std::int32_t(from));
    ThumbCache& cache = threadCache();
    cache.setCacheDir(settings.CacheThumbsDir);
    ThumbMain renderer(link, nullptr, settings, cache, false);
    renderer.PathImage = folder;
    renderer.ArrFiles = rest;
    renderer.RunThumbJob();
    if (poisoned) std::abort();  // stands for a decoder that brings the process down
    writeFrame(out, Frame::Done, QByteArray());
  }
}

}  // namespace corvane8
