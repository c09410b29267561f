#include "editing/image_edits.h"

#include "imaging/codec.h"
#include "imaging/processing.h"

#include <utility>

namespace corvane8 {

namespace {

// The fixed gamma values (10 meaning 1.0) the brightness and contrast step is given.
constexpr int kNeutralGamma = 10;

// Whether a library call put a new image in place of `before`.
bool replaced(const QImage& image, qint64 before) {
  return !image.isNull() && image.cacheKey() != before;
}

}  // namespace

bool applyEdit(QImage& image, const EditStep& step) {
  if (image.isNull()) return false;
  QImage work = image;
  const qint64 before = work.cacheKey();
  switch (step.kind) {
    case EditKind::Turn:
      if (!RotateDdb90(24, work)) return false;
      break;
    case EditKind::MirrorVertical:
      ILMirrorBMP(work, 0, 1);
      break;
    case EditKind::MirrorHorizontal:
      ILMirrorBMP(work, 1, 0);
      break;
    case EditKind::AutoContrast:
      VAutoContrastBMP(work);
      break;
    case EditKind::AutoSmooth:
      VPixelFixBMP(work);
      break;
    case EditKind::Levels:
      work = levelsOf(work, step.brightness, step.contrast, step.sharpness);
      break;
  }
  if (!replaced(work, before)) return false;
  image = std::move(work);
  return true;
}

QImage applyEdits(QImage image, const std::vector<EditStep>& steps) {
  if (image.isNull()) return image;
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
  for (const EditStep& step : steps) applyEdit(image, step);
  return image;
}

QImage levelsOf(const QImage& original, int brightness, int contrast, int sharpness) {
  QImage work = original;
  const qint64 before = work.cacheKey();
  VEnhanceBMP(work, brightness, contrast, kNeutralGamma, kNeutralGamma, kNeutralGamma);
  if (!replaced(work, before)) {
    // Neutral levels give nothing new; the sharpness alone still works on the copy.
    if (sharpness == 0) return {};
    work = original;
  }
  if (sharpness != 0) {
    const qint64 mid = work.cacheKey();
    QImage sharper = work;
    VBetterBMP(sharper, sharpness);
    if (replaced(sharper, mid)) work = std::move(sharper);
  }
  return work.cacheKey() == before ? QImage() : work;
}

bool ImageAdjuster::usable() const {
  const DisplaySurface& s = host_.shownSurface();
  return s.hasSurface() && !s.partial;
}

bool ImageAdjuster::logValid() const {
  const DisplaySurface& s = host_.shownSurface();
  return !s.original.isNull() && s.hasSurface() && s.surface.cacheKey() == shownKey_;
}

EditLog ImageAdjuster::log() const { return logValid() ? log_ : EditLog{}; }

bool ImageAdjuster::changed() const { return logValid() && !log_.empty(); }

void ImageAdjuster::EnsureOriginal() {
  DisplaySurface& s = host_.shownSurface();
  if (!logValid()) {
    // The image was rendered again since the last change: its changes are gone with it.
    log_ = {};
    s.original = QImage();
  }
  if (s.original.isNull()) s.original = s.surface.copy();
}

void ImageAdjuster::replaceShown(QImage image) {
  DisplaySurface& s = host_.shownSurface();
  s.surface = std::move(image);
  s.ImageW = s.surface.width();
  s.ImageH = s.surface.height();
  shownKey_ = s.surface.cacheKey();
}

void ImageAdjuster::setLevels(int brightness, int contrast, int sharpness) {
  if (const std::optional<LevelsJob> job = beginLevels(brightness, contrast, sharpness))
    finishLevels(*job, runLevels(*job));
}

std::optional<ImageAdjuster::LevelsJob> ImageAdjuster::beginLevels(int brightness, int contrast,
                                                                   int sharpness) {
  brightness_ = brightness;
  contrast_ = contrast;
  sharpness_ = sharpness;
  ++serial_;
  if (!usable()) return std::nullopt;
  DisplaySurface& s = host_.shownSurface();
  // All three at 0 show the unadjusted copy when there is one: the sliders say "no change".
  if (brightness_ == 0 && contrast_ == 0 && sharpness_ == 0) {
    if (logValid()) {
      replaceShown(s.original.copy());
      log_.shown = log_.geometry;
      host_.repaintShown();
    }
    return std::nullopt;
  }
  EnsureOriginal();
  shownKey_ = s.surface.cacheKey();
  return LevelsJob{s.original, brightness_, contrast_, sharpness_, serial_};
}

QImage ImageAdjuster::runLevels(const LevelsJob& job) {
  return levelsOf(job.original, job.brightness, job.contrast, job.sharpness);
}

bool ImageAdjuster::finishLevels(const LevelsJob& job, QImage result) {
  if (job.serial != serial_ || !logValid() || result.isNull()) return false;
  replaceShown(std::move(result));
  log_.shown = log_.geometry;
  log_.shown.push_back({EditKind::Levels, job.brightness, job.contrast, job.sharpness});
  host_.repaintShown();
  return true;
}

void ImageAdjuster::autoContrast() { applyToShown(EditStep{EditKind::AutoContrast}); }

void ImageAdjuster::autoSmooth() { applyToShown(EditStep{EditKind::AutoSmooth}); }

void ImageAdjuster::applyToShown(const EditStep& step) {
  ++serial_;
  if (!usable()) return;
  EnsureOriginal();
  QImage work = host_.shownSurface().surface;
  if (applyEdit(work, step)) {
    replaceShown(std::move(work));
    log_.shown.push_back(step);
  } else {
    shownKey_ = host_.shownSurface().surface.cacheKey();
  }
  host_.repaintShown();
}

void ImageAdjuster::TurnImage(int kind) {
  ++serial_;
  if (!usable() || kind < 0 || kind > 2) return;
  static constexpr EditKind kKinds[] = {EditKind::Turn, EditKind::MirrorVertical,
                                        EditKind::MirrorHorizontal};
  const EditStep step{kKinds[kind]};
  DisplaySurface& s = host_.shownSurface();
  if (!logValid()) {
    log_ = {};
    s.original = QImage();
  }
  QImage work = s.surface;
  if (!applyEdit(work, step)) return;
  replaceShown(std::move(work));
  s.CentreView();
  if (s.original.isNull()) {
    s.original = s.surface.copy();
  } else {
    applyEdit(s.original, step);
  }
  log_.geometry.push_back(step);
  log_.shown.push_back(step);
  host_.repaintShown();
}

void ImageAdjuster::reset() {
  ++serial_;
  brightness_ = contrast_ = sharpness_ = 0;
  log_ = {};
  shownKey_ = 0;
  host_.renderAfresh();
}

void ImageAdjuster::apply() {
  if (!changed()) return;
  host_.applyToFile(log_);
}

void ImageAdjuster::imageShown() {
  ++serial_;
  brightness_ = contrast_ = sharpness_ = 0;
  log_ = {};
  shownKey_ = 0;
}

}  // namespace corvane8
