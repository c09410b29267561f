#pragma once
// The image adjustments: brightness, contrast and sharpness from the unadjusted copy, automatic
// contrast and smoothing, the turn and the two mirrors, worked on the image as the preview (or
// the full-screen viewer) shows it. Every change is also written down as a step, so that the same
// changes can be made again on the image at its file's own size when it is saved.

#include "viewer/display_surface.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane8 {

enum class EditKind : std::uint8_t {
  Turn,              // 90 degrees clockwise
  MirrorVertical,    // top to bottom
  MirrorHorizontal,  // left to right
  AutoContrast,
  AutoSmooth,
  Levels,  // brightness, contrast and sharpness together
};

struct EditStep {
  EditKind kind = EditKind::Turn;
  int brightness = 0;  // Levels only
  int contrast = 0;
  int sharpness = 0;
  bool operator==(const EditStep&) const = default;
};

// The changes that made the shown image out of the rendered one.
struct EditLog {
  std::vector<EditStep> geometry;  // the turns and mirrors: they made the unadjusted copy
  std::vector<EditStep> shown;     // everything, in order, that made the shown image
  bool empty() const { return shown.empty(); }
  bool operator==(const EditLog&) const = default;
};

// Makes one change on `image`; false when the library gave no new image (it stays as it was).
bool applyEdit(QImage& image, const EditStep& step);
// The steps in order on `image` (converted to RGB32 first); a step that gives nothing is passed.
QImage applyEdits(QImage image, const std::vector<EditStep>& steps);
// The image the sliders give from the unadjusted copy; null when the library gave nothing.
QImage levelsOf(const QImage& original, int brightness, int contrast, int sharpness);

// What the adjustments need of the window: the surface to work on and the panes to show it.
class AdjustHost {
 public:
  virtual ~AdjustHost() = default;
  virtual DisplaySurface& shownSurface() = 0;
  // The viewer in full when it is open, else the preview, at the pan offset.
  virtual void repaintShown() = 0;
  // The current image rendered afresh from its cached source and shown, dropping every change.
  virtual void renderAfresh() = 0;
  // Saves the shown image's changes over its file (Save, not Save As).
  virtual void applyToFile(const EditLog& log) = 0;
};

// The adjustments dialog's logic: the slider values and the operations of its buttons.
class ImageAdjuster {
 public:
  static constexpr int kLevelRange = 100;    // brightness and contrast -100..100
  static constexpr int kSharpnessRange = 9;  // -9..9

  explicit ImageAdjuster(AdjustHost& host) : host_(host) {}

  int brightness() const { return brightness_; }
  int contrast() const { return contrast_; }
  int sharpness() const { return sharpness_; }

  // The sliders moved: the levels are worked out again from the unadjusted copy and shown.
  void setLevels(int brightness, int contrast, int sharpness);

  // setLevels in three steps, so that the image can be worked off the window's thread while a
  // slider is dragged: beginLevels takes the values and gives the work (nothing when there is
  // none, or when it was done at once), runLevels does it on any thread, finishLevels shows the
  // result unless a later step or another change came in between. True when it was shown.
  struct LevelsJob {
    QImage original;  // shared, never written to
    int brightness = 0;
    int contrast = 0;
    int sharpness = 0;
    std::uint64_t serial = 0;
  };
  std::optional<LevelsJob> beginLevels(int brightness, int contrast, int sharpness);
  static QImage runLevels(const LevelsJob& job);
  bool finishLevels(const LevelsJob& job, QImage result);
  void autoContrast();
  void autoSmooth();
  // 0 turn, 1 vertical mirror, 2 horizontal mirror.
  void TurnImage(int kind);
  // "&Reset": the sliders to 0 and the image rendered afresh.
  void reset();
  // "&Apply": only when something was changed.
  void apply();
  // A new image is shown: the sliders start at 0 and nothing is changed.
  void imageShown();

  // The changes of the image shown now; empty when it was rendered again since.
  EditLog log() const;
  bool changed() const;

 private:
  bool usable() const;  // a whole surface to work on
  bool logValid() const;
  void EnsureOriginal();
  void replaceShown(QImage image);
  // One automatic step (auto contrast, auto smooth) on the shown image, kept from the original.
  void applyToShown(const EditStep& step);

  AdjustHost& host_;
  int brightness_ = 0;
  int contrast_ = 0;
  int sharpness_ = 0;
  EditLog log_;
  qint64 shownKey_ = 0;       // the shown image the log belongs to
  std::uint64_t serial_ = 0;  // counts the changes, so a late result of a slider step is dropped
};

}  // namespace corvane8
