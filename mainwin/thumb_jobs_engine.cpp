/*
 * Adapts a ThumbJobDriver to the pane's ThumbEngine interface, and also serves as the driver's
 * StoreView and ProgressSink. startJob copies the settings and cache flags to the driver and turns
 * the request into a JobInput. That input is sized from the active box's grid metrics and the
 * status bar's panel 1, and the progress throttle is restarted around StartThumbJob. Thumbnail
 * lookups and drops go through the driver's BitmapStore after a check against its slot count. Grid
 * preparation, grid release and status text go back to the pane, and renderer progress reaches the
 * status bar only through the throttle.
 */
#include "mainwin/thumb_jobs_engine.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include "base/thread_globals.h"
#include "mainwin/panes.h"
#include "mainwin/status_bar.h"
#include "mainwin/thumb_pane.h"
#include "thumbs/grid_metrics.h"

namespace corvane8 {

ThumbJobsEngine::ThumbJobsEngine(ThumbPane& pane, ThreadGlobals& globals)
    : pane_(pane), globals_(globals), bar_(pane.statusBar1()) {
  // The lambda captures a copy of the QPointer, not the engine. A report that arrives after the
  // status bar is gone is skipped instead of drawn.
  progress_ = std::make_unique<ProgressThrottle>([bar = bar_](int index, int done, int count) {
    if (bar) bar->DrawProgress(index, done, count);
  });
  driver_ = std::make_unique<ThumbJobDriver>(this, this,
                                             [this](const QString& caption, const QString& text) {
                                               // Messages the driver raises become warning boxes
                                               // over the pane's window.
                                               QMessageBox::warning(pane_.window(), caption, text);
                                             });
}

ThumbJobsEngine::~ThumbJobsEngine() = default;

void ThumbJobsEngine::startJob(const ThumbJobRequest& request) {
  const Settings& settings = globals_.settings;
  driver_->setSettings(settings);
  driver_->setFastCache(globals_.FastCache);
  driver_->setTransactedCache(globals_.TransactedCache);

  JobInput input;
  input.folder = request.folder;
  input.names.reserve(request.files.size());
  for (const ThumbRow& row : request.files) input.names.push_back(row.name);

  QWidget* box = pane_.box(request.activeBox);
  QWidget* box0 = pane_.box(0);
  // A missing box gives 0 by 0, so the grid metrics are taken for an empty area rather than
  // dereferencing null.
  const GridGeometry g = GridMetrics(box ? box->width() : 0, box ? box->height() : 0,
                                     std::int32_t(input.names.size()), settings);
  input.staging.MaxCols = g.C;
  input.staging.NumBlits = g.firstBatch;
  const StatusBar* bar = pane_.statusBar1();
  const QRect panel1 = bar->panelRect(1);
  input.staging.panel1Left = panel1.left();
  input.staging.panel1Width = panel1.width();
  input.staging.statusBarHeight = bar->height();
  input.focusIndex = request.focusIndex;
  input.paneHeight = box0 ? box0->height() : 0;
  // With no saved top (-1), the focused cell's row is placed at the bottom of box 0. A 400-pixel
  // pane with 120-pixel cells gives 280, and a pane shorter than one cell gives 0.
  input.focusTop = request.focusTop >= 0 ? request.focusTop : std::max(0, input.paneHeight - g.CH);
  // The throttle is cancelled before the new job starts and begun again only after StartThumbJob
  // returns.
  progress_->cancel();
  driver_->StartThumbJob(true, true, input);
  progress_->begin();
}

void ThumbJobsEngine::stopJob() {
  progress_->cancel();
  driver_->AbortThumbJob();
}

void ThumbJobsEngine::abortJob() {
  BitmapStore* store = driver_->store();
  if (!store) return;
  // Each round sets AbortJob and lets events run until the store reports AbortDone. After 100
  // rounds the loop sets AbortDone itself, and the QPointer also ends the loop if the store is
  // deleted while events run.
  constexpr int kRounds = 100;
  int rounds = 0;
  QPointer<BitmapStore> alive(store);
  while (alive && !alive->AbortDone) {
    alive->AbortJob = true;
    if (++rounds > kRounds) alive->AbortDone = true;
    QCoreApplication::processEvents();
  }
}

void ThumbJobsEngine::PrepareThumbGrid(bool rebuild) { pane_.PrepareThumbGrid(rebuild); }

bool ThumbJobsEngine::hasCellSurface() const { return pane_.gridExists(); }

void ThumbJobsEngine::ReleaseThumbGrid() { pane_.ReleaseThumbGrid(); }

void ThumbJobsEngine::dropThumbnail(std::int32_t position) {
  // Positions are 1-based. With no store, or a position outside 1 to slotCount, nothing happens.
  if (BitmapStore* store = driver_->store();
      store && position >= 1 && position <= store->slotCount())
    store->ClearThumbSlot(position);
}

std::span<const std::uint8_t> ThumbJobsEngine::thumbnail(std::int32_t position) const {
  const BitmapStore* store = driver_->store();
  // An empty span, like a slot with fewer than 2 bytes, means the grid has no thumbnail to draw
  // for this cell.
  if (!store || position < 1 || position > store->slotCount()) return {};
  return store->slot(position);
}

std::vector<std::uint8_t> ThumbJobsEngine::cachedThumbnail(const std::string& name) {
  return driver_->cachedThumb(name);
}

void ThumbJobsEngine::setFileStatus(const QString& panel5Text) {
  pane_.statusBar1()->setPanelText(5, panel5Text);
}

void ThumbJobsEngine::DrawProgress(int index, int done, int count) {
  // Painted in the window's thread, at most once per interval; the last report is always shown.
  progress_->DrawProgress(index, done, count);
}

}  // namespace corvane8
