/*
 * Moves the window and view state between the settings store and a ViewState. ReadViewState reads
 * each value with a fallback and limits it. WriteViewState queues every value in one Batch, so the
 * whole state is stored or none of it. The two histories go into binary settings as NUL-terminated
 * entries: the join functions cap their byte size, and splitHistory undoes them. startFolder and
 * normalGeometry turn the stored state into a folder to open and a rectangle on the screen.
 */
#include "base/window_state.h"

#include <sys/stat.h>

#include <algorithm>

namespace corvane8 {

namespace {

const QString kStartUp = QStringLiteral("StartUp");
const QString kThumbRect = QStringLiteral("ThumbRECT");
const QString kViewStat = QStringLiteral("ViewStat");
const QString kAppFormRect = QStringLiteral("AppFormRECT");

constexpr int kMinUsablePixels = 200;

// UTF-8 bytes are the form WriteBinarySetting stores, so the history byte limits match what a
// later read takes back.
qsizetype storedBytes(const QString& s) { return s.toUtf8().size(); }

}  // namespace

QStringList splitHistory(const QString& stored) {
  // "a\0b\0" splits into "a", "b" and a trailing empty piece. An empty stored text gives one empty
  // piece, so removeLast never meets an empty list.
  QStringList pieces = stored.split(QChar(u'\0'));
  pieces.removeLast();  // what follows the last NUL is not an entry
  return pieces;
}

QString joinFolderHistory(const std::vector<std::string>& folders) {
  QString out;
  qsizetype bytes = 0;
  for (const std::string& f : folders) {
    if (f.empty()) continue;
    const QString entry = QString::fromStdString(f);
    const qsizetype n = storedBytes(entry);
    // Skipping rather than stopping lets a later, shorter folder still fit. Each entry costs its
    // bytes plus one for the NUL. Example: bytes 2010 and n 9 gives 2019, which is not above 2019,
    // so the entry is taken and the text reaches 2020 bytes.
    if (bytes + n > kMaxFolderHistoryBytes) continue;
    out += entry;
    out += QChar(u'\0');
    bytes += n + 1;
  }
  return out;
}

QString joinFilterHistory(const QStringList& texts) {
  QString out;
  qsizetype bytes = 0;
  for (const QString& t : texts) {
    if (t.isEmpty()) continue;
    const qsizetype n = storedBytes(t);
    // Unlike the folder history, the first text that does not fit ends the list, so later texts
    // are dropped even when short.
    if (bytes + n >= kFilterHistoryBytesBelow) break;
    out += t;
    out += QChar(u'\0');
    bytes += n + 1;
  }
  return out;
}

ViewState ReadViewState(const SettingsStore& store, QSize screenPixels) {
  ViewState v;
  // The fallback passed here only applies when the whole section is missing; a missing value in an
  // existing section reads as empty.
  const auto text = [&](const QString& section, const char* name, const QString& fallback = {}) {
    return settingText(store.ReadSetting(section, QString::fromLatin1(name), fallback));
  };
  const auto number = [&](const QString& section, const char* name, std::int32_t fallback) {
    return settingInt(store.ReadSetting(section, QString::fromLatin1(name), fallback));
  };
  const auto flag = [&](const QString& section, const char* name, std::int32_t fallback) {
    return settingFlag(store.ReadSetting(section, QString::fromLatin1(name), fallback));
  };

  v.LastOK = flag(kStartUp, "LastOK", 1);
  v.LastFolder = text(kStartUp, "LastFolder").toStdString();
  v.LastFile = text(kStartUp, "LastFile").toStdString();
  v.LastFilter = text(kStartUp, "LastFilter");

  for (const QString& f :
       splitHistory(store.ReadBinarySetting(kStartUp, QStringLiteral("FolderHistory")))) {
    // The cap of 20 counts only the non-empty entries kept.
    if (static_cast<int>(v.FolderHistory.size()) >= 20) break;
    if (!f.isEmpty()) v.FolderHistory.push_back(f.toStdString());
  }
  for (const QString& t :
       splitHistory(store.ReadBinarySetting(kStartUp, QStringLiteral("FilterHistory"))))
    if (!t.isEmpty()) v.FilterHistory.push_back(t);

  // A value outside the range is pulled to its nearer end; for example 0 becomes 1 and 40 becomes
  // 16.
  v.ThumbsRow = std::clamp(number(kThumbRect, "ThumbsRow", kDefaultThumbsRow), 1, kMaxThumbsRow);
  // A text that names no fit mode (an empty one too) shows the picture at its own size.
  v.Imagefit = fitModeFromText(text(kViewStat, "Imagefit", textOf(FitMode::Normal)))
                   .value_or(FitMode::Normal);
  v.SplitLeft = number(kViewStat, "SplitLeft", kDefaultSplitLeft);
  // What the save never writes (it stores the default for a splitter at 5 or less) is not a
  // place the user left the splitter: a missing or damaged value would hide the folder pane.
  if (v.SplitLeft <= 5) v.SplitLeft = kDefaultSplitLeft;
  v.Treeview = flag(kViewStat, "Treeview", 1);
  v.Imageview = flag(kViewStat, "Imageview", 1);
  v.Thumbview = flag(kViewStat, "Thumbview", 1);

  // The clamp makes the cast below always name a WindowShow; the fallback 2 opens the first run
  // maximized.
  const std::int32_t state = std::clamp(number(kAppFormRect, "WindowState", 2), 0, 2);
  v.windowState = static_cast<WindowShow>(state);
  // For a minimized or maximized window the placement is not read, and Left, Top, Width and Height
  // stay 0.
  if (v.windowState == WindowShow::Normal) {
    v.Left = number(kAppFormRect, "Left", 0);
    v.Top = number(kAppFormRect, "Top", 0);
    // The first-run default is the whole screen in twips: 1920 pixels gives 28800.
    v.Width = std::max(number(kAppFormRect, "Width", screenPixels.width() * kTwipsPerPixel),
                       kMinWindowTwips);
    v.Height = std::max(number(kAppFormRect, "Height", screenPixels.height() * kTwipsPerPixel),
                        kMinWindowTwips);
  }
  return v;
}

bool WriteViewState(SettingsStore& store, const ViewState& v) {
  SettingsStore::Batch b(store);
  // Flags are written as 1 or 0 through the int32 overload, not as the -1 the bool overload
  // writes.
  b.WriteSetting(kStartUp, QStringLiteral("LastOK"), std::int32_t{v.LastOK ? 1 : 0});
  b.WriteSetting(kStartUp, QStringLiteral("LastFolder"), QString::fromStdString(v.LastFolder));
  b.WriteBinarySetting(kStartUp, QStringLiteral("FolderHistory"),
                       joinFolderHistory(v.FolderHistory));
  b.WriteBinarySetting(kStartUp, QStringLiteral("FilterHistory"),
                       joinFilterHistory(v.FilterHistory));
  b.WriteSetting(kStartUp, QStringLiteral("LastFile"), QString::fromStdString(v.LastFile));
  b.WriteSetting(kStartUp, QStringLiteral("LastFilter"), v.LastFilter);
  b.WriteSetting(kThumbRect, QStringLiteral("ThumbsRow"), v.ThumbsRow);
  b.WriteSetting(kViewStat, QStringLiteral("Imagefit"), textOf(v.Imagefit));
  // Mirrors the read: a splitter at 5 or less is stored as the default.
  b.WriteSetting(kViewStat, QStringLiteral("SplitLeft"),
                 v.SplitLeft > 5 ? v.SplitLeft : kDefaultSplitLeft);
  b.WriteSetting(kViewStat, QStringLiteral("Treeview"), std::int32_t{v.Treeview ? 1 : 0});
  b.WriteSetting(kViewStat, QStringLiteral("Imageview"), std::int32_t{v.Imageview ? 1 : 0});
  b.WriteSetting(kViewStat, QStringLiteral("Thumbview"), std::int32_t{v.Thumbview ? 1 : 0});
  b.WriteSetting(kAppFormRect, QStringLiteral("WindowState"),
                 static_cast<std::int32_t>(v.windowState));
  // The placement is written only for a normal window.
  if (v.windowState == WindowShow::Normal) {
    b.WriteSetting(kAppFormRect, QStringLiteral("Left"), v.Left);
    b.WriteSetting(kAppFormRect, QStringLiteral("Top"), v.Top);
    b.WriteSetting(kAppFormRect, QStringLiteral("Width"), v.Width);
    b.WriteSetting(kAppFormRect, QStringLiteral("Height"), v.Height);
  }
  return b.commit();
}

std::string startFolder(const std::string& remembered, const std::string& fallback) {
  struct stat st;
  if (!remembered.empty() && stat(remembered.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return remembered;
  return fallback;
}

QRect normalGeometry(const ViewState& v, const QRect& available) {
  // Twips become pixels by dividing by 15, then the result is clamped. Example: 28800 twips is
  // 1920 pixels, which an area 1280 wide cuts to 1280. On an area narrower than 200 pixels, the
  // size stays 200.
  const int w = std::clamp(v.Width / kTwipsPerPixel, kMinUsablePixels,
                           std::max(kMinUsablePixels, available.width()));
  const int h = std::clamp(v.Height / kTwipsPerPixel, kMinUsablePixels,
                           std::max(kMinUsablePixels, available.height()));
  int x = v.Left / kTwipsPerPixel;
  int y = v.Top / kTwipsPerPixel;
  // QRect::right() is the last pixel column. With an area from 0 to 1279, an x above 1179 leaves
  // less than 100 pixels visible, so the window moves to the area's left edge.
  if (x < available.left() || x > available.right() - kMinUsablePixels / 2) x = available.left();
  if (y < available.top() || y > available.bottom() - kMinUsablePixels / 2) y = available.top();
  return {x, y, w, h};
}

}  // namespace corvane8
