#pragma once
// The image adjustments: brightness, contrast and sharpness from the unadjusted copy, automatic
// contrast and smoothing, the turn and the two mirrors, worked on the whole decoded picture at the
// file's own size, whatever part of it the preview (or the full-screen viewer) holds; the pane
// shows the result rendered again. Every change is also written down as a step.

#include "imaging/dib.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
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

// What the adjustments need of the window: the whole decoded picture shown and the panes to show
// it again.
class AdjustHost {
 public:
  virtual ~AdjustHost() = default;
  // The whole picture shown now, at the file's own size (the preview's decoded source, with the
  // changes made so far), and the handle of its decode; null and 0 while none is decoded.
  virtual const Dib& shownPicture() const = 0;
  virtual std::uint64_t shownPictureHandle() const = 0;
  // `whole` is the shown picture from now on: the pane shows it rendered again as it is fitted
  // and zoomed, its view centred when `recentre` (after a turn) and otherwise where it was.
  virtual void showWhole(Dib whole, bool recentre) = 0;
  // Saves the shown picture's changes over its file (Save, not Save As).
  virtual void applyToFile() = 0;
  // Runs `work` off the window's thread, then `done` on it. The default runs both at once.
  virtual void runWork(std::function<void()> work, std::function<void()> done) {
    work();
    done();
  }
};

// The adjustments dialog's logic: the slider values and the operations of its buttons. Every
// change is worked on the whole picture (never on the part of it a pane happens to show), one at a
// time off the window's thread; the pane then shows the result.
class ImageAdjuster {
 public:
  static constexpr int kLevelRange = 100;    // brightness and contrast -100..100
  static constexpr int kSharpnessRange = 9;  // -9..9

  explicit ImageAdjuster(AdjustHost& host) : host_(host) {}

  int brightness() const { return brightness_; }
  int contrast() const { return contrast_; }
  int sharpness() const { return sharpness_; }

  // The sliders moved: the levels are worked out again from the unadjusted copy and shown. Moves
  // made while a change is being worked are taken together, at their latest values.
  void setLevels(int brightness, int contrast, int sharpness);
  void autoContrast();
  void autoSmooth();
  // 0 turn, 1 vertical mirror, 2 horizontal mirror.
  void TurnImage(int kind);
  // "&Reset": the sliders to 0 and the picture shown as it was decoded.
  void reset();
  // "&Apply": only when something was changed.
  void apply();
  // A new picture is shown: the sliders start at 0, nothing is changed, and a change still being
  // worked for the previous picture is dropped.
  void imageShown();

  // Whether the adjustments hold the changes of the picture of this decode handle.
  bool holds(std::uint64_t handle) const { return handle != 0 && handle == handle_; }
  // The changes of the picture shown now; empty when another picture is shown since.
  EditLog log() const;
  bool changed() const;
  // A change is queued or being worked.
  bool busy() const { return running_ || !pending_.empty(); }
  // The unadjusted copy: the picture as decoded with the turns and mirrors made so far.
  const QImage& unadjusted() const { return unadjusted_; }

 private:
  struct Job;
  void request(const EditStep& step);
  void pump();
  static void work(Job& job);
  void finish(Job& job);
  void clear();

  AdjustHost& host_;
  int brightness_ = 0;
  int contrast_ = 0;
  int sharpness_ = 0;
  EditLog log_;
  std::uint64_t handle_ = 0;            // the decode the changes belong to; 0 when none was changed
  std::shared_ptr<const Dib> decoded_;  // the picture as it was decoded, for "&Reset"
  QImage unadjusted_;                   // RGB32, whole
  QImage edited_;                       // RGB32, whole: what is shown
  std::vector<EditStep> pending_;
  bool running_ = false;
  std::uint64_t generation_ = 0;  // changes with every new picture: a late result is dropped
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace corvane8
