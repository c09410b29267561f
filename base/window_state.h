#pragma once
// The window and view state kept between runs: the last folder, file and search text, the two
// histories, the fit mode, the thumbnail columns, the splitter, which panes are shown and the
// window's placement. Read when the main window loads and written when it unloads; the window
// applies them.

#include "base/modes.h"
#include "base/settings.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane8 {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr std::int32_t kMinWindowTwips = 3000;
inline constexpr std::int32_t kDefaultSplitLeft = 182;
inline constexpr std::int32_t kDefaultThumbsRow = 2;
// More columns beside the preview than this leave no room for anything else on any screen.
inline constexpr std::int32_t kMaxThumbsRow = 16;
// The stored histories stay below the 2048 bytes a read takes back.
inline constexpr qsizetype kMaxFolderHistoryBytes = 2019;
inline constexpr qsizetype kFilterHistoryBytesBelow = 2020;

enum class WindowShow : std::int32_t { Normal = 0, Minimized = 1, Maximized = 2 };

struct ViewState {
  bool LastOK = true;
  std::string LastFolder;  // may be empty or gone: see startFolder
  std::string LastFile;
  QString LastFilter;
  std::vector<std::string> FolderHistory;
  QStringList FilterHistory;
  std::int32_t ThumbsRow = kDefaultThumbsRow;
  FitMode Imagefit = FitMode::Normal;
  std::int32_t SplitLeft = kDefaultSplitLeft;
  bool Treeview = true;
  bool Imageview = true;
  bool Thumbview = true;
  WindowShow windowState = WindowShow::Maximized;
  // Twips, meaningful when the state is normal.
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// Reads the state; the defaults of a first run use the screen's size in pixels. The window state
// is limited to 0..2, a normal window's width and height to at least 3000 twips, ThumbsRow to
// 1..16, an Imagefit text that names no fit mode to FitMode::Normal, SplitLeft of 5 or less to the
// default 182; histories are split at their NULs (the piece after the last NUL is not an entry),
// the folder history cut to its first 20 entries.
ViewState ReadViewState(const SettingsStore& store, QSize screenPixels);

// Writes the state as one replacement of the hive file (LastOK as 1 when the state says so).
// The histories are cut to what a later read can take back: see joinFolderHistory.
bool WriteViewState(SettingsStore& store, const ViewState& state);

// The stored form of a history: each entry followed by a NUL, empty entries skipped. A folder is
// left out when the text so far plus the folder would pass 2019 bytes (a later shorter one may
// still fit); search texts are taken while the text so far plus the next stays below 2020 bytes.
QString joinFolderHistory(const std::vector<std::string>& folders);
QString joinFilterHistory(const QStringList& texts);
QStringList splitHistory(const QString& stored);

// The folder to open: the remembered one when it is a folder, else the fallback (the home folder).
std::string startFolder(const std::string& remembered, const std::string& fallback);

// A normal window's place in pixels, kept on the screen's available area: at least 200 by 200
// pixels, at most the area's size, its top left corner inside the area.
QRect normalGeometry(const ViewState& state, const QRect& available);

}  // namespace corvane8
