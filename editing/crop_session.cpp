/*
 * Cuts the crop rectangle out of the shown picture and has the host save it. synch must run first
 * for each image: it sets the file and picture, clears the marks and fits the model to the
 * picture's size. CropToFile then checks the size, maps the rectangle into the full picture, cuts
 * it, saves it and, on success, records a mark.
 */
#include "editing/crop_session.h"

#include "base/rounding.h"
#include "imaging/codec.h"
#include "imaging/image_file.h"

#include <utility>

namespace corvane8 {

void CropSession::synch(ShownImage shown) {
  shown_ = std::move(shown);
  marks_.clear();
  model_.synch(shown_.size);
}

CropSession::Result CropSession::CropToFile(CropHost& host, const Settings& settings) {
  if (!model_.sizeAcceptable()) {
    host.inform(kCropSizeMessage);
    return Result::SizeRefused;
  }
  ImageInfo info;
  info.path = shown_.path;
  if (shown_.path.isEmpty() || !ReadImageInfo(info)) {
    host.inform(kCropErrorMessage);
    return Result::Error;
  }
  // The area is cut from the whole picture the dialog shows: the file at its own size, turned,
  // mirrored and adjusted as it is on screen.
  const Dib loaded =
      shown_.whole.isNull() ? LoadImageDib(shown_.path, kScreen, true, settings) : Dib();
  const Dib& full = shown_.whole.isNull() ? loaded : shown_.whole;
  if (full.isNull()) return Result::NotCut;
  const std::optional<DibRect> area =
      mapCropToImage(model_.rect(), model_.imageRect(), full.width(), full.height());
  if (!area) return Result::NotCut;
  // The y passed is counted up from the picture's bottom: with a height of 600 and an area from
  // 100 to 300, y is 300 and the height is 200.
  const Dib cut = CropDIB(full, area->left, full.height() - area->bottom, area->right - area->left,
                          area->bottom - area->top);
  if (cut.isNull()) return Result::NotCut;
  if (!host.saveCroppedArea(cut)) return Result::NotSaved;
  const CropRect& r = model_.rect();
  marks_.push_back(QRect(int(roundToEven(r.left)), int(roundToEven(r.top)), r.width, r.height));
  return Result::Saved;
}

}  // namespace corvane8
