/*
 * Connects the batch file tools (FileOps with its dialog Frm_FileOps) to the main window by
 * implementing FileOpsHost. The tools read the main list's rows, the listed folder and the
 * settings through it, and write back renamed rows and thumbnail redraws. The prompts are built
 * first, then FileOps with this object as host, then the dialog over both.
 */
#include "mainwin/file_ops_link.h"

#include "base/thread_globals.h"
#include "batch/frm_file_ops.h"
#include "browser/listing.h"
#include "browser/listing_model.h"
#include "mainwin/browse_pane.h"
#include "mainwin/command_set.h"
#include "mainwin/thumb_pane.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include <set>

namespace corvane8 {

FileOpsLink::FileOpsLink(QWidget* window, BrowsePane& browse, ThumbPane& thumbs,
                         CommandSet& commands, ThreadGlobals& globals,
                         std::function<QString(const QString&)> chooseFolder,
                         FileRenamed fileRenamed)
    : browse_(browse),
      thumbs_(thumbs),
      commands_(commands),
      globals_(globals),
      fileRenamed_(std::move(fileRenamed)) {
  prompts_ = std::make_unique<MessageBoxPrompts>(window, std::move(chooseFolder));
  ops_ = std::make_unique<FileOps>(static_cast<FileOpsHost&>(*this), *prompts_);
  dialog_ = new Frm_FileOps(*ops_, window);
  prompts_->setParent(dialog_);
}

// The view goes before the logic it shows.
FileOpsLink::~FileOpsLink() { delete dialog_; }

void FileOpsLink::rename() {
  // Queued on the dialog, so the tool opens after the current event returns; if the dialog is
  // destroyed first, the call is dropped.
  QMetaObject::invokeMethod(
      dialog_, [this] { ops_->openRename(); }, Qt::QueuedConnection);
}

void FileOpsLink::convert() {
  QMetaObject::invokeMethod(
      dialog_, [this] { ops_->openConvert(); }, Qt::QueuedConnection);
}

void FileOpsLink::exportThumbs() {
  QMetaObject::invokeMethod(
      dialog_, [this] { ops_->openThumbExport(); }, Qt::QueuedConnection);
}

std::vector<FileOpsHost::MainRow> FileOpsLink::mainRows() const {
  std::set<int> selected;
  // Selection is kept by list row, so each row can be checked against it in list order below.
  if (QItemSelectionModel* s = browse_.fileList()->selectionModel())
    for (const QModelIndex& i : s->selectedRows()) selected.insert(i.row());
  const ListingModel& model = browse_.listing().model();
  std::vector<MainRow> rows;
  const int n = browse_.rowCount();
  rows.reserve(std::size_t(n));
  for (int listRow = 0; listRow < n; ++listRow) {
    // The model row travels with each row as its tag, which renameMainRow later takes back.
    const int modelRow = browse_.modelRowOfListRow(listRow);
    const ListedFile& f = model.record(modelRow);
    rows.push_back({f.name, model.text(modelRow, ListingModel::ColSize),
                    model.text(modelRow, ListingModel::ColDate), selected.count(listRow) > 0,
                    modelRow, folderOfRow(f, browse_.listing().FolderX)});
  }
  return rows;
}

std::string FileOpsLink::currentFolder() const { return browse_.listing().FolderX; }

QString FileOpsLink::cacheDir() const { return globals_.settings.CacheThumbsDir; }

Settings FileOpsLink::settings() const { return globals_.settings; }

int FileOpsLink::thumbWidth() const { return globals_.settings.ThumbW; }

int FileOpsLink::thumbHeight() const { return globals_.settings.ThumbH; }

void FileOpsLink::renameMainRow(int tag, const std::string& newName) {
  ListingModel& model = browse_.listing().model();
  // A tag outside the model is ignored.
  if (tag < 0 || tag >= model.size()) return;
  const std::string& folder = browse_.listing().FolderX;
  // The old path is taken before setName, so the callback receives both the old path and the new
  // one.
  const std::string from = pathOfRow(model.record(tag), folder);
  model.setName(tag, newName);
  if (fileRenamed_) fileRenamed_(from, pathOfRow(model.record(tag), folder));
}

void FileOpsLink::redrawThumbs() {
  thumbs_.rebuildFiles();
  thumbs_.markDirty();
  // The grid is repainted only when it exists; the file set is rebuilt and marked dirty in either
  // case.
  if (thumbs_.gridExists()) thumbs_.PaintThumbGrid(thumbs_.ActiveBox);
}

void FileOpsLink::enableFileTools(bool enable) {
  commands_.enableHandled("m_FileConvert", enable);
  commands_.enableHandled("m_FileRename", enable);
}

}  // namespace corvane8
