/*
 * Holds the dialog's editable copy of the thumbnail, preview and file-type settings. load reads
 * them from a Settings record and the window's state and clamps each value into its range. The
 * setters keep the same ranges and the link between captions and frame while the dialog runs.
 * applied writes the result into a copy of the current Settings, leaving any field it does not own
 * unchanged. The file-type list keeps its fixed lines first, and each stored entry either ticks
 * its matching line or is inserted in sorted order.
 */
#include "options/options_model.h"

#include "base/rounding.h"
#include "base/settings_limits.h"

#include <algorithm>

namespace corvane8 {

double aspectRatio(ThumbAspect aspect) {
  // The portrait ratio is the single-precision quotient, as the size bar's arithmetic has it:
  // 1.3333334f, so that 72 gives 96 and 240 gives 320.
  return aspect == ThumbAspect::Landscape ? 0.75 : double(1.0f / 0.75f);
}

// For example, a landscape width of 160 gives 160 × 0.75 = 120.
std::int32_t thumbHeightFor(std::int32_t width, ThumbAspect aspect) {
  return std::int32_t(roundToEven(double(width) * aspectRatio(aspect)));
}

void OptionsModel::load(const Settings& s, const OptionsWindowState& window) {
  const int effect = int(s.E_Index);
  // A stored effect past the end of the names falls back to the first transition.
  transition_ = effect < int(kTransitionNames.size()) ? effect : 0;
  setIterations(s.E_Iter);
  setDelay(s.E_Delay);
  highQuality_ = s.E_Quality;

  thumbSize_ = std::clamp<int>(s.ThumbW, kMinThumbSize, kMaxThumbSize);
  // Landscape only when width over height is above 0.75: 160×120 gives 1.33, so landscape, but
  // 120×160 gives exactly 0.75, so portrait, as does any height of 0 or less.
  aspect_ = s.ThumbH > 0 && double(s.ThumbW) / double(s.ThumbH) > 0.75 ? ThumbAspect::Landscape
                                                                       : ThumbAspect::Portrait;
  frame_ = std::clamp<int>(s.MarginW, 0, kMaxFrame);
  columns_ = std::clamp<int>(window.thumbsRow, kMinColumns, kMaxColumns);
  columnsEnabled_ = window.previewShown;

  cache_ = s.CacheThumbs;
  // Comes after frame_ is loaded because turning captions on overwrites the frame with
  // kCaptionFrame.
  setShowCaption(s.ShowCaption);
  cacheDir_ = s.CacheThumbsDir;
  // Any stored mode other than MultiThread, ExternalTask included, loads as SingleThread.
  threadMode_ = s.ThreadMode == ThumbThreadMode::MultiThread ? ThumbThreadMode::MultiThread
                                                             : ThumbThreadMode::SingleThread;
  colours_ = {s.ThumbColorFrame, s.ThumbColor, s.ThumbColorText};
  viewColour_ = s.ViewColor;

  types_.clear();
  for (const char* fixed : kFixedTypeLines) types_.push_back({QString::fromLatin1(fixed), false});
  // A stored entry that equals a fixed line (case-sensitive) ticks it; any other entry is added
  // ticked. Empty entries are skipped, and a repeated entry matches the line the first one added.
  for (const QString& entry : s.FileTypes) {
    if (entry.isEmpty()) continue;
    const auto same = std::find_if(types_.begin(), types_.end(),
                                   [&](const FileTypeLine& l) { return l.text == entry; });
    if (same != types_.end()) {
      same->ticked = true;
    } else {
      insertSorted({entry, true});
    }
  }

  // These three are not read from Settings; each load starts them afresh.
  fastCache_ = false;
  captionKind_ = CaptionKind::FileSize;
  showImageInfo_ = false;
}

void OptionsModel::setTransition(int index) {
  transition_ = std::clamp<int>(index, 0, int(kTransitionNames.size()) - 1);
}

void OptionsModel::setIterations(int value) {
  iterations_ = std::clamp(value, kMinEffectValue, kMaxEffectValue);
}

void OptionsModel::setDelay(int value) {
  delay_ = std::clamp(value, kMinEffectValue, kMaxEffectValue);
}

void OptionsModel::setThumbSize(int value) {
  thumbSize_ = std::clamp(value, kMinThumbSize, kMaxThumbSize);
}

void OptionsModel::setFrame(int value) {
  // While captions are shown the frame is held at kCaptionFrame.
  if (showCaption_) return;
  frame_ = std::clamp(value, 0, kMaxFrame);
}

// Turning captions off restores kCaptionMarginW only if the frame is still at the caption value;
// any other frame is kept.
void OptionsModel::setShowCaption(bool on) {
  showCaption_ = on;
  if (on) {
    frame_ = kCaptionFrame;
  } else if (frame_ == kCaptionFrame) {
    frame_ = kCaptionMarginW;
  }
}

void OptionsModel::setColumns(int value) { columns_ = std::clamp(value, kMinColumns, kMaxColumns); }

ColourRef OptionsModel::colour(ThumbColour which) const {
  return colours_[static_cast<std::size_t>(which)];
}

void OptionsModel::setColour(ThumbColour which, ColourRef c) {
  colours_[static_cast<std::size_t>(which)] = c;
}

int OptionsModel::tickedTypes() const {
  return int(
      std::count_if(types_.begin(), types_.end(), [](const FileTypeLine& l) { return l.ticked; }));
}

bool OptionsModel::setTypeTicked(int line, bool ticked) {
  if (line < 0 || line >= int(types_.size())) return false;
  FileTypeLine& l = types_[static_cast<std::size_t>(line)];
  // Only a new tick can be refused; unticking, or ticking an already ticked line, always succeeds.
  if (ticked && !l.ticked && tickedTypes() >= kFileTypeSlots) return false;
  l.ticked = ticked;
  return true;
}

int OptionsModel::addType(const QString& typed) {
  const QString text = typed.left(kMaxTypeLength);
  // A NUL would split the stored list; a slash can never be part of a file's extension.
  if (text.isEmpty() || text == QStringLiteral("*") || text.contains(QChar(0)) ||
      text.contains(u'/'))
    return -1;
  // The new line is ticked only if a slot is free; either way it is added and its row returned.
  return insertSorted({text, tickedTypes() < kFileTypeSlots});
}

int OptionsModel::insertSorted(FileTypeLine line) {
  // The list sorts as a list box does, without regard to case; an equal line goes after the
  // lines already there.
  const auto at = std::upper_bound(types_.begin(), types_.end(), line,
                                   [](const FileTypeLine& a, const FileTypeLine& b) {
                                     // For example, inserting "gif" into "bmp", "GIF", "png" puts
                                     // it at row 2, after "GIF".
                                     return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
                                   });
  const auto inserted = types_.insert(at, std::move(line));
  return int(inserted - types_.begin());
}

bool OptionsModel::setThreadMode(ThumbThreadMode mode) {
  if (mode == ThumbThreadMode::ExternalTask) return false;
  threadMode_ = mode;
  return true;
}

Settings OptionsModel::applied(const Settings& current) const {
  // Starts from the current record so fields the dialog does not edit keep their values.
  Settings s = current;
  s.E_Index = static_cast<TransitionEffect>(transition_);
  s.E_Iter = static_cast<std::uint8_t>(iterations_);
  s.E_Delay = static_cast<std::uint8_t>(delay_);
  s.E_Quality = highQuality_;
  s.JPGQuality = kAppliedJpgQuality;
  // With captions on, the width margin is kCaptionMarginW while the height margin is the frame
  // value.
  s.MarginW = showCaption_ ? kCaptionMarginW : frame_;
  s.MarginH = frame_;
  s.ThumbW = thumbSize_;
  s.ThumbH = thumbHeightFor(thumbSize_, aspect_);
  s.ThreadMode = threadMode_;
  s.CacheThumbs = cache_;
  s.CacheThumbsDir = cacheDir_;
  s.ShowCaption = showCaption_;
  s.ThumbColorFrame = colour(ThumbColour::Frame);
  s.ThumbColor = colour(ThumbColour::Back);
  s.ThumbColorText = colour(ThumbColour::Text);
  s.ViewColor = viewColour_;
  // Ticked lines fill the slots in list order; once every slot is full, the remaining ticked lines
  // are not stored.
  s.FileTypes = {};
  std::size_t slot = 0;
  for (const FileTypeLine& l : types_) {
    if (!l.ticked) continue;
    if (slot == s.FileTypes.size()) break;
    s.FileTypes[slot++] = l.text;
  }
  // Runs on the finished record, after the sizes and margins are set.
  LimitThumbRect(s);
  return s;
}

}  // namespace corvane8
