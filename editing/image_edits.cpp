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

// One change worked off the window's thread: its inputs, shared with the adjuster and never
// written to, and its results.
struct ImageAdjuster::Job {
  std::uint64_t generation = 0;
  EditStep step;
  // Set when this change is the picture's first: the images start from it.
  std::shared_ptr<const Dib> decoded;
  QImage unadjusted, edited;
  bool shown = false;  // the change gave a new picture
  Dib whole;           // the new picture, for the pane
};

namespace {

bool isGeometry(EditKind kind) {
  return kind == EditKind::Turn || kind == EditKind::MirrorVertical ||
         kind == EditKind::MirrorHorizontal;
}

}  // namespace

void ImageAdjuster::work(Job& job) {
  if (job.decoded) {
    job.unadjusted = job.decoded->toImage().convertToFormat(QImage::Format_RGB32);
    job.edited = job.unadjusted;
    job.decoded.reset();
  }
  if (job.unadjusted.isNull()) return;
  const EditStep& step = job.step;
  if (isGeometry(step.kind)) {
    // A turn or a mirror is made on the unadjusted copy too, so the sliders start from it.
    job.shown = applyEdit(job.edited, step);
    if (job.shown) applyEdit(job.unadjusted, step);
  } else if (step.kind == EditKind::Levels) {
    if (step.brightness == 0 && step.contrast == 0 && step.sharpness == 0) {
      // All three at 0 show the unadjusted copy: the sliders say "no change".
      job.edited = job.unadjusted;
      job.shown = true;
    } else {
      QImage levelled = levelsOf(job.unadjusted, step.brightness, step.contrast, step.sharpness);
      job.shown = !levelled.isNull();
      if (job.shown) job.edited = std::move(levelled);
    }
  } else {
    // The automatic steps work on the picture as it is shown.
    job.shown = applyEdit(job.edited, step);
  }
  if (job.shown) job.whole = Dib::fromImage(job.edited);
}

void ImageAdjuster::request(const EditStep& step) {
  // Slider moves made while a change is worked are taken together at their latest values.
  if (step.kind == EditKind::Levels && !pending_.empty() &&
      pending_.back().kind == EditKind::Levels)
    pending_.back() = step;
  else
    pending_.push_back(step);
  pump();
}

void ImageAdjuster::pump() {
  if (running_ || pending_.empty()) return;
  const std::uint64_t shownHandle = host_.shownPictureHandle();
  if (shownHandle == 0 || host_.shownPicture().isNull()) {
    // No picture is decoded (yet): there is nothing to change.
    pending_.clear();
    return;
  }
  auto job = std::make_shared<Job>();
  job->step = pending_.front();
  pending_.erase(pending_.begin());
  if (!holds(shownHandle)) {
    // The first change of this picture: the adjustments take it as it was decoded.
    clear();
    handle_ = shownHandle;
    decoded_ = std::make_shared<const Dib>(host_.shownPicture());
    job->decoded = decoded_;
  } else {
    job->unadjusted = unadjusted_;
    job->edited = edited_;
  }
  job->generation = generation_;
  running_ = true;
  const std::weak_ptr<int> alive = alive_;
  host_.runWork([job] { work(*job); },
                [this, job, alive] {
                  if (alive.expired()) return;
                  running_ = false;
                  finish(*job);
                  pump();
                });
}

void ImageAdjuster::finish(Job& job) {
  // A new picture was shown meanwhile: the change was for the old one.
  if (job.generation != generation_ || !holds(host_.shownPictureHandle())) return;
  unadjusted_ = std::move(job.unadjusted);
  edited_ = std::move(job.edited);
  if (!job.shown) return;
  const EditStep& step = job.step;
  if (isGeometry(step.kind)) {
    log_.geometry.push_back(step);
    log_.shown.push_back(step);
  } else if (step.kind == EditKind::Levels) {
    log_.shown = log_.geometry;
    if (step.brightness != 0 || step.contrast != 0 || step.sharpness != 0)
      log_.shown.push_back(step);
  } else {
    log_.shown.push_back(step);
  }
  host_.showWhole(std::move(job.whole), step.kind == EditKind::Turn);
}

void ImageAdjuster::clear() {
  log_ = {};
  handle_ = 0;
  decoded_.reset();
  unadjusted_ = QImage();
  edited_ = QImage();
}

EditLog ImageAdjuster::log() const { return holds(host_.shownPictureHandle()) ? log_ : EditLog{}; }

bool ImageAdjuster::changed() const { return !log().empty(); }

void ImageAdjuster::setLevels(int brightness, int contrast, int sharpness) {
  brightness_ = brightness;
  contrast_ = contrast;
  sharpness_ = sharpness;
  // Nothing to take back before the first change.
  if (brightness == 0 && contrast == 0 && sharpness == 0 && !holds(host_.shownPictureHandle()) &&
      pending_.empty() && !running_)
    return;
  request({EditKind::Levels, brightness, contrast, sharpness});
}

void ImageAdjuster::autoContrast() { request({EditKind::AutoContrast}); }

void ImageAdjuster::autoSmooth() { request({EditKind::AutoSmooth}); }

void ImageAdjuster::TurnImage(int kind) {
  static constexpr EditKind kKinds[] = {EditKind::Turn, EditKind::MirrorVertical,
                                        EditKind::MirrorHorizontal};
  if (kind < 0 || kind > 2) return;
  request({kKinds[kind]});
}

void ImageAdjuster::reset() {
  brightness_ = contrast_ = sharpness_ = 0;
  pending_.clear();
  ++generation_;
  const std::shared_ptr<const Dib> decoded = holds(host_.shownPictureHandle()) ? decoded_ : nullptr;
  clear();
  if (decoded) host_.showWhole(Dib(*decoded), true);
}

void ImageAdjuster::apply() {
  if (!changed()) return;
  host_.applyToFile();
}

void ImageAdjuster::imageShown() {
  brightness_ = contrast_ = sharpness_ = 0;
  pending_.clear();
  ++generation_;
  clear();
}

}  // namespace corvane8
