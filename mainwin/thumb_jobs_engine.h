#pragma once
// The thumbnail engine of the main window: runs a ThumbJobDriver for every listing, sizes the store
// from the active thumbnail box, shows the job's progress and closing text on the status bar and
// its messages as warnings. The grid drawing joins it with the thumbnail pane.

#include <QPointer>
#include <memory>

#include "mainwin/thumb_engine.h"
#include "thumbs/thumb_jobs.h"

namespace corvane8 {

class Frm_Main;
struct ThreadGlobals;

class ThumbJobsEngine : public ThumbEngine, public StoreView, public ProgressSink {
 public:
  ThumbJobsEngine(Frm_Main& window, ThreadGlobals& globals);
  ~ThumbJobsEngine() override;

  // ThumbEngine
  void startJob(const ThumbJobRequest& request) override;
  void stopJob() override;

  // StoreView
  void PrepareThumbGrid(bool rebuild) override;
  bool hasCellSurface() const override { return cellSurface_; }
  void releaseWorker() override {}
  void setFileStatus(const QString& panel5Text) override;
  void ReleaseThumbGrid() override { cellSurface_ = false; }

  // ProgressSink, from the renderer's thread
  void DrawProgress(int index, int done, int count) override;

  ThumbJobDriver& driver() { return *driver_; }

 private:
  Frm_Main& window_;
  ThreadGlobals& globals_;
  QPointer<class StatusBar> bar_;  // taken in the window's thread, read by the renderer's
  std::unique_ptr<ThumbJobDriver> driver_;
  bool cellSurface_ = false;
};

}  // namespace corvane8
