/*
 * Collects a job's thumbnails in the user-interface thread. Each delivery, with or without bytes,
 * raises PicNum. When PicNum reaches NumBlits the view builds the grid, and when it reaches
 * NumPics the job closes: the worker is released, the closing text is built and shown, and
 * jobComplete is emitted. heldBytes_ always equals the sum of the slot sizes, because every write
 * to a slot first subtracts the old size and then adds the new one.
 */
#include "thumbs/bitmap_store.h"

#include <QLocale>
#include <cstring>

#include "base/rounding.h"
#include "browser/listing_text.h"

namespace corvane8 {

namespace {
// A shared empty vector, so that slot() can return a reference for a position that has no slot.
const std::vector<std::uint8_t> kNoThumbnail;
}

QString thumbsProcessedText(std::int32_t count, std::int64_t elapsedMs) {
  // The seconds are formatted with the number symbols of the current default locale.
  return QString::number(count) + QStringLiteral(" Thumbnails processed in ") +
         formatFixed(elapsedMs, 3, true, NumberSymbols::of(QLocale())) + QStringLiteral(" sec");
}

BitmapStore::BitmapStore(const StoreStaging& staging, StoreView* view, QObject* parent)
    : QObject(parent), view_(view) {
  MaxCols = staging.MaxCols;
  NumCols = staging.NumCols;
  NumPics = staging.NumPics;
  NumBlits = staging.NumBlits;
  // The clock starts at construction, so the closing time covers the whole job from then on.
  clock_.start();
  ProgressRECT_Left = std::int32_t(roundToEven(staging.panel1Left + 2));
  ProgressRECT_Top = 3;
  ProgressRECT_Right = std::int32_t(roundToEven(staging.panel1Width));
  // This comes to statusBarHeight minus 2, rounded.
  ProgressRECT_Bottom = std::int32_t(roundToEven(staging.statusBarHeight + 3 - 5));
  // A negative NumPics gives no slots rather than a huge resize.
  slots_.resize(std::size_t(std::max(0, NumPics)));
}

BitmapStore::~BitmapStore() = default;

bool BitmapStore::ThumbsDisplay(std::int32_t BufferKey, const std::uint8_t* ptrBuffer,
                                std::int32_t LenBuffer) {
  // An aborted job zeroes both counters and returns false, which tells the renderer to stop;
  // nothing is stored.
  if (AbortJob) {
    PicNum = 0;
    NumPics = 0;
    return false;
  }
  ++PicNum;
  if (BufferKey != 0 && LenBuffer > 0 && ptrBuffer) {
    // A position outside the listing has nowhere to go; it still counts.
    if (BufferKey >= 1 && std::size_t(BufferKey) <= slots_.size()) {
      std::vector<std::uint8_t>& s = slots_[std::size_t(BufferKey) - 1];
      heldBytes_ -= s.size();
      // The slot takes a copy, so the caller's buffer may be freed after the call.
      s.assign(ptrBuffer, ptrBuffer + LenBuffer);
      // heldBytes_ counts sizes, and shrinking keeps each slot's real allocation close to that
      // count.
      s.shrink_to_fit();
      heldBytes_ += s.size();
    }
  }
  // A file without a thumbnail only skips the copy: when it is the one that completes the first
  // batch or the job, the grid and the closing text must still come.
  if (PicNum == NumBlits && view_) view_->PrepareThumbGrid(true);
  // With NumPics 10 and NumBlits 4, the 4th call prepares the grid, calls 1 to 9 return here, and
  // the 10th closes the job.
  if (PicNum < NumPics) return true;

  AbortDone = true;
  // A job that ends before NumBlits deliveries, for example 3 files with NumBlits 4, still gets a
  // grid here.
  if (view_ && !view_->hasCellSurface()) view_->PrepareThumbGrid(true);
  if (view_) view_->releaseWorker();
  closingText_ = thumbsProcessedText(PicNum, clock_.elapsed());
  if (leftWithout_ == 1) closingText_ += QStringLiteral("; 1 file left without a thumbnail");
  if (leftWithout_ > 1)
    closingText_ += QStringLiteral("; %1 files left without thumbnails").arg(leftWithout_);
  if (skippedKnown_ == 1)
    closingText_ += QStringLiteral("; 1 file skipped: it crashed the decoder before");
  if (skippedKnown_ > 1)
    closingText_ +=
        QStringLiteral("; %1 files skipped: they crashed the decoder before").arg(skippedKnown_);
  if (view_) view_->setFileStatus(closingText_);
  emit jobComplete();
  return true;
}

bool BitmapStore::LeaveWithoutThumbnail(std::int32_t BufferKey) {
  // An aborted job is not counted; ThumbsDisplay then returns false.
  if (!AbortJob) ++leftWithout_;
  return ThumbsDisplay(BufferKey, nullptr, 0);
}

bool BitmapStore::SkipKnownCrash(std::int32_t BufferKey) {
  if (!AbortJob) ++skippedKnown_;
  return ThumbsDisplay(BufferKey, nullptr, 0);
}

void BitmapStore::ClearThumbSlot(std::int32_t position) {
  if (position < 1 || std::size_t(position) > slots_.size()) return;
  std::vector<std::uint8_t>& s = slots_[std::size_t(position) - 1];
  heldBytes_ -= s.size();
  // One zero byte marks a cleared slot, which is different from a slot that was never filled;
  // heldBytes_ grows by exactly that 1.
  s.assign(1, 0);
  heldBytes_ += 1;
}

const std::vector<std::uint8_t>& BitmapStore::slot(std::int32_t position) const {
  // Positions are 1-based, so 0, negatives and anything past slotCount() all return the shared
  // empty vector.
  if (position < 1 || std::size_t(position) > slots_.size()) return kNoThumbnail;
  return slots_[std::size_t(position) - 1];
}

}  // namespace corvane8
