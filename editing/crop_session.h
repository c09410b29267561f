#pragma once
// The crop dialog's work on the image it shows: the rectangle (CropModel), the file and the whole
// picture shown, and "&Crop", which cuts the chosen area out of that picture at its file's own
// size and has it saved. Areas saved are kept so the dialog can black them out.

#include "base/settings.h"
#include "editing/crop_model.h"
#include "imaging/dib.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace corvane8 {

class CropHost {
 public:
  virtual ~CropHost() = default;
  // An information box with OK.
  virtual void inform(const QString& text) = 0;
  // Asks for a name and saves the area (a new image, not selected in the list); true when saved.
  virtual bool saveCroppedArea(const Dib& area) = 0;
};

// The image the dialog shows: its file, the whole picture as it is shown (at the file's own
// size, with the changes made on screen; null: the file as it is stored) and that picture's size.
struct ShownImage {
  QString path;
  Dib whole;
  QSize size;
};

inline const QString kCropSizeMessage = QStringLiteral(
    "Your cropping region is either too small or too large\nPlease select at least 16x16 pixel "
    "area");
inline const QString kCropErrorMessage = QStringLiteral("Error");

class CropSession {
 public:
  enum class Result : std::uint8_t { SizeRefused, Error, NotCut, NotSaved, Saved };

  CropModel& model() { return model_; }
  const CropModel& model() const { return model_; }
  const ShownImage& shown() const { return shown_; }
  // Black marks of the areas saved since the image was shown, in picture-area pixels.
  const std::vector<QRect>& marks() const { return marks_; }

  // A new image in the dialog: drawn afresh, the rectangle centred, no marks.
  void synch(ShownImage shown);
  void close() { marks_.clear(); }
  // "&Crop".
  Result CropToFile(CropHost& host, const Settings& settings);

 private:
  CropModel model_;
  ShownImage shown_;
  std::vector<QRect> marks_;
};

}  // namespace corvane8
