#pragma once
// The options dialog's state: the value of every control, the limits of each, the rules that tie
// them together (captions fix the frame, the file-type list keeps itself sorted and holds at most
// as many ticks as the settings have slots) and the settings record an Apply makes of them.
// Widget-free: the dialog shows this state and forwards the user's input to it.

#include "base/settings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace corvane8 {

// The three tabs, numbered as LastOptionTab keeps them.
enum class OptionsTab : std::uint8_t { PreviewEffects = 1, Thumbnails = 2, General = 3 };
inline constexpr int kOptionsTabCount = 3;

// "4:3" (landscape) or "3:4" (portrait) thumbnail boxes.
enum class ThumbAspect : std::uint8_t { Landscape = 0, Portrait = 1 };

// The second caption line of the grid: which list column it shows (CaptionIndex).
enum class CaptionKind : std::uint8_t { FileSize = 0, FileDate = 1, FileInfo = 2 };

// The three thumbnail colours the sample and its colour buttons edit.
enum class ThumbColour : std::uint8_t { Frame = 0, Back = 1, Text = 2 };

// The controls' ranges.
inline constexpr int kMinEffectValue = 5;  // iterations and delay (ms)
inline constexpr int kMaxEffectValue = 50;
inline constexpr int kMinThumbSize = 48;
inline constexpr int kMaxThumbSize = 240;
inline constexpr int kThumbSizeStep = 8;
inline constexpr int kMaxFrame = 20;
inline constexpr int kCaptionFrame = 20;  // the frame slider while captions are shown
inline constexpr int kCaptionMarginW = 10;
inline constexpr int kMinColumns = 1;
inline constexpr int kMaxColumns = 4;
inline constexpr int kMaxTypeLength = 4;
inline constexpr std::int32_t kAppliedJpgQuality = 60;

inline constexpr std::array<const char*, 6> kTransitionNames{"None",
                                                             "Wipe Horizontal from Center",
                                                             "Wipe Vertical from Center",
                                                             "Wipe Vertical from Top",
                                                             "Curtain Horizontal from Edge",
                                                             "Expand from Center"};

// The lines the type list always has, ticked or not. Further types come from the settings or are
// typed in; the list stays open to more lines than these.
inline constexpr std::array<const char*, 7> kFixedTypeLines{"BMP", "GIF", "JPG", "PCX",
                                                            "PNG", "TIF", "WMF"};

// The thumbnail box's height ratio for an aspect: 0.75, or 1 / 0.75 taken in single precision.
double aspectRatio(ThumbAspect aspect);
// ThumbH for a width: width x ratio, nearest integer, halves to even (72 gives 54 and 96).
std::int32_t thumbHeightFor(std::int32_t width, ThumbAspect aspect);

struct FileTypeLine {
  QString text;
  bool ticked = false;
  bool operator==(const FileTypeLine&) const = default;
};

// What the window's own state contributes when the dialog opens.
struct OptionsWindowState {
  std::int32_t thumbsRow = 2;
  bool previewShown = true;
};

class OptionsModel {
 public:
  // Fills every control from the settings and the window's state, as each opening does. The
  // caption kind, Fast Cache and the image-information box start at their first choice whatever
  // the program is doing.
  void load(const Settings& s, const OptionsWindowState& window);

  // ---- "Preview Effects" ----
  int transition() const { return transition_; }
  void setTransition(int index);  // 0..5
  int iterations() const { return iterations_; }
  void setIterations(int value);  // limited to 5..50
  int delay() const { return delay_; }
  void setDelay(int value);  // limited to 5..50
  ColourRef viewColour() const { return viewColour_; }
  void setViewColour(ColourRef c) { viewColour_ = c; }

  // ---- "Thumbnails" ----
  int thumbSize() const { return thumbSize_; }
  void setThumbSize(int value);  // limited to 48..240
  ThumbAspect aspect() const { return aspect_; }
  void setAspect(ThumbAspect a) { aspect_ = a; }
  int frame() const { return frame_; }
  void setFrame(int value);  // limited to 0..20; ignored while captions fix it
  bool frameEnabled() const { return !showCaption_; }
  bool showCaption() const { return showCaption_; }
  // The caption rule: captions on fix the frame at 20; captions off free it again, a frame of 20
  // becoming 10.
  void setShowCaption(bool on);
  CaptionKind captionKind() const { return captionKind_; }
  void setCaptionKind(CaptionKind k) { captionKind_ = k; }
  bool captionKindEnabled() const { return showCaption_; }
  int columns() const { return columns_; }
  void setColumns(int value);  // limited to 1..4
  bool columnsEnabled() const { return columnsEnabled_; }
  ColourRef colour(ThumbColour which) const;
  void setColour(ThumbColour which, ColourRef c);
  bool cache() const { return cache_; }
  void setCache(bool on) { cache_ = on; }
  bool fastCache() const { return fastCache_; }
  void setFastCache(bool on) { fastCache_ = on; }
  bool highQuality() const { return highQuality_; }
  void setHighQuality(bool on) { highQuality_ = on; }
  QString cacheDir() const { return cacheDir_; }
  void setCacheDir(const QString& dir) { cacheDir_ = dir; }

  // ---- "General" ----
  const std::vector<FileTypeLine>& typeLines() const { return types_; }
  int tickedTypes() const;
  // False (and nothing changes) when the tick would be one more than the settings can keep.
  bool setTypeTicked(int line, bool ticked);
  // Adds the text as typed (at most 4 characters) as a ticked line, in its sorted place; a line
  // already there is added again. Nothing for an empty text, "*", or a text that cannot be
  // stored. The line is left unticked when every slot is taken. The added line's index, or -1.
  int addType(const QString& typed);
  ThumbThreadMode threadMode() const { return threadMode_; }
  // External Task cannot be chosen: false, and the mode stays.
  bool setThreadMode(ThumbThreadMode mode);
  bool showImageInfo() const { return showImageInfo_; }
  void setShowImageInfo(bool on) { showImageInfo_ = on; }

  // The settings as Apply stores them: `current` with every value of the dialog put in, then
  // limited as the load limits them, so that the running program shows what the next start loads.
  Settings applied(const Settings& current) const;

 private:
  int insertSorted(FileTypeLine line);

  int transition_ = 0;
  int iterations_ = 20;
  int delay_ = 15;
  ColourRef viewColour_ = 0;
  int thumbSize_ = 72;
  ThumbAspect aspect_ = ThumbAspect::Landscape;
  int frame_ = 10;
  bool showCaption_ = true;
  CaptionKind captionKind_ = CaptionKind::FileSize;
  int columns_ = 2;
  bool columnsEnabled_ = true;
  std::array<ColourRef, 3> colours_{};
  bool cache_ = true;
  bool fastCache_ = false;
  bool highQuality_ = true;
  QString cacheDir_;
  std::vector<FileTypeLine> types_;
  ThumbThreadMode threadMode_ = ThumbThreadMode::MultiThread;
  bool showImageInfo_ = false;
};

}  // namespace corvane8
