#include "mainwin/files_link.h"

#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "mainwin/panes.h"
#include "mainwin/preview_pane.h"
#include "mainwin/thumb_pane.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace corvane8 {

FilesLink::FilesLink(Window window, BrowsePane& browse, ThumbPane& thumbs, PreviewPane& preview)
    : window_(std::move(window)),
      browse_(browse),
      thumbs_(thumbs),
      preview_(preview),
      prompts_(std::make_unique<FileOpPrompts>()),
      commands_(*this, browse),
      drops_(commands_, browse.folderTree()) {
  // The grid's thumbnails go where the list's rows go: the same selected files, the same data.
  thumbs_.setFileDrag([this](QWidget* box) { drops_.dragFiles(box, browse_.selectedFilesData()); });
}

FilesLink::~FilesLink() { thumbs_.setFileDrag(nullptr); }

void FilesLink::folderMenuClosed() {
  // A command chosen from the menu runs before this: its target is read by then.
  QTimer::singleShot(0, &commands_, [this] {
    commands_.setCommandTarget(nullptr);
    commands_.setDropHighlight(nullptr);
  });
}

void FilesLink::labelEditMessage(const QString& text, bool critical, bool appTitle) {
  if (messages_) {
    messages_(text, critical, appTitle);
    return;
  }
  QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                  appTitle ? QStringLiteral("Corvane8") : QString(), text, QMessageBox::Ok,
                  window_.owner);
  box.exec();
}

void FilesLink::filesRemoved() {
  // The grid is drawn again from the thumbnails it has: no new listing, no new job.
  if (window_.thumbsShown()) {
    if (browse_.rowCount() == 0) {
      thumbs_.ReleaseThumbGrid();
    } else {
      thumbs_.rebuildFiles();
      thumbs_.PrepareThumbGrid(true);
      thumbs_.PaintThumbGrid(thumbs_.ActiveBox);
    }
  }
  thumbs_.rebuildFiles();
  preview_.releasePreview();
  if (window_.preview) window_.preview->clearCanvas();
}

void FilesLink::dropStoredThumbnail(int idd) {
  if (idd > 0) thumbs_.thumbEngine().dropThumbnail(idd);
}

ThumbCache& FilesLink::thumbCache() {
  // The window's thread may never run a thumbnail job: the folder is set here each time, so that
  // a changed setting is followed too.
  cache_.setCacheDir(window_.cacheDir ? window_.cacheDir() : QString());
  return cache_;
}

void FilesLink::listedFolderGone() {
  thumbs_.stopJob();
  window_.clearForListing();
  browse_.listing().model().clear();
  browse_.CurSelItem = -1;
  // Nothing is listed now: the path box names no folder.
  browse_.pathBox()->clear();
}

}  // namespace corvane8
