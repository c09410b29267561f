#pragma once
// What the options dialog needs of the window that opened it: the live settings and their store,
// the window's own values the dialog shows, the three settings that act at once, and making the
// running window follow an Apply. The main window implements it; tests use a fake.

#include "base/settings.h"

#include <QString>

#include <optional>

namespace corvane8 {

// What an Apply changed, for the window to follow without a restart.
struct OptionsFollow {
  bool showImageInfo = false;  // DoImageInfo
  std::int32_t thumbsRow = 2;  // the thumbnail columns beside the preview
  bool thumbsRowChanged = false;
  // ThumbW and ThumbH changed: the thumbnails are made again. Otherwise the grid is laid out again
  // and repainted (frame, captions, colours).
  bool thumbSizeChanged = false;
  // The file-type list changed: the folder is listed again.
  bool fileTypesChanged = false;
};

class OptionsHost {
 public:
  virtual ~OptionsHost() = default;
  // The running program's settings record, and the store SaveSettings writes it to.
  virtual Settings& settings() = 0;
  virtual SettingsStore& store() = 0;

  virtual std::int32_t thumbsRow() const = 0;
  virtual bool previewShown() const = 0;
  // The folder listed in the window ("" when none).
  virtual QString currentFolder() const = 0;

  // Act at once, without Apply.
  virtual void setCaptionIndex(int index) = 0;
  virtual void setFastCache(bool on) = 0;
  // Removes the folder's thumbnails from the cache file (nothing else in it) and has the grid
  // follow. False when there was nothing to delete or the cache file could not be changed.
  virtual bool deleteFolderCache(const QString& folder) = 0;

  // After the applied settings were stored: the window follows them.
  virtual void followOptions(const OptionsFollow& follow) = 0;

  // The folder dialog, starting at `start`; nothing when cancelled.
  virtual std::optional<QString> chooseFolder(const QString& start) = 0;

  // The tab last shown (1 to 3; 0 before the dialog was first closed).
  virtual int lastOptionTab() const = 0;
  virtual void setLastOptionTab(int tab) = 0;
};

}  // namespace corvane8
