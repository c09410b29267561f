#pragma once
// The thumbnail store: lives in the user-interface thread, receives every finished thumbnail of a
// job as encoded bytes through ThumbsDisplay, keeps them by list position, and carries the job's
// shared values and abort flags. The grid and the status bar are reached through StoreView, so the
// store also runs without a window (tests, --make-thumbs).

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "base/settings.h"

namespace corvane8 {

// What the store needs of the window that shows it.
class StoreView {
 public:
  virtual ~StoreView() = default;
  // Releases the grid buffers (when rebuild is set), makes a new cell surface and redraws the grid.
  virtual void PrepareThumbGrid(bool rebuild) = 0;
  virtual bool hasCellSurface() const = 0;
  // The job is complete: the window drops its reference to the worker object.
  virtual void releaseWorker() = 0;
  virtual void setFileStatus(const QString& panel5Text) = 0;
  // Frees the grid buffers (after a failed external job).
  virtual void ReleaseThumbGrid() {}
};

// The values a job driver stages for the store's construction.
struct StoreStaging {
  std::int32_t MaxCols = 0;
  std::int32_t NumCols = 0;
  std::int32_t NumPics = 0;
  std::int32_t NumBlits = 0;
  // Status bar geometry for the progress area.
  double panel1Left = 0;
  double panel1Width = 0;
  double statusBarHeight = 0;
};

class BitmapStore : public QObject {
  Q_OBJECT

 public:
  BitmapStore(const StoreStaging& staging, StoreView* view, QObject* parent = nullptr);
  ~BitmapStore() override;

  // The public members, in the order of the class's interface.
  std::int32_t NumBlits = 0;
  std::int32_t MaxCols = 0;
  std::int32_t NumCols = 0;
  std::int32_t NumPics = 0;
  std::int32_t PicNum = 0;
  bool AbortJob = false;
  bool AbortDone = false;
  std::int32_t ProgressRECT_Left = 0;
  std::int32_t ProgressRECT_Top = 0;
  std::int32_t ProgressRECT_Right = 0;
  std::int32_t ProgressRECT_Bottom = 0;
  std::int32_t FocusIndex = 0;
  std::int32_t hSwapCache = 0;
  std::int32_t hFileMapping = 0;

  // One thumbnail arrives: `BufferKey` is its 1-based list position; length 0 means the file has
  // none. False tells the renderer to stop (the job was aborted).
  Q_INVOKABLE bool ThumbsDisplay(std::int32_t BufferKey, const std::uint8_t* ptrBuffer,
                                 std::int32_t LenBuffer);

  // One file is left without a thumbnail because it could not be made (the worker died on it,
  // or the job gave up): delivered as a file without one, and counted in the closing text.
  bool LeaveWithoutThumbnail(std::int32_t BufferKey);
  std::int32_t leftWithout() const { return leftWithout_; }
  // One file is skipped because it crashed the decoder on an earlier visit (and has not changed
  // since): delivered as a file without a thumbnail, and counted in the closing text.
  bool SkipKnownCrash(std::int32_t BufferKey);
  std::int32_t skippedKnown() const { return skippedKnown_; }
  // Forgets one slot's thumbnail.
  void ClearThumbSlot(std::int32_t position);

  // Slot `position` (1-based): the encoded bytes, empty or 1 byte when the file has none.
  const std::vector<std::uint8_t>& slot(std::int32_t position) const;
  std::int32_t slotCount() const { return std::int32_t(slots_.size()); }
  // Bytes held by all slots (for the memory budget of large folders).
  std::size_t heldBytes() const { return heldBytes_; }

  // The closing text of a job: "N Thumbnails processed in S sec", followed by
  // "; K files left without thumbnails" when there were such files, and
  // "; K files skipped: they crashed the decoder before" when files were skipped for that.
  QString closingText() const { return closingText_; }

  void detachView() { view_ = nullptr; }

 signals:
  void jobComplete();

 private:
  StoreView* view_ = nullptr;
  QElapsedTimer clock_;
  std::vector<std::vector<std::uint8_t>> slots_;
  std::size_t heldBytes_ = 0;
  std::int32_t leftWithout_ = 0;
  std::int32_t skippedKnown_ = 0;
  QString closingText_;
};

// "12 Thumbnails processed in 1.234 sec", the seconds "#,##0.000".
QString thumbsProcessedText(std::int32_t count, std::int64_t elapsedMs);

}  // namespace corvane8
