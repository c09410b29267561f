#pragma once
// The thumbnail engine of the thumbnail pane: runs a ThumbJobDriver for every listing, sizes the
// store from the active thumbnail box, shows the job's progress and closing text on the status bar
// and its messages as warnings. The pane draws the grid from the thumbnails it holds.

#include <QPointer>
#include <memory>

#include "mainwin/thumb_engine.h"
#include "thumbs/progress_throttle.h"
#include "thumbs/thumb_jobs.h"

namespace corvane8 {

class ThumbPane;
struct ThreadGlobals;

class ThumbJobsEngine : public ThumbEngine, public StoreView, public ProgressSink {
 public:
  ThumbJobsEngine(ThumbPane& pane, ThreadGlobals& globals);
  ~ThumbJobsEngine() override;

  // ThumbEngine
  void startJob(const ThumbJobRequest& request) override;
  void stopJob() override;
  void abortJob() override;
  std::span<const std::uint8_t> thumbnail(std::int32_t position) const override;
  bool fastCache() const override { return driver_->fastCache(); }
  std::vector<std::uint8_t> cachedThumbnail(const std::string& name) override;
  void dropThumbnail(std::int32_t position) override;
  bool hasStore() const override { return driver_->store() != nullptr; }

  // StoreView
  void PrepareThumbGrid(bool rebuild) override;
  bool hasCellSurface() const override;
  void releaseWorker() override {}
  void setFileStatus(const QString& panel5Text) override;
  void ReleaseThumbGrid() override;

  // ProgressSink, from the renderer's thread
  void DrawProgress(int index, int done, int count) override;

  ThumbJobDriver& driver() { return *driver_; }

 private:
  ThumbPane& pane_;
  ThreadGlobals& globals_;
  QPointer<class StatusBar> bar_;  // taken in the window's thread, read by the renderer's
  // Paints the status bar's progress strip; reports come from the renderer's thread. Made before
  // the driver and dropped after it, whose last renderer may still report.
  std::unique_ptr<ProgressThrottle> progress_;
  std::unique_ptr<ThumbJobDriver> driver_;
};

}  // namespace corvane8
