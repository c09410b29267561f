#include "mainwin/options_link.h"

#include "base/thread_globals.h"
#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "mainwin/panes.h"
#include "mainwin/preview_pane.h"
#include "mainwin/thumb_pane.h"
#include "options/frm_options.h"
#include "thumbs/cache_file.h"

#include <QFileInfo>

namespace corvane8 {

OptionsLink::OptionsLink(Parts parts, Window window) : parts_(parts), window_(std::move(window)) {}

OptionsLink::~OptionsLink() { delete dialog_.data(); }

void OptionsLink::open(QWidget* owner) {
  if (dialog_) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  dialog_ = new Frm_Options(*this, owner, prompts_);
  dialog_->show();
}

Settings& OptionsLink::settings() { return parts_.globals.settings; }

QString OptionsLink::currentFolder() const { return parts_.browse.folderPath(); }

void OptionsLink::setCaptionIndex(int index) {
  parts_.thumbs.grid().CaptionIndex = index;
  parts_.thumbs.markDirty();
  for (int box = 0; box < 2; ++box) parts_.thumbs.PaintThumbGrid(box);
}

void OptionsLink::setFastCache(bool on) { parts_.globals.FastCache = on; }

bool OptionsLink::deleteFolderCache(const QString& folder) {
  // A cache of its own rather than this thread's: a renderer running here keeps its handles.
  ThumbCache cache;
  cache.setCacheDir(settings().CacheThumbsDir);
  if (!QFileInfo::exists(cache.cachePath())) return false;
  // The running job holds the cache file; it lets go first, and the grid's thumbnails are made
  // again afterwards from what the cache then holds.
  parts_.thumbs.stopJob();
  const bool deleted = cache.DeleteFolderCache(folder);
  if (window_.thumbsShown()) parts_.browse.startThumbJob();
  return deleted;
}

void OptionsLink::followOptions(const OptionsFollow& follow) {
  const Settings& s = settings();
  parts_.preview.setDoImageInfo(follow.showImageInfo);
  window_.setThumbsRow(follow.thumbsRow);
  parts_.thumbs.paintFrameColour();
  parts_.thumbs.markDirty();
  window_.arrangeThumbs();
  if (follow.fileTypesChanged) {
    // The new listing makes the thumbnails too.
    parts_.browse.listing().setFileTypes(s.FileTypes);
    parts_.thumbs.stopJob();
    parts_.browse.ListFolder(parts_.browse.selectedNodeKey());
  } else if (follow.thumbSizeChanged) {
    parts_.thumbs.stopJob();
    if (parts_.browse.rowCount() > 0) {
      parts_.browse.startThumbJob();
    } else {
      parts_.browse.ListFolder(parts_.browse.selectedNodeKey());
    }
  } else {
    for (int box = 0; box < 2; ++box) parts_.thumbs.PaintThumbGrid(box);
  }
  if (follow.thumbsRowChanged) window_.arrangeThumbs();
}

}  // namespace corvane8
